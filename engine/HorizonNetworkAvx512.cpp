// The horizon network's AVX-512 path, in a unit of its own (see FeedbackNetworkPaths.h).
#include "engine/HorizonNetwork.h"

#include "engine/FeedbackNetworkPaths.h"

#if CORVANE_WIDE_LANES
template void FeedbackNetwork<HorizonNetworkTraits>::processBlockAvx512(const BlockBuffers&, int);
template void FeedbackNetwork<HorizonNetworkTraits>::processAvx512(const float*, float*);
#endif
