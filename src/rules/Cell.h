#pragma once

#include <array>
#include <cstdint>

// One board square: the kind and the side of the piece standing on it.
struct Cell {
    // The two fixed sides of the board. MINE moves first, starts on cells 9-14 and moves up; OPPONENT
    // starts on cells 0-5 and moves down.
    enum class PIECE_TYPE : int32_t {
        NONE = -1,
        MINE = 0,
        OPPONENT = 1,
    };

    Cell() = default;
    explicit Cell(PIECE_TYPE type) : currentType(type) {}

    bool IsEmpty() const { return currentType == PIECE_TYPE::NONE; }
    bool operator==(const Cell&) const = default;

    int32_t id = -1;
    PIECE_TYPE currentType = PIECE_TYPE::NONE;
};

// The other side; NONE stays NONE.
constexpr Cell::PIECE_TYPE OtherSide(Cell::PIECE_TYPE side) {
    switch (side) {
        case Cell::PIECE_TYPE::MINE:
            return Cell::PIECE_TYPE::OPPONENT;
        case Cell::PIECE_TYPE::OPPONENT:
            return Cell::PIECE_TYPE::MINE;
        default:
            return Cell::PIECE_TYPE::NONE;
    }
}

// The 15 cells of a board in cell-index order (index = row * 3 + column, row 0 at the top).
using Cells = std::array<Cell, 15>;
