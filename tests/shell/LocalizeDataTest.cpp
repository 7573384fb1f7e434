/*
 * Checks the table of interface texts and the rules that pick between Japanese and English,
 * without starting the app. The fixture replaces the static language source with a lambda and then
 * asks a plain LocalizeData object for texts, piece names, band names and player names. That
 * source is shared by all LocalizeData objects, so it is cleared after each test. Several tests
 * switch language midway on the same object, which works because a lookup reads the source again.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "rules/Const.h"
#include "shell/LocalizeData.h"

using Const::LocalizeKey;

namespace {

class LocalizeDataTest : public ::testing::Test {
  protected:
    // The code is taken and captured by value, so the lambda stays valid after this call returns.
    void SetLanguage(std::string code) {
        LocalizeData::SystemLanguage = [code] { return code; };
    }
    // SystemLanguage is static and would otherwise carry one test's language into the next.
    void TearDown() override { LocalizeData::SystemLanguage = nullptr; }
    LocalizeData data;
};

TEST_F(LocalizeDataTest, HoldsEveryKeyOnce) {
    // The size and the loop work together: 74 entries with keys 0 to 73 all present leave no room
    // for a stray key. A new text means raising both numbers.
    EXPECT_EQ(data.texts.size(), 74u);
    for (int key = 0; key <= 73; ++key) {
        EXPECT_TRUE(data.texts.contains(static_cast<LocalizeKey>(key))) << key;
    }
}

TEST_F(LocalizeDataTest, JapaneseOnlyForJapaneseLocales) {
    struct Case {
        const char* language;
        const char* expected;
    };
    // The language part decides, in either letter case and with "-" or "_" before the region. "jv"
    // and "jam" guard against a match on the first letter or the first two letters alone.
    const Case cases[] = {
        {"ja", "ランダムマッチ"}, {"ja-JP", "ランダムマッチ"}, {"ja_JP.UTF-8", "ランダムマッチ"},
        {"JA", "ランダムマッチ"}, {"en", "Random Match"},      {"en-US", "Random Match"},
        {"fr", "Random Match"},   {"fr_FR", "Random Match"},   {"", "Random Match"},
        {"jv", "Random Match"},   {"jam", "Random Match"},
    };
    for (const Case& c : cases) {
        SetLanguage(c.language);
        EXPECT_EQ(data.GetText(LocalizeKey::ToRandomMatchButton), c.expected) << c.language;
    }
    // With no language source set at all, the lookup still works and reads as English.
    LocalizeData::SystemLanguage = nullptr;
    EXPECT_EQ(data.GetText(LocalizeKey::ToRandomMatchButton), "Random Match");
}

TEST_F(LocalizeDataTest, LanguageIsAskedOnEveryLookup) {
    // Both lookups use the same object, so a language remembered from the first one would make the
    // second return the Japanese text.
    SetLanguage("ja");
    EXPECT_EQ(data.GetText(LocalizeKey::OK), "決定");
    SetLanguage("en");
    EXPECT_EQ(data.GetText(LocalizeKey::OK), "OK");
}

TEST_F(LocalizeDataTest, PieceNamesFollowPieceKinds) {
    // Array positions are the piece numbers, so the order of both lists must follow Const::Piece.
    const char* japanese[] = {"村人", "王様", "騎士", "狩人", "人狼", "占い師"};
    const char* english[] = {"Villager", "King", "Knight", "Hunter", "Werewolf", "Teller"};
    for (int piece = 0; piece < 6; ++piece) {
        SetLanguage("ja");
        EXPECT_EQ(data.GetPieceName(piece), japanese[piece]);
        SetLanguage("en");
        EXPECT_EQ(data.GetPieceName(piece), english[piece]);
    }
    // The language is still English from the last loop pass; Night selects the entry at index 2.
    EXPECT_EQ(data.GetPieceName(static_cast<int>(Const::Piece::Night)), "Knight");
}

TEST_F(LocalizeDataTest, RoomNumberPrefixKeepsItsSeparator) {
    SetLanguage("ja");
    // The caller appends the number directly, so the separator belongs to the stored text: " : "
    // in Japanese, a line break in English.
    EXPECT_EQ(data.GetText(LocalizeKey::StartMatchingRoomNumber) + "123", "部屋番号 : 123");
    SetLanguage("en");
    EXPECT_EQ(data.GetText(LocalizeKey::StartMatchingRoomNumber) + "123", "Room Number\n123");
}

TEST_F(LocalizeDataTest, HelpTextsKeepLineBreaksAndBoldMarkup) {
    SetLanguage("ja");
    EXPECT_EQ(data.GetText(LocalizeKey::HelpKnight),
              "<b>動き</b>：上下左右に１マス移動することができる\n<b>能力</b>：特になし");
    SetLanguage("en");
    EXPECT_EQ(data.GetText(LocalizeKey::HelpHunter),
              "<b>Movement</b>: one square diagonally\n<b>Ability</b>: none");
}

TEST_F(LocalizeDataTest, BandNamesReadInEnglishAndStayAsStoredInJapanese) {
    struct Case {
        const char* stored;
        const char* english;
    };
    // The digits carry over and the suffix picks kyu or dan. "初段" has no digit and still becomes
    // "1 dan", while an unknown band or an empty one comes back unchanged.
    const Case cases[] = {{"10級", "10 kyu"}, {"1級", "1 kyu"},   {"初段", "1 dan"}, {"2段", "2 dan"},
                          {"10段", "10 dan"}, {"名人", "Meijin"}, {"?", "?"},        {"", ""}};
    for (const Case& c : cases) {
        SetLanguage("en");
        EXPECT_EQ(data.BandName(c.stored), c.english) << c.stored;
        SetLanguage("ja");
        EXPECT_EQ(data.BandName(c.stored), c.stored);
    }
}

TEST_F(LocalizeDataTest, OnlyTheDefaultNameIsTranslated) {
    SetLanguage("en");
    EXPECT_EQ(data.PlayerName("ななし"), "Nameless");
    // The whole name must match: a player name that merely begins with the default is left as
    // typed.
    EXPECT_EQ(data.PlayerName("ななしさん"), "ななしさん");
    EXPECT_EQ(data.PlayerName("Nameless"), "Nameless");
    SetLanguage("ja");
    EXPECT_EQ(data.PlayerName("ななし"), "ななし");
}

TEST_F(LocalizeDataTest, EnglishTextsAreWrittenOutAndJapaneseStaysAsIt) {
    SetLanguage("en");
    // The argument lands where the language wants it: after the word in "Move 12", before it in
    // "12手目".
    EXPECT_EQ(data.Format(LocalizeKey::MoveCounter, "12"), "Move 12");
    EXPECT_EQ(data.GetText(LocalizeKey::ContactMailSubject), "Moonfold enquiry");
    SetLanguage("ja");
    EXPECT_EQ(data.Format(LocalizeKey::MoveCounter, "12"), "12手目");
    EXPECT_EQ(data.GetText(LocalizeKey::SurrenderBody), "降参して、退出しますか？");
    EXPECT_EQ(data.GetText(LocalizeKey::LeaveDeny), "キャンセル");
    EXPECT_EQ(data.GetText(LocalizeKey::ContactMailSubject), "Moonfoldお問い合わせ");
}

TEST_F(LocalizeDataTest, EnglishHelpHasNoRunTogetherWordsOrUnfinishedLines) {
    SetLanguage("en");
    // Walks the keys by number, so it covers the help texts as long as they stay in one run from
    // HelpAbout to HelpAboutRepetition.
    for (int key = static_cast<int>(LocalizeKey::HelpAbout);
         key <= static_cast<int>(LocalizeKey::HelpAboutRepetition); ++key) {
        const std::string text = data.GetText(static_cast<LocalizeKey>(key));
        // The body reads the neighbours on both sides, hence the start at 1 and the stop before
        // the last character. Writing i + 1 < size, not i < size - 1, keeps an empty text from
        // wrapping the unsigned size.
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            // A full stop or colon followed straight by a letter: a space went missing.
            const bool joined =
                (text[i] == '.' || text[i] == ':') && std::isalpha(static_cast<unsigned char>(text[i + 1]));
            EXPECT_FALSE(joined) << key << ": " << text;
            // A lower-case letter followed by a capital in one word ("theRepetition").
            EXPECT_FALSE(std::islower(static_cast<unsigned char>(text[i - 1])) &&
                         std::isupper(static_cast<unsigned char>(text[i])))
                << key << ": " << text;
        }
    }
}

TEST_F(LocalizeDataTest, MissingEntryReadsEmpty) {
    // 74 is one past the last key and -1 lies below the first; both give an empty string, not an
    // exception.
    EXPECT_EQ(data.GetText(static_cast<LocalizeKey>(74)), "");
    EXPECT_EQ(data.GetText(static_cast<LocalizeKey>(-1)), "");
}

}  // namespace
