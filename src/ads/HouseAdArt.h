#pragma once

#include <functional>
#include <vector>

#include "platform/Node.h"

// The house advertisements' creatives: the game's own pictures promoting its own features, drawn by the
// engine. Each builder makes the creative at its design size under `parent`, centred; the caller scales it.
namespace HouseAdArt {

struct Creative {
    const char* icon;  // a picture of the game for the banner ("Piece/King")
    const char*
        picture;  // the large picture of the rectangle and the interstitial ("Board/Board": with pieces)
    const char* japanese;
    const char* english;
    const char* japaneseDetail;
    const char* englishDetail;
};
const std::vector<Creative>& Creatives();

// Design sizes in layout units; a creative keeps its proportions at every size.
inline constexpr platform::Vec2 BannerSize{600, 60};
inline constexpr platform::Vec2 RectangleSize{600, 500};

// A banner or rectangle; `onClick` runs when the player taps it.
platform::Node& Banner(platform::Node& parent, const Creative& creative, bool isTest,
                       std::function<void()> onClick);
platform::Node& Rectangle(platform::Node& parent, const Creative& creative, bool isTest,
                          std::function<void()> onClick);

// A full-screen interstitial stretched over `parent`, with its close button hidden; `topInset` keeps the
// button clear of a notch (layout units).
struct Interstitial {
    platform::Node* root = nullptr;
    platform::Node* closeButton = nullptr;
};
Interstitial FullScreen(platform::Node& parent, const Creative& creative, bool isTest, float topInset,
                        std::function<void()> onClick, std::function<void()> onClose);

}  // namespace HouseAdArt
