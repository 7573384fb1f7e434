#pragma once

#include "ads/AdService.h"

// The advertising service of a build without advertising (MOONFOLD_ADS=OFF): advertisements are made, so
// the placement keeps its rules, but they never load, never call their listeners and draw nothing.
class NullAdService : public IAdService {
  public:
    void Initialize(const AdConfig& config, platform::Node& host) override;
    std::unique_ptr<ILayoutAd> CreateLayoutAd(const std::string& slotId, int width) override;
    std::unique_ptr<IInterstitialAd> CreateInterstitialAd(const std::string& slotId) override;
};
