/*
 * Hands out advertisements that do nothing, with IsLoaded always false and both sizes 0, so a
 * caller can go through its usual calls without testing for null.
 */
#include "ads/NullAdService.h"

#include <spdlog/spdlog.h>

namespace {

class NullLayoutAd final : public ILayoutAd {
  public:
    // Takes ownership: the listener lives until it is replaced or the advertisement is destroyed.
    void SetListener(std::unique_ptr<IAdListener> listener) override { listener_ = std::move(listener); }
    void Load() override {}
    bool IsLoaded() const override { return false; }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    void AddToScreen(int, int) override {}
    void Remove() override {}

  private:
    std::unique_ptr<IAdListener> listener_;
};

class NullInterstitialAd final : public IInterstitialAd {
  public:
    void SetListener(std::unique_ptr<IAdListener> listener) override { listener_ = std::move(listener); }
    void Load() override {}
    bool IsLoaded() const override { return false; }
    void Show() override {}
    void Dispose() override {}

  private:
    std::unique_ptr<IAdListener> listener_;
};

}  // namespace

void NullAdService::Initialize(const AdConfig&, platform::Node&) {
    spdlog::info("Advertising: this build shows no advertisements");
}

// The identifier and width are ignored, so even an unknown slot gets a new object and no error.
std::unique_ptr<ILayoutAd> NullAdService::CreateLayoutAd(const std::string&, int) {
    return std::make_unique<NullLayoutAd>();
}

std::unique_ptr<IInterstitialAd> NullAdService::CreateInterstitialAd(const std::string&) {
    return std::make_unique<NullInterstitialAd>();
}
