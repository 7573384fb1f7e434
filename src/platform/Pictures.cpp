/*
 * Keeps the app's pictures by path and draws them lazily, a whole group at a time. A lookup that
 * finds nothing runs the drawing function of the first group whose prefix fits, which is expected
 * to fill the map, and then looks again. A mirrored picture borrows another's texture, or waits
 * with an owner set until Ready sends it through Settle. Picture objects are updated in place, so
 * pointers handed out by Get stay valid until the Pictures object is destroyed.
 */
#include "platform/Pictures.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "platform/Renderer.h"

namespace platform {

// groupsDrawn_ is matched to PictureGroups() by index, so that list must keep its size and order.
Pictures::Pictures(SDL_Renderer* renderer, Fonts& fonts)
    : renderer_(renderer), fonts_(fonts), groupsDrawn_(PictureGroups().size(), false) {}

// Settle changes this very object through the owner's map, so the reference returned already shows
// the new look.
const Picture& Picture::Ready() const {
    if (owner) owner->Settle(*this);
    return *this;
}

bool Pictures::GroupDrawn(std::string_view path) const {
    const std::vector<PictureGroup>& groups = PictureGroups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        for (std::string_view prefix : groups[i].prefixes) {
            // substr stops at the end of a short path: "Piece/King" against "Piece/Kanji/"
            // compares ten characters with twelve and simply differs.
            if (path.substr(0, prefix.size()) == prefix) return groupsDrawn_[i];
        }
    }
    return true;  // no group draws it: there is nothing to wait for
}

bool Pictures::DrawGroupOf(std::string_view path) const {
    const std::vector<PictureGroup>& groups = PictureGroups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        for (std::string_view prefix : groups[i].prefixes) {
            if (path.substr(0, prefix.size()) != prefix) continue;
            if (groupsDrawn_[i]) return false;
            // Set before drawing, so a Get or Has on the same group from inside draw returns
            // instead of starting the drawing again.
            groupsDrawn_[i] = true;
            // Drawing adds pictures: a group's drawing is the only change a const Pictures sees.
            groups[i].draw(const_cast<Pictures&>(*this), fonts_);
            return true;
        }
    }
    return false;
}

void Pictures::DrawEveryGroup() const {
    const std::vector<PictureGroup>& groups = PictureGroups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groupsDrawn_[i]) continue;
        groupsDrawn_[i] = true;
        groups[i].draw(const_cast<Pictures&>(*this), fonts_);
    }
}

Pictures::~Pictures() {
    for (auto& [path, picture] : pictures_) {
        // Borrowed textures are skipped, or they would be freed twice. The SDL renderer must still
        // exist here, because destroying it frees its textures.
        if (!picture->sharesTexture) DestroyTexture(picture->texture);
    }
}

const Picture* Pictures::Get(std::string_view path) const {
    if (auto it = pictures_.find(path); it != pictures_.end()) return it->second.get();
    if (DrawGroupOf(path)) {
        if (auto it = pictures_.find(path); it != pictures_.end()) return it->second.get();
    }
    if (!reportedMissing_.contains(path)) {
        reportedMissing_.emplace(std::string(path), true);
        spdlog::warn("no picture at '{}'", path);
    }
    return nullptr;
}

bool Pictures::Has(std::string_view path) const {
    if (pictures_.find(path) != pictures_.end()) return true;
    // May draw a group like Get, but logs nothing when the path is missing.
    return DrawGroupOf(path) && pictures_.find(path) != pictures_.end();
}

std::vector<std::string> Pictures::Paths() const {
    DrawEveryGroup();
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
    // A null surface still registers the path, with no texture and size 0.
    picture.pixelWidth = surface ? surface->w : 0;
    picture.pixelHeight = surface ? surface->h : 0;
    picture.density = density;
    picture.border = border;
    return picture;
}

void Pictures::Mirror(const std::string& path, std::string_view source) {
    // Mirroring onto itself would destroy the texture and then keep the dead pointer.
    if (path == source) return;
    auto from = pictures_.find(source);
    if (from == pictures_.end() && !GroupDrawn(source)) {
        // Drawn when first needed: until then the picture keeps its size (holders lay out with it) and
        // waits. Its old texture, if its own, goes now: it is never shown again.
        auto& slot = pictures_[path];
        if (!slot) slot = std::make_unique<Picture>();
        if (!slot->sharesTexture) DestroyTexture(slot->texture);
        slot->texture = nullptr;
        slot->sharesTexture = true;
        slot->path = path;
        slot->owner = this;
        slot->waitsFor = std::string(source);
        return;
    }
    if (from == pictures_.end()) return;
    auto& slot = pictures_[path];
    if (!slot) slot = std::make_unique<Picture>();
    // Must come before the copy below, which overwrites the only pointer to the old texture.
    if (!slot->sharesTexture) DestroyTexture(slot->texture);
    *slot = *from->second;
    // The copy brought the source's path along; this puts back the picture's own key.
    slot->path = path;
    slot->sharesTexture = true;
    slot->owner = nullptr;
    slot->waitsFor.clear();
}

void Pictures::Settle(const Picture& waiting) const {
    // Copies, because Mirror overwrites both strings in the waiting picture while still using its
    // arguments.
    const std::string path = waiting.path, source = waiting.waitsFor;
    DrawGroupOf(source);
    // Mirroring changes the picture in place; a const Pictures sees it as one more lazily drawn picture.
    auto& self = const_cast<Pictures&>(*this);
    if (pictures_.find(source) != pictures_.end()) {
        self.Mirror(path, source);
    } else if (auto it = pictures_.find(path); it != pictures_.end()) {
        // With no owner, Ready stops coming back here, so the warning is not repeated on every
        // draw.
        it->second->owner = nullptr;  // the group has no such picture: it shows nothing, as before
        it->second->waitsFor.clear();
        spdlog::warn("no picture at '{}' for '{}'", source, path);
    }
}

}  // namespace platform
