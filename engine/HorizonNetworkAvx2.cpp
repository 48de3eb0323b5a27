// The horizon network's AVX2 path, in a unit of its own (see FeedbackNetworkPaths.h).
#include "engine/HorizonNetwork.h"

#include "engine/FeedbackNetworkPaths.h"

#if CORVANE_WIDE_LANES
template void FeedbackNetwork<HorizonNetworkTraits>::processBlockAvx2(const BlockBuffers&, int);
template void FeedbackNetwork<HorizonNetworkTraits>::processAvx2(const float*, float*);
template void FeedbackNetwork<HorizonNetworkTraits>::controlUpdateAvx2();
#endif
