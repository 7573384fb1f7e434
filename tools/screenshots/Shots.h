#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Harness.h"

namespace screenshots {

// One picture for build/tools/moonfold-screenshots: a scene, brought to the moment worth seeing, saved as
// "<name>.png". Each shot runs in a fresh headless app (its own data folder, seed 1, the tool's language and
// device), so shots never depend on each other.
struct Shot {
    std::string name;              // the file name without ".png": "gallery-controls", "title"
    platform::SceneBuilder scene;  // builds the scene (for the app's screens: the whole app)
    std::function<void(platform::Harness&)> prepare;  // taps, types, advances time; may be empty
};

// A player's name in a shot: `usual`, or the name given with --name, which every player of every shot then
// has (to see a long or unusual name in every place that draws one).
std::string Named(std::string usual);
void NameEveryPlayer(std::string name);

// Adds a shot; call it from a MOONFOLD_SCREENSHOTS block. Names must be unique.
void Add(Shot shot);
// Every registered shot, in the order of registration (files register in no fixed order).
const std::vector<Shot>& All();

namespace detail {
struct Registrar {
    explicit Registrar(void (*add)());
};
}  // namespace detail

}  // namespace screenshots

// Registers shots with the tool. Put the block in a source file that moonfold_add_screenshots() names in the
// library's CMakeLists.txt; the body runs when the tool starts, before any shot is taken:
//
//   MOONFOLD_SCREENSHOTS(TitleShots) {
//       screenshots::Add({"title", app::BuildScene, [](platform::Harness& app) { app.Advance(1); }});
//   }
#define MOONFOLD_SCREENSHOTS(name)                                                         \
    static void name();                                                                    \
    [[maybe_unused]] static const ::screenshots::detail::Registrar name##Registrar{&name}; \
    static void name()
