/*
 * Builds computer players by name and lays out the pieces for a new game. ChooseLayout draws an
 * arrangement of the six kinds from a seed, LayoutCell maps a setup slot to a board cell for one
 * side, and StartPosition places two such arrangements through that mapping.
 */
#include "rules/Strategy.h"

#include <chrono>
#include <string>

#include "rules/Players.h"
#include "rules/Random.h"

namespace rules {

double SteadyMilliseconds() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<Strategy> MakeStrategy(std::string_view name) {
    if (name == "random") return std::make_unique<RandomPlayer>();
    if (name == "greedy") return std::make_unique<GreedyPlayer>();
    if (name == "easy") return std::make_unique<EasyPlayer>();
    if (name == "normal") return MakeNormalPlayer();
    if (name == "strong") return MakeStrongPlayer();
    return nullptr;
}

const std::vector<std::string_view>& StrategyNames() {
    // Must be kept in step with MakeStrategy by hand: a name added only here gets null there.
    static const std::vector<std::string_view> names = {"random", "greedy", "easy", "normal", "strong"};
    return names;
}

StartingLayout ChooseLayout(uint64_t seed) {
    Random random(seed ^ 0x6c61796f7574ULL);
    StartingLayout layout{};
    // The King in the back row, the other five shuffled over the remaining slots.
    const int32_t kingSlot = 3 + random.Below(3);
    std::array<int32_t, 5> others = {villager, night, hunter, wolf, teller};
    for (int32_t i = 4; i > 0; --i)
        std::swap(others[static_cast<size_t>(i)], others[static_cast<size_t>(random.Below(i + 1))]);
    size_t next = 0;
    // With kingSlot 4, slots 0-3 take others[0] to others[3] and slot 5 takes others[4], so `next`
    // never indexes past the end.
    for (int32_t slot = 0; slot < 6; ++slot)
        layout[static_cast<size_t>(slot)] = slot == kingSlot ? king : others[next++];
    return layout;
}

int32_t LayoutCell(int32_t slot, Side side) {
    if (slot < 0 || slot >= 6) return -1;
    switch (side) {
        case Side::MINE:
            return slot + 9;
        case Side::OPPONENT:
            // The same layout turned by half a circle: slot 3 is cell 12 for MINE and 14 - 12 = 2
            // here.
            return 5 - slot;
        default:
            return -1;
    }
}

Position StartPosition(const StartingLayout& mine, const StartingLayout& opponent) {
    Position position;
    for (int32_t slot = 0; slot < 6; ++slot) {
        Place(position, LayoutCell(slot, Side::MINE), mine[static_cast<size_t>(slot)], Side::MINE);
        Place(position, LayoutCell(slot, Side::OPPONENT), opponent[static_cast<size_t>(slot)],
              Side::OPPONENT);
    }
    return position;
}

}  // namespace rules
