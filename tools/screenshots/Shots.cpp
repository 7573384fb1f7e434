#include "Shots.h"

#include <stdexcept>

namespace screenshots {

namespace {

struct Registry {
    std::vector<void (*)()> pending;  // registration blocks not yet run
    std::vector<Shot> shots;
};

Registry& TheRegistry() {
    static Registry registry;  // made on first use, so static registrars may run in any order
    return registry;
}

}  // namespace

namespace {
std::string& EveryPlayersName() {
    static std::string name;
    return name;
}
}  // namespace

std::string Named(std::string usual) {
    return EveryPlayersName().empty() ? usual : EveryPlayersName();
}

void NameEveryPlayer(std::string name) {
    EveryPlayersName() = std::move(name);
}

detail::Registrar::Registrar(void (*add)()) {
    TheRegistry().pending.push_back(add);
}

void Add(Shot shot) {
    Registry& registry = TheRegistry();
    if (shot.name.empty()) throw std::invalid_argument("a screenshot needs a name");
    if (!shot.scene) throw std::invalid_argument("the screenshot '" + shot.name + "' has no scene");
    for (const Shot& existing : registry.shots) {
        if (existing.name == shot.name)
            throw std::invalid_argument("two screenshots are named '" + shot.name + "'");
    }
    registry.shots.push_back(std::move(shot));
}

const std::vector<Shot>& All() {
    Registry& registry = TheRegistry();
    // The blocks run in main, not during static initialisation, so a block that throws is reported.
    while (!registry.pending.empty()) {
        auto add = registry.pending.front();
        registry.pending.erase(registry.pending.begin());
        add();
    }
    return registry.shots;
}

}  // namespace screenshots
