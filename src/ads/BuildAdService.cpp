// The advertising service of a desktop or phone build without a vendor SDK.
#include "ads/AdScene.h"
#include "ads/NullAdService.h"
#if MOONFOLD_ADS
#include "ads/HouseAdService.h"
#endif

namespace AdScene {

std::unique_ptr<IAdService> MakeBuildService() {
#if MOONFOLD_ADS
    return std::make_unique<HouseAdService>(HouseAdService::BuildSlots());
#else
    return std::make_unique<NullAdService>();
#endif
}

}  // namespace AdScene
