#include "platform/Pictures.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "platform/Renderer.h"

namespace platform {

void DrawAllPictures(Pictures& pictures, Fonts& fonts);  // PictureArt.cpp

Pictures::Pictures(SDL_Renderer* renderer, Fonts& fonts) : renderer_(renderer) {
    DrawAllPictures(*this, fonts);
}

Pictures::~Pictures() {
    for (auto& [path, picture] : pictures_) {
        if (!picture->sharesTexture) DestroyTexture(picture->texture);
    }
}

const Picture* Pictures::Get(std::string_view path) const {
    if (auto it = pictures_.find(path); it != pictures_.end()) return it->second.get();
    if (!reportedMissing_.contains(path)) {
        reportedMissing_.emplace(std::string(path), true);
        spdlog::warn("no picture at '{}'", path);
    }
    return nullptr;
}

bool Pictures::Has(std::string_view path) const {
    return pictures_.find(path) != pictures_.end();
}

std::vector<std::string> Pictures::Paths() const {
    std::vector<std::string> paths;
    for (const auto& [path, picture] : pictures_) paths.push_back(path);
    return paths;
}

const Picture& Pictures::Add(std::string path, SDL_Surface* surface, float density, Padding border) {
    auto& slot = pictures_[path];
    if (!slot) slot = std::make_unique<Picture>();
    Picture& picture = *slot;
    if (!picture.sharesTexture) DestroyTexture(picture.texture);
    picture.sharesTexture = false;
    picture.path = std::move(path);
    picture.texture = CreateTexture(renderer_, surface);
    picture.pixelWidth = surface ? surface->w : 0;
    picture.pixelHeight = surface ? surface->h : 0;
    picture.density = density;
    picture.border = border;
    return picture;
}

void Pictures::Mirror(const std::string& path, std::string_view source) {
    const auto from = pictures_.find(source);
    if (from == pictures_.end() || from->first == path) return;
    auto& slot = pictures_[path];
    if (!slot) slot = std::make_unique<Picture>();
    if (!slot->sharesTexture) DestroyTexture(slot->texture);
    *slot = *from->second;
    slot->path = path;
    slot->sharesTexture = true;
}

}  // namespace platform
