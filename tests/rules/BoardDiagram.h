#pragma once

// Boards written as text diagrams for the rules tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rules/GameBoard.h"

namespace test {

using Side = Cell::PIECE_TYPE;

inline int32_t KindOf(char letter) {
    switch (letter) {
        case 'V':
            return 0;
        case 'K':
            return 1;
        case 'N':
            return 2;
        case 'H':
            return 3;
        case 'W':
            return 4;
        case 'T':
            return 5;
        default:
            return -1;
    }
}

// A board from a diagram of 15 cells, row 0 first: V K N H W T for side MINE, lower case for side
// OPPONENT, "." for empty; "W*" is a revealed Wolf. The pieces are put as a starting layout (turn 0).
inline std::unique_ptr<GameBoard> Board(std::string_view diagram, Side myType = Side::MINE,
                                        GameBoard::BoardType type = GameBoard::BoardType::RECORD,
                                        IBoardEffects* effects = nullptr) {
    auto board = std::make_unique<GameBoard>(myType, type, effects);
    int32_t cell = 0;
    for (size_t i = 0; i < diagram.size(); ++i) {
        char c = diagram[i];
        if (c == ' ' || c == '\n') continue;
        if (c == '*') {
            board->GetPieceByCellsIndex(cell - 1)->isShowing = true;
            continue;
        }
        if (c != '.') {
            bool mine = c >= 'A' && c <= 'Z';
            int32_t kind = KindOf(mine ? c : static_cast<char>(c - 'a' + 'A'));
            if (kind < 0) ADD_FAILURE() << "unknown piece letter " << c;
            board->PutNewPiece(cell, kind, mine ? Side::MINE : Side::OPPONENT);
        }
        ++cell;
    }
    EXPECT_EQ(cell, 15) << "a diagram has 15 cells";
    return board;
}

// A diagram with its blanks removed and a line break after every row, for readable comparisons.
inline std::string Rows(std::string_view diagram) {
    std::string squashed;
    for (char c : diagram) {
        if (c == ' ' || c == '\n') continue;
        squashed += c;
        if (squashed.size() % 4 == 3) squashed += '\n';
    }
    return squashed;
}

// The legal targets of the piece on `cell` as a diagram: "x" a target, "o" the piece, "." any other cell.
inline std::string Targets(const GameBoard& board, int32_t cell) {
    std::string diagram(15, '.');
    diagram[static_cast<size_t>(cell)] = 'o';
    for (int32_t target : board.GetLegalSteps(cell)) diagram[static_cast<size_t>(target)] = 'x';
    return Rows(diagram);
}

// Records every outward effect and board event in order, as short lines.
class Recorder : public IBoardEffects {
  public:
    void PlaySound(Const::SE sound) override {
        events.push_back("sound " + std::to_string(static_cast<int>(sound)));
    }
    void SpawnMoveEffect(int32_t cell) override { events.push_back("move effect " + std::to_string(cell)); }
    void SpawnHitEffect(int32_t cell) override { events.push_back("hit effect " + std::to_string(cell)); }
    void TellerAttacked() override { events.push_back("TellerAttacked"); }
    void ShowWereWolfFound() override { events.push_back("ShowWereWolfFound"); }
    void DisableHighlightLastMove() override { events.push_back("DisableHighlightLastMove"); }
    void ColorLastPutPiece() override { events.push_back("ColorLastPutPiece"); }

    // Also records the board's three callbacks.
    void Listen(GameBoard& board) {
        board.OnTakeKing +=
            [this](bool mine) { events.push_back(std::string("OnTakeKing ") + (mine ? "true" : "false")); };
        board.OnTakePiece += [this](bool other) {
            events.push_back(std::string("OnTakePiece ") + (other ? "true" : "false"));
        };
        board.OnRepetition += [this] { events.push_back("OnRepetition"); };
    }

    std::vector<std::string> events;
};

inline std::vector<std::string> HandNames(const std::vector<std::unique_ptr<Piece>>& hand) {
    std::vector<std::string> names;
    for (const auto& piece : hand) names.push_back(piece->name);
    return names;
}

}  // namespace test
