// The house advertisements in a scene of their own, on the harness's clock: the fill delay, where and how
// large they are drawn, the interstitial's close button, the test mark and the listeners' callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AdTestSupport.h"
#include "ads/AdManager.h"
#include "ads/HouseAdArt.h"
#include "ads/HouseAdService.h"
#include "platform/Services.h"
#include "platform/widgets/Button.h"
#include "shell/AdEvent.h"

namespace {

// The default timing, which the tests expect of a service built from its slots alone. Waits are
// derived from it, so the tests hold no delays of their own.
const HouseAdService::Timing Timing{};

// One running app with house advertisements, fresh for each test. Nothing has filled at the start;
// a test that wants advertisements ready calls Filled() first.
struct House {
    explicit House(const std::string& device = "desktop",
                   Const::Environment environment = Const::Environment::Develop)
        : app(AdsOnly(environment,
                      [] { return std::make_unique<HouseAdService>(HouseAdService::BuildSlots()); }),
              {.device = device, .audio = false}) {}

    // Looks the manager up on every call, so it is to be used only while the app stands.
    AdManager& Ads() { return *AdManager::Instance(); }
    // Lets every slot fill.
    void Filled() { app.Advance(Timing.fillSeconds + 0.05f); }

    // Being declared first, it is also destroyed last, so the app never outlives the logger it
    // writes to.
    LogCapture log;  // before the app: it hears the service start
    platform::Harness app;
};

// The exact start of a bottom banner's log line, slot included, so that a line about another slot
// or kind of advertisement does not match.
std::string BannerLog(const char* event) {
    return "Advertisement bottom banner " + AdManager::SlotID_Banner_Bottom() + ": " + event;
}

// Follows one banner past its fill time. It is asked for at once, still not loaded 0.1 s before
// the delay ends and loaded 0.1 s after it, yet loading late does not put it on the screen.
TEST(HouseAdTest, ABannerAskedForBeforeItsSlotFilledLoadsLaterButIsNeverPlaced) {
    House h;
    AdEvent::ShowBottomBanner.Invoke();
    ASSERT_NE(h.Ads().BottomBannerAdLayout, nullptr);
    EXPECT_FALSE(h.Ads().BottomBannerAdLayout->IsLoaded());
    h.app.Advance(Timing.fillSeconds - 0.1f);
    EXPECT_FALSE(h.Ads().BottomBannerAdLayout->IsLoaded());
    h.app.Advance(0.2f);
    EXPECT_TRUE(h.Ads().BottomBannerAdLayout->IsLoaded());
    EXPECT_EQ(h.log.Containing(BannerLog("loaded")).size(), 1u);
    // Asking again while the late banner is still held does not place it either.
    AdEvent::ShowBottomBanner.Invoke();
    // Long enough for the slot to fill a second time, which the request after RemoveAll relies on.
    h.app.Advance(5);
    EXPECT_FALSE(h.app.IsShown("Ads/Banner")) << "it came too late and stays off the screen";
    // That banner took the slot's first creative; the next one is ready a fill delay later.
    AdEvent::RemoveAll.Invoke();
    AdEvent::ShowBottomBanner.Invoke();
    EXPECT_TRUE(h.app.IsShown("Ads/Banner"));
    EXPECT_TRUE(h.Ads().BottomBannerAdLayout->IsLoaded());
}

// The first banner is removed before the slot fills, so it must not use up the creative. The
// second request finds it ready and is placed at once, and a single "loaded" line proves that the
// removed banner did not report one too.
TEST(HouseAdTest, ABannerRemovedWhileLoadingLeavesTheCreativeToTheNextRequest) {
    House h;
    AdEvent::ShowBottomBanner.Invoke();
    AdEvent::RemoveAll.Invoke();
    h.Filled();
    AdEvent::ShowBottomBanner.Invoke();
    EXPECT_TRUE(h.app.IsShown("Ads/Banner"));
    EXPECT_TRUE(h.log.Containing(BannerLog("loaded")).size() == 1u) << "only the banner that is shown loaded";
}

TEST(HouseAdTest, TheBannerIsDrawnAtTheBottomCentreAtItsRequestedWidth) {
    // Each device with its screen width and the banner width expected there, both in device
    // pixels. On three of them the banner takes four fifths of the screen, such as 600 of 750; on
    // the tablet it takes about two fifths, 614 of 1536.
    struct Case {
        const char* device;
        int screenWidth;
        int width;  // pixels, from the width table
    } cases[] = {
        {"desktop", 750, 600}, {"iphone-x", 1125, 900}, {"tablet", 1536, 614}, {"android", 1080, 864}};
    for (const Case& c : cases) {
        // A new app for each device, ended before the next one starts.
        House h(c.device);
        h.Filled();
        AdEvent::ShowBottomBanner.Invoke();
        ASSERT_TRUE(h.app.IsShown("Ads/Banner")) << c.device;
        h.app.Frames(1);
        const platform::Vec2 canvas = h.app.GetScene().CanvasSize();
        // Canvas units per device pixel. Bounds come in canvas units while the table holds pixels,
        // so every expected size is multiplied by this.
        const float units = canvas.x / static_cast<float>(c.screenWidth);
        const platform::Rect bounds = h.app.Find("Ads/Banner").CanvasBounds();
        EXPECT_NEAR(bounds.Width(), static_cast<float>(c.width) * units, 0.01f) << c.device;
        // The height is a tenth of the width in whole pixels, so 614 gives 61 and not 61.4. The
        // division has to stay in integers to match.
        EXPECT_NEAR(bounds.Height(), static_cast<float>(c.width / 10) * units, 0.01f) << c.device;
        EXPECT_NEAR(bounds.min.y, 0, 0.01f) << c.device << ": on the bottom edge";
        // The centre may be off by one device pixel, which is what `units` amounts to.
        EXPECT_NEAR(bounds.Center().x, canvas.x / 2, units) << c.device;
        // The creative fills the frame it was given.
        const platform::Rect art = h.app.Find("Ads/Banner/Art").CanvasBounds();
        EXPECT_NEAR(art.Width(), bounds.Width(), 0.5f) << c.device;
        EXPECT_NEAR(art.Height(), bounds.Height(), 0.5f) << c.device;
    }
}

// On a screen 1080 pixels wide the rectangle is 756 wide, seven tenths of it, and 630 high, five
// sixths of its own width. Its place is checked on the vertical axis only.
TEST(HouseAdTest, TheRectangleIsDrawnInTheMiddleAndGoesWithRemoveRectangle) {
    House h("android");
    h.Filled();
    AdEvent::ShowRectangle.Invoke();
    ASSERT_TRUE(h.app.IsShown("Ads/Rectangle"));
    EXPECT_EQ(h.Ads().CenterAdLayout->Width(), 756);
    EXPECT_EQ(h.Ads().CenterAdLayout->Height(), 630);
    h.app.Frames(1);
    const platform::Vec2 canvas = h.app.GetScene().CanvasSize();
    const platform::Rect bounds = h.app.Find("Ads/Rectangle").CanvasBounds();
    EXPECT_NEAR(bounds.Center().y, canvas.y / 2, 1);
    AdEvent::RemoveRectangle.Invoke();
    // The node is looked up only after a frame has passed since the removal.
    h.app.Frames(1);
    EXPECT_EQ(h.app.TryFind("Ads/Rectangle"), nullptr);
}

// The request still creates an advertisement object, but one that reports an error and never
// becomes loaded. All slots have been given time to fill, so the missing banner cannot be put down
// to the delay.
TEST(HouseAdTest, TheTopBannerHasNoSlotAndIsNeverDrawn) {
    House h;
    h.Filled();
    AdEvent::ShowTopBanner.Invoke();
    ASSERT_NE(h.Ads().TopBannerAdLayout, nullptr);
    EXPECT_FALSE(h.Ads().TopBannerAdLayout->IsLoaded());
    EXPECT_EQ(h.log.Containing("Advertisement top banner : error 2").size(), 1u);
    // Looks at the components on the parent node as well as for a child, so that something drawn
    // directly on it would be noticed.
    EXPECT_EQ(h.app.Find("Ads").GetComponents<platform::Component>().size(), 2u);
    EXPECT_EQ(h.app.TryFind("Ads/Banner"), nullptr);
}

// Walks through a whole showing. The close button is absent 0.1 s before its delay ends and
// present 0.1 s after, and the listener hears "viewed through" no sooner than that. The tap on the
// panel has to come before the tap on the button, because closing takes the panel off the screen.
TEST(HouseAdTest, TheInterstitialCoversTheScreenAndOffersItsCloseButtonAfterAShortDelay) {
    House h;
    h.Filled();
    AdEvent::ShowInterstitial.Invoke();
    ASSERT_TRUE(h.app.IsShown("Ads/Interstitial"));
    EXPECT_FALSE(h.app.IsShown("Ads/Interstitial/CloseButton"));
    h.app.Advance(Timing.closeAfterSeconds - 0.1f);
    EXPECT_FALSE(h.app.IsShown("Ads/Interstitial/CloseButton"));
    const std::string what = "Advertisement interstitial " + AdManager::SlotID_Interstitial() + ": ";
    EXPECT_TRUE(h.log.Containing(what + "viewed through").empty());
    h.app.Advance(0.2f);
    ASSERT_TRUE(h.app.IsShown("Ads/Interstitial/CloseButton"));
    h.app.Tap("Ads/Interstitial/Panel");
    h.app.Tap("Ads/Interstitial/CloseButton");
    h.app.Frames(1);
    EXPECT_FALSE(h.app.IsShown("Ads/Interstitial"));
    ASSERT_NE(h.Ads().InterstitialAdLayout, nullptr) << "closed, the object stays until replaced";
    // Compares the full list, so a missing, repeated or misplaced event fails as well.
    EXPECT_EQ(h.log.Containing(what),
              (std::vector<std::string>{what + "loaded", what + "image impression", what + "viewed through",
                                        what + "clicked", what + "closed"}));
}

TEST(HouseAdTest, TheInterstitialTakesEveryTouchBeneathIt) {
    House h;
    // Filled in by the lambda below. The node owns the button, so the pointer is good for as long
    // as the scene keeps that node.
    platform::Button* beneath = nullptr;
    h.app.Run([&] {
        h.app.GetScene().Build([&] {
            platform::Node& node = h.app.GetScene().Root().AddChild("Beneath");
            node.Stretch();
            // First among its siblings and stretched over its parent, the button lies under
            // everything the ads draw and still catches a tap anywhere.
            node.SetAsFirstSibling();
            beneath = &node.AddComponent<platform::Button>();
        });
    });
    int pressed = 0;
    beneath->onClick.Add([&] { ++pressed; });
    h.Filled();
    // The control: with no interstitial up, the tap does reach the button. Without this step a
    // button that never reacts would pass the test too.
    h.app.TapAt({40, 40});
    EXPECT_EQ(pressed, 1);
    AdEvent::ShowInterstitial.Invoke();
    h.app.TapAt({40, 40});
    // The count stays at 1, so the same tap at the same point was stopped on its way down.
    EXPECT_EQ(pressed, 1);
}

// The app is paused and resumed with no frame in between, and the listener must still hear each
// change exactly once.
TEST(HouseAdTest, AShownInterstitialHearsTheAppGoToTheBackgroundAndBack) {
    House h;
    h.Filled();
    AdEvent::ShowInterstitial.Invoke();
    h.app.Run([&] {
        h.app.GetScene().SetApplicationPaused(true);
        h.app.GetScene().SetApplicationPaused(false);
    });
    const std::string what = "Advertisement interstitial " + AdManager::SlotID_Interstitial() + ": ";
    EXPECT_EQ(h.log.Containing(what + "paused").size(), 1u);
    EXPECT_EQ(h.log.Containing(what + "resumed").size(), 1u);
}

// Both kinds are on the screen when RemoveAll is invoked. Only the banner goes; an interstitial is
// left for its own close button.
TEST(HouseAdTest, RemoveAllLeavesTheInterstitialOnTheScreen) {
    House h;
    h.Filled();
    AdEvent::ShowBottomBanner.Invoke();
    AdEvent::ShowInterstitial.Invoke();
    AdEvent::RemoveAll.Invoke();
    h.app.Frames(1);
    EXPECT_EQ(h.app.TryFind("Ads/Banner"), nullptr);
    EXPECT_TRUE(h.app.IsShown("Ads/Interstitial"));
}

// The banner is shown second, so simply adding it as the last child would put it on top. It must
// take a lower sibling index than the interstitial.
TEST(HouseAdTest, ABannerShownOverAnInterstitialStaysBeneathIt) {
    House h;
    h.Filled();
    AdEvent::ShowInterstitial.Invoke();
    AdEvent::ShowBottomBanner.Invoke();
    ASSERT_TRUE(h.app.IsShown("Ads/Banner"));
    EXPECT_LT(h.app.Find("Ads/Banner").SiblingIndex(), h.app.Find("Ads/Interstitial").SiblingIndex());
}

TEST(HouseAdTest, TestModeMarksEveryCreativeAndProductionNone) {
    // Develop and Staging count as test mode. Each pass builds its own app, since the environment
    // is fixed when the scene is built.
    for (const auto environment :
         {Const::Environment::Develop, Const::Environment::Staging, Const::Environment::Production}) {
        House h("desktop", environment);
        h.Filled();
        AdEvent::ShowBottomBanner.Invoke();
        AdEvent::ShowRectangle.Invoke();
        AdEvent::ShowInterstitial.Invoke();
        const bool test = environment != Const::Environment::Production;
        EXPECT_EQ(h.app.IsShown("Ads/Banner/Art/TestMark"), test);
        EXPECT_EQ(h.app.IsShown("Ads/Rectangle/Art/TestMark"), test);
        EXPECT_EQ(h.app.IsShown("Ads/Interstitial/Panel/TestMark"), test);
        // In Production there is no mark, so its label is read only where one is expected.
        if (test) {
            EXPECT_EQ(h.app.PlainLabel("Ads/Banner/Art/TestMark"), "TEST");
        }
    }
}

// One showing and one tap give one line each, so neither event may be reported twice.
TEST(HouseAdTest, ATappedBannerTellsItsListener) {
    House h;
    h.Filled();
    AdEvent::ShowBottomBanner.Invoke();
    h.app.Tap("Ads/Banner/Art");
    EXPECT_EQ(h.log.Containing(BannerLog("clicked")).size(), 1u);
    EXPECT_EQ(h.log.Containing(BannerLog("image impression")).size(), 1u);
}

}  // namespace

// An English player reads the creatives' English lines: they carry no Japanese (rank names included).
TEST(HouseAdTest, EveryCreativesEnglishTextIsPlainEnglish) {
    for (const HouseAdArt::Creative& creative : HouseAdArt::Creatives()) {
        // Both lines of every creative are checked. An empty one passes, as it has no byte that
        // could fail.
        for (const std::string text : {creative.english, creative.englishDetail}) {
            // In UTF-8 every byte of a character outside ASCII is 0x80 or more. The cast matters
            // where char is signed: 0xE3 would be -29 there and pass as less than 0x80.
            const bool ascii = std::all_of(text.begin(), text.end(),
                                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            EXPECT_TRUE(ascii) << text;
        }
    }
}
