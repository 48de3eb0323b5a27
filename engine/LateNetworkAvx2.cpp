// The late network's AVX2 path, in a unit of its own (see FeedbackNetworkPaths.h).
#include "engine/LateNetwork.h"

#include "engine/FeedbackNetworkPaths.h"

#if CORVANE_WIDE_LANES
template void FeedbackNetwork<LateNetworkTraits>::processBlockAvx2(const BlockBuffers&, int);
template void FeedbackNetwork<LateNetworkTraits>::processAvx2(const float*, float*);
template void FeedbackNetwork<LateNetworkTraits>::controlUpdateAvx2();
#endif
