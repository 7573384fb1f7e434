/*
 * Plays whole games of the rules engine against itself from a seed, logging each move and adding
 * up statistics. One random generator draws both layouts and then the moves, so the same seed and
 * options give the same game. Each turn lists the legal moves, takes the King if it can, otherwise
 * picks at random among moves that don't expose its own King, then applies the choice. The
 * caller's totals are added to, never reset, which lets a run of games share them.
 */
#include "bench/SelfPlay.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/PlayerStats.h"
#include "rules/Random.h"

namespace SelfPlay {
namespace {

using Side = Cell::PIECE_TYPE;
using rules::Move;
using rules::Position;

const char* SideName(Side side) {
    return side == Side::MINE ? "MINE" : "OPPONENT";
}

const char* KindName(int32_t kind) {
    static constexpr const char* names[] = {"Villager", "King", "Night", "Hunter", "Wolf", "Teller"};
    return kind >= 0 && kind < 6 ? names[kind] : "None";
}

// The six kinds in a random order: slot p of the layout holds kinds[p].
std::array<int32_t, 6> DrawLayout(Random& random) {
    // Shuffles from the last slot down: slot i swaps with one of slots 0 to i, itself included, so
    // a slot once filled is not touched again.
    std::array<int32_t, 6> kinds = {0, 1, 2, 3, 4, 5};
    for (int32_t i = 5; i > 0; --i)
        std::swap(kinds[static_cast<size_t>(i)], kinds[static_cast<size_t>(random.Below(i + 1))]);
    return kinds;
}

// Whether `side` still has its King after `move`, out of reach of every enemy step. The look-ahead
// records into `scratch`, which it leaves empty: only the King's safety counts, not repetition.
bool KeepsKingSafe(const Position& position, Side side, const Move& move, rules::History& scratch) {
    // Tries the move on a copy, so the caller's position stays as it was.
    Position after = position;
    rules::Apply(after, scratch, move);
    scratch.Clear();
    const rules::Square king = rules::SquareOf(rules::king, side);
    int32_t kingCell = -1;
    for (int32_t cell = 0; cell < rules::cellCount; ++cell) {
        if (after.squares[static_cast<size_t>(cell)] == king) kingCell = cell;
    }
    // A move that leaves no King on the board counts as unsafe.
    if (kingCell < 0) return false;
    rules::MoveList replies;
    // Only steps are collected for the other side, not drops. A single reply landing on the King's
    // cell makes the move unsafe.
    rules::AppendSteps(after, OtherSide(side), replies);
    return std::none_of(replies.begin(), replies.end(),
                        [&](const Move& reply) { return reply.to == kingCell; });
}

// A uniform choice among the moves that keep the King safe, or among all when none does.
size_t ChooseSafely(const Position& position, const rules::MoveList& moves, Random& random) {
    // Kept between calls so each look-ahead can reuse it, one per thread so that games on
    // different threads don't mix. `moves` must not be empty, as there would be nothing to choose.
    static thread_local rules::History scratch;
    std::vector<size_t> safe;
    for (size_t i = 0; i < moves.size(); ++i) {
        if (KeepsKingSafe(position, position.SideToMove(), moves[i], scratch)) safe.push_back(i);
    }
    if (safe.empty()) return static_cast<size_t>(random.Below(static_cast<int32_t>(moves.size())));
    return safe[static_cast<size_t>(random.Below(static_cast<int32_t>(safe.size())))];
}

}  // namespace

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::KingTakenByMine:
            return "King taken by MINE";
        case Outcome::KingTakenByOpponent:
            return "King taken by OPPONENT";
        case Outcome::Repetition:
            return "Fourth repetition";
        case Outcome::MoveCap:
            return "Move cap";
    }
    // Reached only with a value outside the enum.
    return "?";
}

