#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ads/AdService.h"

// The advertising service every build can run: house advertisements, drawn by the engine from the game's
// own pictures, promoting the game's own features. It behaves like a network service where it matters to
// the placement: each slot's creative arrives a fill delay after the service starts (and again after a
// creative was taken), so an advertisement asked for before its slot has filled is not loaded at once and
// loads later; test mode marks every creative "TEST".
//
// Time is the scene's: the fills and the interstitial's close delay are timed waits on the host's frame
// loop, so a headless test advances them with its own clock.
class HouseAdService : public IAdService {
  public:
    enum class Shape { Banner, Interstitial, Rectangle };
    struct Slot {
        std::string id;
        Shape shape = Shape::Banner;
    };
    struct Timing {
        float fillSeconds = 1.5f;        // from the start (or a creative taken) to a slot's next creative
        float closeAfterSeconds = 2.0f;  // before an interstitial offers its close button
    };

    explicit HouseAdService(std::vector<Slot> slots);
    HouseAdService(std::vector<Slot> slots, Timing timing);
    ~HouseAdService() override;

    // The slots of the running platform's identifiers (AdManager); an empty identifier is no slot.
    static std::vector<Slot> BuildSlots();
    // Pixel heights for a width: banners 10:1, rectangles 6:5.
    static int BannerHeight(int width) { return width / 10; }
    static int RectangleHeight(int width) { return width * 5 / 6; }

    void Initialize(const AdConfig& config, platform::Node& host) override;
    std::unique_ptr<ILayoutAd> CreateLayoutAd(const std::string& slotId, int width) override;
    std::unique_ptr<IInterstitialAd> CreateInterstitialAd(const std::string& slotId) override;

    struct State;  // shared with the advertisements it made

  private:
    std::shared_ptr<State> state_;
};
