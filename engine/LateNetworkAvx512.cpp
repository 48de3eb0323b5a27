// The late network's AVX-512 path, in a unit of its own (see FeedbackNetworkPaths.h).
#include "engine/LateNetwork.h"

#include "engine/FeedbackNetworkPaths.h"

#if CORVANE_WIDE_LANES
template void FeedbackNetwork<LateNetworkTraits>::processBlockAvx512(const BlockBuffers&, int);
template void FeedbackNetwork<LateNetworkTraits>::processAvx512(const float*, float*);
#endif
