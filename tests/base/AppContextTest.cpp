// The registry behind class-level fields: which app a field reads, and what is left when an app ends.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/AppContext.h"

namespace {

using base::AppContext;
using base::AppField;

// Shared by all tests in the process, while the values belong to whichever app is current. Tests
// therefore write inside an app of their own and leave the default app's values alone. The types
// cover a plain value, a string, a callable, an event and a move-only pointer.
struct Fields {
    static inline AppField<int> counter{7};
    static inline AppField<std::string> url{"ws://127.0.0.1:7350"};
    static inline AppField<std::function<int()>> hook;
    static inline AppField<base::Event<int>> changed;
    static inline AppField<std::unique_ptr<int>> owned;
};

// Writes every field but the event in one app, then reads them in another.
TEST(AppContext, EachAppStartsFromTheInitialValueAndKeepsItsOwn) {
    AppContext a, b;
    {
        AppContext::Scope inA(a);
        Fields::counter = 1;
        Fields::url = "ws://a";
        Fields::hook = [] { return 10; };
        Fields::owned = std::make_unique<int>(5);
    }
    // From here on b is current, so plain reads go to b, while In(a) reaches a's values without
    // making a current.
    AppContext::Scope inB(b);
    EXPECT_EQ(Fields::counter, 7) << "a new app sees the declared initial value, not another app's";
    EXPECT_EQ(*Fields::url, "ws://127.0.0.1:7350");
    EXPECT_FALSE(Fields::hook);
    EXPECT_EQ(*Fields::owned, nullptr);
    EXPECT_EQ(Fields::counter.In(a), 1);
    EXPECT_EQ(Fields::url.In(a), "ws://a");
    EXPECT_EQ(Fields::hook.In(a)(), 10);
    EXPECT_EQ(*Fields::owned.In(a), 5);
}

// Handlers are added through both Add and +=, one in each app. Invoking 3 in b leaves a's sum at
// 0, and invoking 2 through In(a) then brings it to 2 with no scope open.
TEST(AppContext, AnEventFieldKeepsItsHandlersPerApp) {
    AppContext a, b;
    int heardInA = 0, heardInB = 0;
    {
        AppContext::Scope in(a);
        Fields::changed.Add([&](int v) { heardInA += v; });
    }
    {
        AppContext::Scope in(b);
        Fields::changed += [&](int v) { heardInB += v; };
        Fields::changed.Invoke(3);
    }
    EXPECT_EQ(heardInA, 0);
    EXPECT_EQ(heardInB, 3);
    Fields::changed.In(a).Invoke(2);
    EXPECT_EQ(heardInA, 2);
}

// Scopes nest; a scope puts back the app before it only while its own app is still the current one, and
// never an app that has ended.
TEST(AppContext, AScopePutsBackOnlyALivingPreviousApp) {
    // Whatever was current when the test began, which the first block must put back.
    AppContext& outside = AppContext::Current();
    auto a = std::make_unique<AppContext>();
    AppContext b;
    {
        AppContext::Scope inA(*a);
        {
            AppContext::Scope inB(b);
            EXPECT_EQ(&AppContext::Current(), &b);
        }
        EXPECT_EQ(&AppContext::Current(), a.get());
    }
    EXPECT_EQ(&AppContext::Current(), &outside);

    {
        AppContext::Scope inA(*a);
        {
            AppContext::Scope inB(b);
            // When inB ends, the app it should put back is gone, so the default becomes current.
            // When inA ends, its own app is no longer current, so it changes nothing.
            a.reset();  // the app that was current before ends inside the block
        }
        EXPECT_EQ(&AppContext::Current(), &AppContext::Default()) << "an ended app is never put back";
    }
    EXPECT_EQ(&AppContext::Current(), &AppContext::Default());
}

TEST(AppContext, AnAppThatEndsWhileCurrentLeavesTheDefaultCurrent) {
    auto a = std::make_unique<AppContext>();
    // Unlike a Scope, this puts nothing back later; the ending app itself has to give up its
    // place.
    AppContext::MakeCurrent(*a);
    Fields::counter = 3;
    a.reset();
    EXPECT_EQ(&AppContext::Current(), &AppContext::Default());
    EXPECT_EQ(Fields::counter.In(AppContext::Default()), 7) << "the ended app's value went with it";
}

// When inA ends, b is current and not a, so the scope leaves b in place instead of going back to
// the app before a.
TEST(AppContext, AScopeLeavesAThirdAppMadeCurrentInsideIt) {
    AppContext a, b;
    {
        AppContext::Scope inA(a);
        AppContext::MakeCurrent(b);
    }
    EXPECT_EQ(&AppContext::Current(), &b);
    // Done while b still lives, so that the next test starts from the default app.
    AppContext::MakeCurrent(AppContext::Default());
}

TEST(AppContext, AnEndedAppLeavesNoEntryBehind) {
    // Asking for the default first matters: were it created only later, it could shift the live
    // count taken on the next line.
    const std::size_t defaultSize = AppContext::Default().Size();  // the default exists from here on
    const std::size_t before = AppContext::LiveCount();
    {
        AppContext a;
        AppContext::Scope in(a);
        Fields::counter = 1;
        Fields::url = "ws://a";
        // Two fields were written, so there are two entries; the fields left alone take up none.
        EXPECT_EQ(a.Size(), 2u);
        EXPECT_EQ(AppContext::LiveCount(), before + 1);
    }
    EXPECT_EQ(AppContext::LiveCount(), before);
    EXPECT_EQ(AppContext::Default().Size(), defaultSize)
        << "nothing of the app reached the process's default";
}

}  // namespace
