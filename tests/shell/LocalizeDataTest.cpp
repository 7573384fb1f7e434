#include <gtest/gtest.h>

#include <string>

#include "rules/Const.h"
#include "shell/LocalizeData.h"

using Const::LocalizeKey;

namespace {

class LocalizeDataTest : public ::testing::Test {
  protected:
    void SetLanguage(std::string code) {
        LocalizeData::SystemLanguage = [code] { return code; };
    }
    void TearDown() override { LocalizeData::SystemLanguage = nullptr; }
    LocalizeData data;
};

TEST_F(LocalizeDataTest, HoldsEveryKeyOnce) {
    EXPECT_EQ(data.texts.size(), 46u);
    for (int key = 0; key <= 45; ++key) {
        EXPECT_TRUE(data.texts.contains(static_cast<LocalizeKey>(key))) << key;
    }
}

TEST_F(LocalizeDataTest, JapaneseOnlyForJapaneseLocales) {
    struct Case {
        const char* language;
        const char* expected;
    };
    const Case cases[] = {
        {"ja", "ランダムマッチ"},    {"ja-JP", "ランダムマッチ"}, {"ja_JP.UTF-8", "ランダムマッチ"},
        {"JA", "ランダムマッチ"},    {"en", "Random Match"},     {"en-US", "Random Match"},
        {"fr", "Random Match"},      {"fr_FR", "Random Match"},  {"", "Random Match"},
        {"jv", "Random Match"},      {"jam", "Random Match"},
    };
    for (const Case& c : cases) {
        SetLanguage(c.language);
        EXPECT_EQ(data.GetText(LocalizeKey::ToRandomMatchButton), c.expected) << c.language;
    }
    LocalizeData::SystemLanguage = nullptr;
    EXPECT_EQ(data.GetText(LocalizeKey::ToRandomMatchButton), "Random Match");
}

TEST_F(LocalizeDataTest, LanguageIsAskedOnEveryLookup) {
    SetLanguage("ja");
    EXPECT_EQ(data.GetText(LocalizeKey::OK), "決定");
    SetLanguage("en");
    EXPECT_EQ(data.GetText(LocalizeKey::OK), "OK");
}

TEST_F(LocalizeDataTest, PieceNamesFollowPieceKinds) {
    const char* japanese[] = {"村人", "王様", "騎士", "狩人", "人狼", "占い師"};
    const char* english[] = {"Villager", "King", "Knight", "Hunter", "Werewolf", "Teller"};
    for (int piece = 0; piece < 6; ++piece) {
        SetLanguage("ja");
        EXPECT_EQ(data.GetPieceName(piece), japanese[piece]);
        SetLanguage("en");
        EXPECT_EQ(data.GetPieceName(piece), english[piece]);
    }
    EXPECT_EQ(data.GetPieceName(static_cast<int>(Const::Piece::Night)), "Knight");
}

TEST_F(LocalizeDataTest, RoomNumberPrefixKeepsItsSeparator) {
    SetLanguage("ja");
    EXPECT_EQ(data.GetText(LocalizeKey::StartMatchingRoomNumber) + "123", "部屋番号 : 123");
    SetLanguage("en");
    EXPECT_EQ(data.GetText(LocalizeKey::StartMatchingRoomNumber) + "123", "Room Number\n123");
}

TEST_F(LocalizeDataTest, HelpTextsKeepLineBreaksAndBoldMarkup) {
    SetLanguage("ja");
    EXPECT_EQ(data.GetText(LocalizeKey::HelpKnight), "<b>動き</b>：上下左右に１マス移動することができる\n<b>能力</b>：特になし");
    SetLanguage("en");
    EXPECT_EQ(data.GetText(LocalizeKey::HelpHunter),
              "<b>Movement</b>: Can move one square diagonally\n<b>Ability</b>: none.");
}

TEST_F(LocalizeDataTest, MissingEntryReadsEmpty) {
    EXPECT_EQ(data.GetText(static_cast<LocalizeKey>(46)), "");
    EXPECT_EQ(data.GetText(static_cast<LocalizeKey>(-1)), "");
}

}  // namespace
