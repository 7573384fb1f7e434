/*
 * Checks the text form of a piece layout and its storage. Format writes a "slot,piece" line per
 * entry, Parse reads such text back strictly, and both give slot order whatever order they
 * receive. Save and Load carry that text through the store, while IsComplete separately tells a
 * full layout from a partial one.
 */
#include <gmock/gmock.h>

#include "SavedDataFixture.h"
#include "records/data/PieceLayout.h"

namespace {

using Const::Piece;
using Entry = PieceLayout::Entry;

// Villager, King, Night front; Hunter, Wolf, Teller back.
const std::vector<Entry> FullLayout = {{0, Piece::Villager}, {1, Piece::King}, {2, Piece::Night},
                                       {3, Piece::Hunter},   {4, Piece::Wolf}, {5, Piece::Teller}};

TEST(PieceLayout, FormatsOneLinePerSlotInSlotOrderWithoutATrailingLineFeed) {
    EXPECT_EQ(PieceLayout::Format(FullLayout), "0,0\n1,1\n2,2\n3,3\n4,4\n5,5");
    EXPECT_EQ(PieceLayout::Format(std::vector<Entry>{{1, Piece::Wolf}}), "1,4");
    EXPECT_EQ(PieceLayout::Format(std::vector<Entry>{{5, Piece::King}, {0, Piece::Teller}}), "0,5\n5,1");
    EXPECT_EQ(PieceLayout::Format({}), "");
}

TEST(PieceLayout, ParsesWhatItFormats) {
    // In FullLayout the slot and piece numbers are equal, so it cannot show the two columns being
    // exchanged. Here they differ in every slot.
    const std::vector<Entry> swapped = {{0, Piece::Wolf},     {1, Piece::Teller}, {2, Piece::King},
                                        {3, Piece::Villager}, {4, Piece::Night},  {5, Piece::Hunter}};
    for (const auto& layout :
         {FullLayout, swapped, std::vector<Entry>{{2, Piece::Night}}, std::vector<Entry>{}}) {
        auto parsed = PieceLayout::Parse(PieceLayout::Format(layout));
        ASSERT_TRUE(parsed) << parsed.Error();
        EXPECT_EQ(parsed.Value(), layout);
    }
    auto unordered = PieceLayout::Parse("4,1\n0,3");
    ASSERT_TRUE(unordered) << unordered.Error();
    EXPECT_THAT(unordered.Value(), testing::ElementsAre(Entry{0, Piece::Hunter}, Entry{4, Piece::King}));
}

// Covers stray line feeds and spaces, signs, numbers outside 0 to 5, a slot used twice, and one
// piece in two slots ("0,1\n1,1"). A single bad line refuses the whole text.
TEST(PieceLayout, RejectsTextTheFormatDoesNotAllow) {
    for (const char* bad :
         {"\n", "0,1\n", "0;1", "0,1,2", " 0,1", "0, 1", "-1,2", "0,6", "6,0", "10,1", "0,+1", "0,1\r\n1,2",
          "0,1\n\n1,2", "0,1\n0,2", "0,1\n1,1", "0,0\n1,1\n2,2\n3,3\n4,4\n5,5\n0,0", "a,b"}) {
        // PrintToString escapes line feeds and carriage returns, so a failing case can be
        // recognised in the message.
        EXPECT_FALSE(PieceLayout::Parse(bad)) << testing::PrintToString(std::string(bad));
    }
}

TEST(PieceLayout, IsCompleteOnlyWithAllSixKinds) {
    EXPECT_TRUE(PieceLayout::IsComplete(FullLayout));
    std::vector<Entry> five(FullLayout.begin(), FullLayout.end() - 1);
    EXPECT_FALSE(PieceLayout::IsComplete(five));
    EXPECT_FALSE(PieceLayout::IsComplete({}));
}

using PieceLayoutStore = SavedData;

TEST_F(PieceLayoutStore, SavesUnderThePieceLayoutKeyAndLoadsBack) {
    // Loading with no key gives an empty layout and must not create the key.
    EXPECT_TRUE(PieceLayout::Load().empty());
    EXPECT_FALSE(Store().HasKey("Develop-PieceLayout"));
    PieceLayout::Save(FullLayout);
    EXPECT_EQ(Store().GetString("Develop-PieceLayout"), "0,0\n1,1\n2,2\n3,3\n4,4\n5,5");
    EXPECT_EQ(PieceLayout::Load(), FullLayout);
}

}  // namespace
