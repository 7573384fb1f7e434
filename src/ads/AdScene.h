#pragma once

#include <memory>

#include "ads/AdManager.h"
#include "ads/AdService.h"
#include "platform/Node.h"

namespace AdScene {

// The advertising service this build ships: the house advertisements, or the null service in a build
// configured with MOONFOLD_ADS=OFF (BuildAdService.cpp; a phone build may compile a vendor adapter's
// definition instead, see docs/advertising.md).
std::unique_ptr<IAdService> MakeBuildService();

// Adds the advertising layer under `root`, above what is already there (as a phone's advertising views lie
// above the app's own): the node "Ads" stretched over the canvas, with the AdManager on it. Build it before
// the screen manager, so that it listens before the title opens.
AdManager& BuildAds(platform::Node& root, std::unique_ptr<IAdService> service = MakeBuildService());

}  // namespace AdScene
