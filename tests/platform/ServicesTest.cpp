// Fonts, pictures, sound and device services as the screens will use them.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "Harness.h"
#include "base/AppContext.h"
#include "platform/Scene.h"
#include "platform/Services.h"
#include "platform/Synth.h"

namespace platform {
namespace {

// Builds nothing, for tests that need just the services of a running app.
void Empty(Scene&) {}

TEST(LanguageFlag, ALanguageTheGameDoesNotHaveIsShownInEnglishAndTheHelpSaysSo) {
    struct Case {
        const char* flag;
        const char* used;
    };
    for (const Case& c :
         {Case{"ja", "ja"}, Case{"en", "en"}, Case{"JA", "ja"}, Case{"fr", "en"}, Case{"de", "en"}}) {
        RuntimeOptions options;
        // An empty string means that parsing succeeded. A language the game lacks is not an error,
        // so "fr" gets through here and the option reads "en" after Apply.
        ASSERT_EQ(CommandLine::ParseOnly(options.Flags(), {"--lang", c.flag}), "") << c.flag;
        options.Apply();
        EXPECT_EQ(options.language, c.used) << c.flag;
    }
    // Uses fresh options, so the help text is not affected by the flags parsed above.
    RuntimeOptions options;
    const std::string help = CommandLine::Help(options.Flags());
    EXPECT_NE(help.find("any other code is shown in English"), std::string::npos) << help;
}

TEST(Fonts, UseTheJapaneseFaceOfTheCollection) {
    Harness app(Empty);
    Fonts& fonts = app.GetServices().GetFonts();
    EXPECT_NE(fonts.Regular().file.find("NotoSansCJK"), std::string::npos) << fonts.Regular().file;
    TTF_Font* font = fonts.Get(false, 40);
    ASSERT_NE(font, nullptr);
    // The collection holds faces for several regions in one file, so the file name cannot tell
    // which was opened. The family name can.
    EXPECT_NE(std::string(TTF_FontFaceFamilyName(font)).find("JP"), std::string::npos);
    // Covers kanji, both kana and Latin, all of which have to come from this one face without a
    // fallback.
    for (char32_t c : {U'村', U'王', U'騎', U'狩', U'狼', U'占', U'あ', U'ア', U'A'}) {
        EXPECT_TRUE(TTF_GlyphIsProvided32(font, c));
    }
    EXPECT_FALSE(fonts.Bold().syntheticBold);
}

// Whether any pixel of the surface is coloured (not grey) and clearly visible.
bool HasColour(SDL_Surface* surface) {
    for (int y = 0; y < surface->h; ++y) {
        // Rows are pitch bytes apart, which may be more than the width times four. The offset is
        // therefore added to a byte pointer before the cast to pixels.
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            // Expects 32-bit pixels with alpha in the top byte, then red, green and blue. A
            // surface in another layout would have its channels mixed up.
            const Uint32 p = row[x];
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // The alpha limit leaves out faint edge pixels, and the gap of 40 tolerates near
            // greys. White gives differences of 0 and 0, while a yellow of (255, 200, 0) gives 55
            // and 200 and counts as coloured.
            if ((p >> 24) > 200 && (std::abs(r - g) > 40 || std::abs(g - b) > 40)) return true;
        }
    }
    return false;
}

TEST(Fonts, DrawEmojiInColourThroughTheFallbackAtTheTextsSize) {
    Harness app(Empty);
    Fonts& fonts = app.GetServices().GetFonts();
    // The emoji font depends on the machine, so its absence skips the test and does not fail it.
    if (fonts.Emoji().file.empty()) GTEST_SKIP() << "no colour emoji font installed (fonts-noto-color-emoji)";
    const std::string smile = "\U0001F600";  // yellow (the wolf would be grey)
    for (int size : {24, 48, 72, 160}) {
        SDL_Surface* plain = fonts.Render(false, size, "ab", Color::White());
        SDL_Surface* mixed = fonts.Render(false, size, "a" + smile + "b", Color::White());
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(mixed, nullptr);
        // One line as high as the text's own, as wide as measured; the emoji about as wide as the size.
        EXPECT_EQ(mixed->h, plain->h) << size;
        EXPECT_EQ(mixed->w, fonts.Measure(false, size, "a" + smile + "b")) << size;
        // Both surfaces contain the same two letters, so the difference in width is the emoji's.
        // At size 48 it has to lie between 43.2 and 72.
        const int emojiWidth = mixed->w - plain->w;
        EXPECT_GT(emojiWidth, size * 0.9) << size;
        EXPECT_LT(emojiWidth, size * 1.5) << size;
        EXPECT_TRUE(HasColour(mixed)) << "a colour glyph, not a white mask, at " << size;
        // The control: the letters alone show no colour, so the colour found in the mixed line
        // comes from the emoji.
        EXPECT_FALSE(HasColour(plain));
        // The caller owns the surfaces that Render returns.
        SDL_FreeSurface(plain);
        SDL_FreeSurface(mixed);
    }
}

TEST(Fonts, KnowWhichCharactersNoFontCanDraw) {
    Harness app(Empty);
    Fonts& fonts = app.GetServices().GetFonts();
    // The accented e appears both as one character and as a letter with a combining accent, so
    // CanDraw has to cope with more than one code point.
    for (const char* drawable : {"A", "狼", "ア", "é", "e\u0301", "Ｗ", "\u2605"}) {
        EXPECT_TRUE(fonts.CanDraw(drawable)) << drawable;
    }
    // Private use: no font of the app has these.
    for (const char* missing : {"\U000F0001", "\uE123"}) EXPECT_FALSE(fonts.CanDraw(missing)) << missing;
    // The checks above need no emoji font and have already been made, so this ends the test
    // without marking it as skipped.
    if (fonts.Emoji().file.empty()) return;
    // All of these are drawn as one picture, but most consist of several code points: a family
    // held together by joiners, a flag made of two letters, a thumb with a skin tone and a heart
    // with a variation selector. The joiner and the selector must not make a sequence count as
    // missing.
    for (const char* emoji : {"\U0001F600", "\U0001F468\u200D\U0001F469\u200D\U0001F467",
                              "\U0001F1EF\U0001F1F5", "\U0001F44D\U0001F3FD", "\u2764\uFE0F"}) {
        EXPECT_TRUE(fonts.CanDraw(emoji)) << emoji;
    }
}

TEST(Fonts, KeepOnlyTheMostRecentlyUsedSizesOpen) {
    Harness app(Empty);
    Fonts& fonts = app.GetServices().GetFonts();
    // Text fitted to its box tries size after size: each one used stays usable, the open ones stay bounded.
    const int widthAt20 = fonts.Measure(false, 20, "村人の王");
    // Goes through three times as many sizes as may be open, alternating bold and regular, so
    // fonts have to be closed along the way. Size 20 comes up in bold here, so the loop does not
    // refresh the regular one measured before.
    for (int size = 10; size < 10 + 3 * static_cast<int>(Fonts::OpenSizeLimit); ++size) {
        EXPECT_GT(fonts.Measure(size % 2 == 0, size, "村人の王"), 0) << size;
        EXPECT_LE(fonts.OpenSizes(), Fonts::OpenSizeLimit) << size;
    }
    EXPECT_EQ(fonts.Measure(false, 20, "村人の王"), widthAt20) << "a size closed and opened again";
}

TEST(Pictures, EveryPictureTheScreensNeedIsThere) {
    Harness app(Empty);
    const Pictures& pictures = app.GetServices().GetPictures();
    for (const char* path :
         {"Piece/Villager", "Piece/King",     "Piece/Night",       "Piece/Hunter",   "Piece/Wolf",
          "Piece/Teller",   "Piece/Back",     "Piece/WolfShowing", "UserIcon/icon0", "UserIcon/icon1",
          "UserIcon/icon2", "UserIcon/icon3", "UserIcon/icon4",    "UserIcon/icon5", "Mark/Win",
          "Mark/Lose",      "Mark/Selected",  "Mark/Highlight",    "Mark/LastMoved", "Board/Board",
          "UI/RoundRect",   "UI/Circle",      "UI/Panel"}) {
        const Picture* picture = pictures.Get(path);
        ASSERT_NE(picture, nullptr) << path;
        // Ready gives the picture in a state where its texture can be used, so the check covers
        // the drawing as well as the entry.
        EXPECT_NE(picture->Ready().texture, nullptr) << path;
        EXPECT_GE(picture->Size().x, 48) << path;
    }
    // The icons run from 0 to 5. An unknown path gives null, not a substitute picture.
    EXPECT_EQ(pictures.Get("UserIcon/icon6"), nullptr);
}

// A set shown before the usual paths' group is drawn stays shown when that group is drawn, and one shown
// after replaces the kanji the group put there.
TEST(Pictures, ASetShownBeforeOrAfterTheUsualPicturesIsWhatTheyShow) {
    struct Case {
        bool showFirst;  // the set shown before anything asks for the usual paths
        PieceFaces faces;
        bool japanese;
    };
    // Both sets are tried in both orders. Pictograms go with the English marks and kanji with the
    // Japanese ones.
    for (const Case& c :
         {Case{true, PieceFaces::Pictograms, false}, Case{false, PieceFaces::Pictograms, false},
          Case{true, PieceFaces::Kanji, true}, Case{false, PieceFaces::Kanji, true}}) {
        Harness app(Empty);
        Pictures& pictures = app.GetServices().GetPictures();
        Fonts& fonts = app.GetServices().GetFonts();
        auto show = [&] {
            ShowPieceFaces(pictures, fonts, c.faces);
            ShowResultMarks(pictures, fonts, c.japanese);
        };
        if (c.showFirst) show();
        // These two are not among the pictures compared below. Asking for them gets the usual
        // groups drawn, which must not overwrite a set that was shown first.
        ASSERT_NE(pictures.Get("Piece/Back"), nullptr);
        ASSERT_NE(pictures.Get("Mark/Selected"), nullptr);
        // Fetched before the set is shown in the "after" cases. A pointer that a widget already
        // holds must therefore lead to the new texture, without being looked up again.
        const Picture* king = pictures.Get("Piece/King");
        const Picture* win = pictures.Get("Mark/Win");
        ASSERT_NE(king, nullptr);
        ASSERT_NE(win, nullptr);
        if (!c.showFirst) show();
        const std::string faces = c.faces == PieceFaces::Kanji ? "Kanji" : "Pictograms";
        const std::string marks = c.japanese ? "Kanji" : "English";
        const std::string trace = faces + (c.showFirst ? " shown first" : " shown after");
        // Compares texture pointers, so the usual path has to share the set's texture and not hold
        // a similar copy.
        EXPECT_EQ(king->Ready().texture, pictures.Get("Piece/" + faces + "/King")->texture) << trace;
        EXPECT_EQ(win->Ready().texture, pictures.Get("Mark/" + marks + "/Win")->texture) << trace;
    }
}

TEST(Pictures, SlicedPicturesLeaveAMiddleToStretch) {
    Harness app(Empty);
    const Pictures& pictures = app.GetServices().GetPictures();
    for (const std::string& path : pictures.Paths()) {
        const Picture& picture = *pictures.Get(path);
        const Padding& b = picture.border;
        // Pictures without borders are not sliced and have no middle to check.
        if (b.left + b.right + b.top + b.bottom <= 0) continue;
        // Strictly less, because borders that met exactly would leave nothing to stretch.
        EXPECT_LT(b.left + b.right, picture.Size().x) << path;
        EXPECT_LT(b.top + b.bottom, picture.Size().y) << path;
    }
}

TEST(Audio, EveryNamedClipIsSynthesisedAndDistinct) {
    const std::vector<std::string> effects = {"SE/Start",     "SE/Finish",    "SE/PieceAttack",
                                              "SE/PieceMove", "SE/WolfFound", "SE/Fanfare",
                                              "SE/TurnTick",  "SE/Searching", "SE/TimerTick"};
    std::vector<std::vector<float>> made;
    for (const std::string& name : effects) {
        made.push_back(synth::Make(name));
        // One float is one sample, so the count divided by the sample rate gives the length in
        // seconds.
        const float seconds = static_cast<float>(made.back().size()) / synth::SampleRate;
        EXPECT_GT(seconds, 0.03f) << name;
        EXPECT_LT(seconds, 2.f) << name;
    }
    // Compares each pair once, 36 for the nine effects, so that no two names end up with the same
    // sound.
    for (std::size_t i = 0; i < made.size(); ++i) {
        for (std::size_t j = i + 1; j < made.size(); ++j)
            EXPECT_NE(made[i], made[j]) << effects[i] << " " << effects[j];
    }
    for (const char* music : {"BGM/Title", "BGM/Main"}) {
        const std::vector<float> samples = synth::Make(music);
        EXPECT_GT(static_cast<float>(samples.size()) / synth::SampleRate, 10.f) << music;
    }
}

TEST(Audio, EffectsOverlapAndMusicDoesNotRestartItself) {
    Harness app(Empty);
    Audio& audio = app.GetServices().GetAudio();
    const AudioClip* move = audio.Clip("SE/PieceMove");
    ASSERT_NE(move, nullptr);
    audio.Effects().PlayOneShot(move);
    // Played again with no frame in between. The history must list both, which shows that the
    // second call is neither dropped nor merged with the first.
    audio.Effects().PlayOneShot(move);
    EXPECT_EQ(audio.Effects().History(), (std::vector<std::string>{"SE/PieceMove", "SE/PieceMove"}));

    MusicPlayer& music = audio.Music();
    music.SetClip(audio.Clip("BGM/Main"));
    music.Play();
    EXPECT_TRUE(music.IsPlaying());
    // Lets a screen set its music without knowing whether it is already running.
    music.SetClip(audio.Clip("BGM/Main"));  // the same clip keeps playing
    EXPECT_TRUE(music.IsPlaying());
    music.SetVolume(0.4f);
    EXPECT_FLOAT_EQ(music.Volume(), 0.4f);
    music.Stop();
    EXPECT_FALSE(music.IsPlaying());
}

TEST(Device, OpensOnlyWebAndMailAddresses) {
    Harness app(Empty);
    Device& device = app.GetServices().GetDevice();
    EXPECT_TRUE(device.OpenUrl("https://example.com/rules"));
    // The three refused addresses have a scheme that is neither web nor mail, an unencoded space,
    // and the form of a command line option. They must also be absent from the list of opened
    // addresses below.
    EXPECT_FALSE(device.OpenUrl("file:///etc/passwd"));
    EXPECT_FALSE(device.OpenUrl("https://example.com/a b"));
    EXPECT_FALSE(device.OpenUrl("--help"));
    // Subject and body are percent-encoded as UTF-8, so each kana or kanji takes three bytes. A
    // space becomes %20 and not a plus sign, which mail links take literally, and the line break
    // becomes %0A.
    EXPECT_TRUE(device.OpenMail("support@example.com", "お問い合わせ", "v1.0 Linux\nhello"));
    EXPECT_EQ(device.OpenedUrls(),
              (std::vector<std::string>{
                  "https://example.com/rules",
                  "mailto:support@example.com?subject=%E3%81%8A%E5%95%8F%E3%81%84%E5%90%88%E3%82%8F%E3%81%9B"
                  "&body=v1.0%20Linux%0Ahello"}));
}

TEST(Device, LanguageVersionFoldersAndSeededRandomness) {
    Harness ja(Empty, {.language = "ja", .seed = 7});
    // Given in capitals to show that the code is reported in lower case.
    Harness en(Empty, {.language = "EN", .seed = 7});
    EXPECT_EQ(ja.GetServices().GetDevice().SystemLanguage(), "ja");
    EXPECT_EQ(en.GetServices().GetDevice().SystemLanguage(), "en");
    EXPECT_FALSE(ja.GetServices().GetDevice().Version().empty());
    // The data folder lies inside the harness's own folder, so what a test saves stays apart from
    // the user's data.
    EXPECT_TRUE(ja.GetServices().GetDevice().DataFolder().string().starts_with(ja.DataFolder().string()));
    for (int i = 0; i < 5; ++i) {
        // Each app draws from its own generator. With equal seeds the two sequences match step by
        // step, whatever the language.
        EXPECT_EQ(ja.GetServices().GetRandom().Range(0, 1000), en.GetServices().GetRandom().Range(0, 1000));
    }
}

TEST(Device, ReloadRebuildsTheSceneAfterTheFrame) {
    int builds = 0;
    Harness app([&](Scene& scene) {
        ++builds;
        // The build number in the name tells the old scene's node from the new one's.
        scene.Root().AddChild("Screen" + std::to_string(builds));
    });
    // This just asks for the reload. The frame that follows carries it out, leaving two builds in
    // total.
    app.GetServices().GetDevice().ReloadScene();
    app.Frames(1);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(app.TryFind("Screen1"), nullptr);
    EXPECT_NE(app.TryFind("Screen2"), nullptr);
}

TEST(MainQueue, WorkFromOtherThreadsRunsOnTheFrameInArrivalOrder) {
    Harness app(Empty);
    std::vector<int> order;
    std::thread worker([&] {
        // The work captures the number by value, because the loop variable is gone by the time it
        // runs.
        for (int i = 0; i < 3; ++i)
            app.GetServices().GetMainQueue().Post([&order, i] { order.push_back(i); });
    });
    // After the join all three posts are in the queue, and the worker cannot touch anything the
    // checks below read.
    worker.join();
    EXPECT_TRUE(order.empty());
    app.Frames(1);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// A field of each app: the number of the build that made its scene.
base::AppField<int> buildNumber;

// The app's own loop has no harness around it: each runtime runs its frames (posted work included) in its own
// scene's app, puts back the app that was current, and a reload builds its scene in a new app.
TEST(Runtime, EachRunsItsFramesInItsOwnApp) {
    int builds = 0;
    // Runs with the new scene's app current, so the number lands in that app's own field. The
    // counter is shared by both harnesses.
    const auto build = [&](Scene&) { buildNumber = ++builds; };
    // Built in this order, so the first app holds 1 and the second 2.
    Harness one(build), two(build);
    std::vector<int> seen;
    // Reads the field when the work runs, not when it is posted, and so records which app is
    // current during the frame.
    const auto note = [&seen] { seen.push_back(buildNumber); };
    // Without this the app of one harness might still be current, and a Step that failed to switch
    // could give the right number by chance.
    base::AppContext::MakeCurrent(base::AppContext::Default());  // neither app is current

    one.GetServices().GetMainQueue().Post(note);
    two.GetServices().GetMainQueue().Post(note);
    // Stepped in the reverse order of posting. The expected 2, 1 shows that each runtime runs its
    // own queue in its own app.
    two.GetRuntime().Step(0);
    one.GetRuntime().Step(0);
    EXPECT_EQ(seen, (std::vector<int>{2, 1}));
    EXPECT_EQ(&base::AppContext::Current(), &base::AppContext::Default());

    one.GetServices().GetDevice().ReloadScene();
    // The reload happens in this step and makes the third build, so the new app's field holds 3.
    one.GetRuntime().Step(0);
    // Posted once the new scene is in place. Work run in the frame before the reload would still
    // see the old app's 1.
    one.GetServices().GetMainQueue().Post(note);
    one.GetRuntime().Step(0);
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 3}));
    // Reads the field of a given app without making it current. The second app keeps its 2, as the
    // reload concerned just the first.
    EXPECT_EQ(buildNumber.In(two.GetScene().Context()), 2);
    EXPECT_EQ(&base::AppContext::Current(), &base::AppContext::Default());
}

}  // namespace
}  // namespace platform
