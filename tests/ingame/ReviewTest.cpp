// The store review prompt: at which results the result overlay asks, once per installation, and where
// accepting leads.
#include <gtest/gtest.h>

#include "StageHarness.h"
#include "shell/Review.h"
#include "shell/ShellSettings.h"

namespace {

constexpr const char* Confirm = "Modals/ConfirmModal/Panel";

bool PromptShown(StageHarness& s) {
    for (platform::Node* dialog : s.app.Dialogs()) {
        if (dialog->Name() == "ConfirmModal") return true;
    }
    return false;
}

TEST(ReviewTest, TheResultsThatAsk) {
    const struct {
        int32_t winsBefore;
        bool rated;
        bool won;
        bool asks;
    } cases[] = {
        {2, true, true, true},     // the win that makes three
        {3, true, false, false},   // a loss at three
        {3, true, true, false},    // four
        {9, true, true, true},     // ten
        {10, true, false, true},   // a loss at ten: the multiple of ten does not look at the outcome
        {10, false, false, true},  // nor at the kind of match
        {2, false, true, false},   // a friend win does not count: still two
        {19, true, true, true},    // twenty
        {0, true, false, false},   // nought is a multiple of ten, but below three
    };
    for (const auto& c : cases) {
        StageHarness s({.wins = c.winsBefore});
        OverlayStage& stage = s.Open(c.rated);
        stage.overlays.result->EnableAndUpdateText(c.won, !c.rated, 0, 800);
        s.app->Frames(2);
        EXPECT_EQ(PromptShown(s), c.asks) << c.winsBefore << (c.won ? " won" : " lost");
        EXPECT_EQ(Prefs::Shared().HasKey(Const::SaveKeys::IsReviewed()), c.asks) << c.winsBefore;
    }
}

TEST(ReviewTest, AnInstallationIsAskedOnce) {
    // Shown at three; the wins that make ten and twenty later ask no more.
    StageHarness s({.wins = 2});
    s.Open(true).overlays.result->EnableAndUpdateText(true, false, 0, 800);
    s.app.Settle();
    ASSERT_TRUE(PromptShown(s));
    s.app->Tap(std::string(Confirm) + "/DenyButton");
    s.app.Settle();
    for (int32_t wins : {9, 19}) {
        s.Me().winCount(wins);
        Review::RequestReview();
        s.app.Settle();
        EXPECT_FALSE(PromptShown(s)) << wins;
    }
    EXPECT_TRUE(s.app->GetServices().GetDevice().OpenedUrls().empty());

    // A later run with the flag stored.
    StageHarness later({.wins = 9, .reviewed = true});
    later.Open(true).overlays.result->EnableAndUpdateText(true, false, 0, 800);
    later.app.Settle();
    EXPECT_FALSE(PromptShown(later));
}

TEST(ReviewTest, AcceptingOpensTheStorePageOfThePlatform) {
    const struct {
        const char* device;
        std::string url;
    } cases[] = {{"iphone-x", std::string(Const::Url::AppStore) + "?mt=8&action=write-review"},
                 {"android", Const::Url::GooglePlay},
                 {"desktop", Const::Url::GooglePlay}};
    for (const auto& c : cases) {
        StageHarness s({.device = c.device});
        Review::RequestReview();
        s.app.Settle();
        EXPECT_EQ(s.app->PlainLabel(std::string(Confirm) + "/Header"), "レビューのお願い");
        EXPECT_EQ(s.app->PlainLabel(std::string(Confirm) + "/AcceptButton"), "はい");
        EXPECT_EQ(s.app->PlainLabel(std::string(Confirm) + "/DenyButton"), "いいえ");
        s.app->Tap(std::string(Confirm) + "/AcceptButton");
        s.app.Settle();
        EXPECT_EQ(s.app->GetServices().GetDevice().OpenedUrls(), std::vector<std::string>{c.url}) << c.device;
    }
}

}  // namespace