GameResult PlayGame(uint64_t seed, Totals& totals, const Options& options, const Observer& observer) {
    Random random(seed);
    Position position;
    rules::History history;
    GameResult result;
    result.log = GameLog(true, PlayerStats());

    // The starting layouts, MINE's then OPPONENT's, each in slot order.
    for (Side side : {Side::MINE, Side::OPPONENT}) {
        auto kinds = DrawLayout(random);
        for (int32_t slot = 0; slot < 6; ++slot) {
            // MINE fills cells upwards and OPPONENT downwards: slot 0 goes to cell 9 or 5, slot 5
            // to cell 14 or 0.
            int32_t cell = side == Side::MINE ? 9 + slot : 5 - slot;
            result.log.AddLog(Log::New(kinds[static_cast<size_t>(slot)], cell, side, 120));
            rules::Place(position, cell, kinds[static_cast<size_t>(slot)], side);
        }
    }
    // The starting position counts too, so a game of 30 turns adds 31 positions.
    ++totals.positions;
    if (observer) observer(position, "");

    rules::MoveList moves;
    // A pass uses up a turn as well, so the cap also ends a game in which sides keep passing.
    for (int32_t turn = 0; turn < options.moveCap && !position.Ended(); ++turn) {
        const Side side = position.SideToMove();
        rules::LegalMoves(position, moves);
        std::string what = std::to_string(turn + 1) + ". " + SideName(side) + " ";
        // The clock is not played: each entry carries the full main time.
        const float time = 120.0f;

        if (moves.empty()) {
            // A side with no step and no drop lets the other side move.
            ++totals.passes;
            // Nothing is added to the log for a pass; only the totals and the observer's text show
            // it.
            rules::Pass(position);
            what += "cannot move";
        } else {
            // Taking the King comes before any safety check, since it ends the game.
            auto takesKing = std::find_if(moves.begin(), moves.end(), [&](const Move& move) {
                return !move.IsDrop() && position.KindAt(move.to) == rules::king;
            });
            const Move move =
                takesKing != moves.end() ? *takesKing : moves[ChooseSafely(position, moves, random)];
            // The log entry and the text must be made before Apply, while the moving piece and its
            // target are still in their old cells.
            const Log entry = rules::LogOf(position, move, time);
            result.log.AddLog(entry);
            if (move.IsDrop()) {
                what += std::string("drops ") + KindName(entry.pieceID) + " on " + std::to_string(move.to);
                ++totals.drops;
            } else {
                const bool visible = position.ShownAt(move.to);
                // A Night on cell 8 taking a hidden Wolf on 5 in the third turn reads "3. MINE
                // Night 8x5 (Wolf)"; a step to an empty cell has "-" in place of "x".
                what += std::string(KindName(entry.pieceID)) + " " + std::to_string(move.from) +
                        (position.IsEmpty(move.to) ? "-" : "x") + std::to_string(move.to);
                if (!position.IsEmpty(move.to))
                    what += std::string(" (") + (visible ? "revealed " : "") +
                            KindName(position.KindAt(move.to)) + ")";
                ++totals.moves;
            }
            const rules::Outcome outcome = rules::Apply(position, history, move);
            // Every step that isn't plain counts as a capture, so steps counted as Wolf defences
            // or Teller unmasks are captures too. The three figures overlap and must not be
            // summed.
            if (!outcome.drop && outcome.step != rules::StepKind::Plain) ++totals.captures;
            if (outcome.step == rules::StepKind::WolfDefence) ++totals.wolfDefences;
            if (outcome.step == rules::StepKind::TellerUnmask) ++totals.tellerUnmasks;
        }
        ++totals.positions;
        if (observer) observer(position, what);
    }
    switch (position.ending) {
        case rules::Ending::KingTaken:
            result.outcome =
                position.winner == Side::MINE ? Outcome::KingTakenByMine : Outcome::KingTakenByOpponent;
            break;
        case rules::Ending::Repetition:
            result.outcome = Outcome::Repetition;
            break;
        // With no ending set, the loop can only have stopped at the cap. A game decided on the
        // very last allowed turn still gets its real ending.
        case rules::Ending::None:
            result.outcome = Outcome::MoveCap;
            break;
    }
    // The log is written from MINE's side, so a repetition or a capped game is stored as not won,
    // just like a loss.
    result.log.SetWin(result.outcome == Outcome::KingTakenByMine);
    ++totals.games;
    ++totals.outcomes[static_cast<int>(result.outcome)];
    return result;
}

// Uses consecutive seeds: firstSeed 10 and count 3 play 10, 11 and 12. Any one of them can be
// replayed alone through PlayGame with its own seed and the same options.
Totals PlayGames(uint64_t firstSeed, int32_t count, const Options& options) {
    Totals totals;
    for (int32_t i = 0; i < count; ++i) PlayGame(firstSeed + static_cast<uint64_t>(i), totals, options);
    return totals;
}

std::string Report(const Totals& totals) {
    std::string text = "Games: " + std::to_string(totals.games) + "\n";
    // Listing the outcomes by hand fixes their order and gives each a line even when its count is
    // 0.
    for (Outcome outcome :
         {Outcome::KingTakenByMine, Outcome::KingTakenByOpponent, Outcome::Repetition, Outcome::MoveCap}) {
        text += std::string(OutcomeName(outcome)) + ": " +
                std::to_string(totals.outcomes[static_cast<int>(outcome)]) + "\n";
    }
    text += "Moves: " + std::to_string(totals.moves) + "\n";
    text += "Drops: " + std::to_string(totals.drops) + "\n";
    text += "Passes: " + std::to_string(totals.passes) + "\n";
    text += "Captures: " + std::to_string(totals.captures) + "\n";
    text += "Wolf defences: " + std::to_string(totals.wolfDefences) + "\n";
    text += "Teller unmasks: " + std::to_string(totals.tellerUnmasks) + "\n";
    text += "Positions: " + std::to_string(totals.positions) + "\n";
    return text;
}

}  // namespace SelfPlay
