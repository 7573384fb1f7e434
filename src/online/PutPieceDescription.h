#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A heading and explanation the layout screen can show: one per piece kind, and one about the game (id -1).
struct PutPieceDescription {
    PutPieceDescription(int32_t id_, std::string title_, std::string description_)
        : id(id_), title(std::move(title_)), description(std::move(description_)) {}

    int32_t id;
    std::string title;
    std::string description;

    // The six entries, in the order the screen lists them.
    static std::vector<PutPieceDescription> All();
};
