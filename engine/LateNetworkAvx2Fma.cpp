// The late network's AVX2+FMA path, in a unit of its own (see FeedbackNetworkPaths.h).
#include "engine/LateNetwork.h"

#include "engine/FeedbackNetworkPaths.h"

#if CORVANE_WIDE_LANES
template void FeedbackNetwork<LateNetworkTraits>::processBlockAvx2Fma(const BlockBuffers&, int);
template void FeedbackNetwork<LateNetworkTraits>::processAvx2Fma(const float*, float*);
template void FeedbackNetwork<LateNetworkTraits>::controlUpdateFused();
#endif
