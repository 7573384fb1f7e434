#pragma once

#include <functional>

#include "rules/Cell.h"

class GameBoard;
class Random;

// A computer-move strategy. The base ends the computer's turn.
class CPU {
  public:
    virtual ~CPU() = default;

    // Ends the turn: turnCount + 1, then `action` if given.
    virtual void Execute(GameBoard& board, const std::function<void()>& action);
};

// Plays side OPPONENT: one step or drop chosen uniformly among its legal ones from the board's seeded
// source, then ends the turn. With no legal step or drop it only ends the turn.
class TempCPU : public CPU {
  public:
    void Execute(GameBoard& board, const std::function<void()>& action) override;
};

// Plays one step or drop of `side` chosen uniformly among its legal ones; false (and nothing changes)
// when there is none.
bool PlayRandomAction(GameBoard& board, Cell::PIECE_TYPE side, Random& random);
