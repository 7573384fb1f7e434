/*
 * Checks which picture a replay cell shows and which way up it stands on the screen. A case
 * supplies the turn of the board, the cell and three flags; the test builds a small scene around
 * one view, passes the cell and flags to UpdateView, runs a frame and reads the image back. The
 * view needs its image and pictures set before UpdateView, so the scene callback wires them first.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "Harness.h"
#include "platform/Node.h"
#include "platform/Scene.h"
#include "platform/Services.h"
#include "records/RecordCellView.h"
#include "rules/Const.h"

namespace {

using Side = Cell::PIECE_TYPE;

struct CellCase {
    const char* what;
    float boardTurn;  // 180 for a second-hand player's game
    Cell cell;
    // Passed to UpdateView in this order. The cases expect showing to win over visible: an
    // opponent's Wolf with visible false and showing true gets the revealed picture, not the back.
    bool visible, mine, showing;
    const char* picture;  // "" for a hidden picture
    float screenRotation;
};

Cell Piece(Const::Piece kind, Side side) {
    Cell cell(side);
    cell.id = static_cast<int32_t>(kind);
    return cell;
}

class RecordCellViewTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(RecordCellViewTest, DrawsTheKindTheBackOrTheRevealedWolfAndTurnsOnlyTheOpponentsShownPieces) {
    const CellCase& c = GetParam();
    RecordCellView* view = nullptr;
    platform::Harness run([&](platform::Scene& scene) {
        scene.Build([&] {
            platform::Node& board = scene.Root().AddChild("Board").SetRotation(c.boardTurn);
            // The cell turns by the same angle as its board, so a turned board gives 180 + 180 =
            // 360, upright again, and what ScreenRotation still reports is the view's own turn.
            platform::Node& cell = board.AddChild("Cell").SetRotation(c.boardTurn);
            view = &cell.AddComponent<RecordCellView>();
            view->pieceImage = &cell.AddChild("Piece").AddComponent<platform::Image>();
            platform::Pictures& pictures = scene.GetServices().GetPictures();
            // The order must follow the values of Const::Piece, because Piece() stores that value
            // as the cell's id and the expected picture is named after the kind.
            const char* kinds[] = {"Villager", "King", "Night", "Hunter", "Wolf", "Teller"};
            for (size_t k = 0; k < 6; ++k) view->sprites[k] = pictures.Get(std::string("Piece/") + kinds[k]);
            view->wolfShowing = pictures.Get("Piece/WolfShowing");
            view->defaultSprite = pictures.Get("Piece/Back");
        });
    });
    view->UpdateView(c.cell, c.visible, c.mine, c.showing);
    run.Frames(1);

    // An empty cell has no picture to compare, so a disabled image is the whole expectation.
    if (std::string(c.picture).empty()) {
        EXPECT_FALSE(view->pieceImage->IsEnabled());
        return;
    }
    ASSERT_TRUE(view->pieceImage->IsEnabled());
    ASSERT_NE(view->pieceImage->GetPicture(), nullptr);
    EXPECT_EQ(view->pieceImage->GetPicture()->path, c.picture);
    EXPECT_FLOAT_EQ(view->ScreenRotation(), c.screenRotation);
}

// Side and mine vary separately. On a turned board the player's own King has side OPPONENT and
// stays upright, while the opponent's shown Night has side MINE and is turned, so the turn has to
// follow mine. The back of a hidden piece is not turned.
INSTANTIATE_TEST_SUITE_P(
    Cells, RecordCellViewTest,
    ::testing::Values(
        CellCase{"own piece", 0, Piece(Const::Piece::King, Side::MINE), true, true, false, "Piece/King", 0},
        CellCase{"own piece, turned board", 180, Piece(Const::Piece::King, Side::OPPONENT), true, true, false,
                 "Piece/King", 0},
        CellCase{"hidden opponent", 0, Piece(Const::Piece::Night, Side::OPPONENT), false, false, false,
                 "Piece/Back", 0},
        CellCase{"opponent shown by the toggle", 0, Piece(Const::Piece::Night, Side::OPPONENT), true, false,
                 false, "Piece/Night", 180},
        CellCase{"opponent shown, turned board", 180, Piece(Const::Piece::Night, Side::MINE), true, false,
                 false, "Piece/Night", 180},
        CellCase{"opponent's revealed Wolf, toggle off", 0, Piece(Const::Piece::Wolf, Side::OPPONENT), false,
                 false, true, "Piece/WolfShowing", 180},
        CellCase{"own revealed Wolf", 180, Piece(Const::Piece::Wolf, Side::OPPONENT), true, true, true,
                 "Piece/WolfShowing", 0},
        CellCase{"own hidden Wolf", 0, Piece(Const::Piece::Wolf, Side::MINE), true, true, false, "Piece/Wolf",
                 0},
        CellCase{"empty cell", 0, Cell(), true, true, false, "", 0}),
    [](const ::testing::TestParamInfo<CellCase>& testCase) {
        std::string name;
        // GoogleTest does not accept spaces or punctuation in a parameter name, so "own piece,
        // turned board" becomes "ownpieceturnedboard". Two texts that differ only in such
        // characters would collide.
        for (const char* p = testCase.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

}  // namespace
