/*
 * Creates the stretched "Ads" node and hands the given service to the AdManager on it.
 */
#include "ads/AdScene.h"

namespace AdScene {

AdManager& BuildAds(platform::Node& root, std::unique_ptr<IAdService> service) {
    platform::Node& layer = root.AddChild("Ads");
    layer.Stretch();
    auto& manager = layer.AddComponent<AdManager>();
    manager.service = std::move(service);
    return manager;
}

}  // namespace AdScene
