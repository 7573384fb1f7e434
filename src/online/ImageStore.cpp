/*
 * Keeps downloaded images as files in the device's cache folder and turns them into pictures.
 * Names from callers and URLs pass IsSafeName before they become paths. A request by URL reads the
 * cached file when there is one; otherwise GetFromServer downloads through ApiManager, writes the
 * received bytes with Set and reads that file back, so both routes decode and register a picture
 * the same way.
 */
#include "online/ImageStore.h"

#include <SDL.h>
#include <SDL_image.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "online/ApiManager.h"
#include "platform/Pictures.h"
#include "platform/Services.h"

namespace fs = std::filesystem;

namespace {

// A name that stays directly inside the folder: no separator, no NUL, not "." or "..", not empty, and no
// longer than a file name may be.
bool IsSafeName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    // The explicit length 3 makes the NUL part of the searched set; without it the string would
    // end after the backslash.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::optional<fs::path> PathOf(const std::string& filename) {
    if (!IsSafeName(filename)) {
        spdlog::warn("ImageStore: refused the file name \"{}\": it could leave the cache folder", filename);
        return std::nullopt;
    }
    fs::path folder = ImageStore::Folder();
    // Joining a name to an empty folder would give a path relative to the working directory.
    if (folder.empty()) return std::nullopt;
    return folder / filename;
}

}  // namespace

fs::path ImageStore::Folder() {
    platform::Services* services = platform::Services::Current();
    return services ? services->GetDevice().CacheFolder() : fs::path();
}

// Takes the text after the last slash without parsing the URL: "img/icon.png?v=2" gives
// "icon.png?v=2", and "img/" gives an empty name, hence none.
std::optional<std::string> ImageStore::GetFileNameFromURL(const std::string& url) {
    const size_t slash = url.rfind('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    if (!IsSafeName(name)) return std::nullopt;
    return name;
}

bool ImageStore::Exists(const std::string& filename) {
    auto path = PathOf(filename);
    std::error_code ec;
    // A regular file itself: a link planted in the folder is not followed.
    return path && fs::symlink_status(*path, ec).type() == fs::file_type::regular;
}

bool ImageStore::ExistsByURL(const std::string& url) {
    auto name = GetFileNameFromURL(url);
    return name && Exists(*name);
}

bool ImageStore::Set(const std::string& filename, const std::string& bytes) {
    auto path = PathOf(filename);
    if (!path) return false;
    // Written beside it and renamed over it, so a reader never meets half a file.
    fs::path part = path->parent_path() / ("." + filename + ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            spdlog::warn("ImageStore: could not write {}", part.string());
            std::error_code ec;
            // Only the part file is dropped; a file stored earlier under this name stays as it
            // was.
            fs::remove(part, ec);
            return false;
        }
    }
    std::error_code ec;
    // The block above has closed the stream by now. Both paths lie in one folder, so this replaces
    // the old file without copying between file systems.
    fs::rename(part, *path, ec);
    if (ec) {
        spdlog::warn("ImageStore: could not store {}: {}", path->string(), ec.message());
        fs::remove(part, ec);
        return false;
    }
    return true;
}

// Reads straight from the caller's bytes without copying them. The result's name and encoded
// fields are left for the caller to fill in.
std::optional<Texture2D> ImageStore::GetTextureByBytes(const std::string& bytes) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return std::nullopt;
    // Both checks put the read position back, so the load below starts at the first byte.
    if (!IMG_isPNG(rw) && !IMG_isJPG(rw)) {
        SDL_RWclose(rw);
        return std::nullopt;
    }
    // The 1 hands rw over to be closed, also when decoding fails; that is why just the early
    // return above closes it.
    SDL_Surface* decoded = IMG_Load_RW(rw, 1);
    if (!decoded) return std::nullopt;
    // Gives every image the same 32-bit pixel format. This is a new surface, so the decoded one is
    // freed whether or not the conversion worked.
    SDL_Surface* pixels = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(decoded);
    if (!pixels) return std::nullopt;
    Texture2D texture;
    texture.width = pixels->w;
    texture.height = pixels->h;
    texture.surface = std::shared_ptr<SDL_Surface>(pixels, SDL_FreeSurface);
    return texture;
}

const platform::Picture* ImageStore::GetSpriteByTex2D(const Texture2D& texture) {
    platform::Services* services = platform::Services::Current();
    if (!services || !texture.surface) return nullptr;
    // The name is the key: "a.png" is registered as "ImageStore/a.png". The caller gets a pointer
    // to the registry's picture and must not delete it.
    return &services->GetPictures().Add("ImageStore/" + texture.name, texture.surface.get());
}

const platform::Picture* ImageStore::GetSpriteFromFileName(const std::string& filename) {
    if (!Exists(filename)) return nullptr;
    // Exists is true only if PathOf gave a path, which is what this dereference relies on.
    std::ifstream in(*PathOf(filename), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<Texture2D> texture = GetTextureByBytes(bytes);
    if (!texture) {
        spdlog::warn("ImageStore: {} is no PNG or JPEG image", filename);
        return nullptr;
    }
    texture->name = filename;
    return GetSpriteByTex2D(*texture);
}

const platform::Picture* ImageStore::GetSpriteByURLFromCache(const std::string& url) {
    auto name = GetFileNameFromURL(url);
    return name ? GetSpriteFromFileName(*name) : nullptr;
}

void ImageStore::GetSpriteFromCacheOrServer(const std::string& url, OnPicture onFinish) {
    if (ExistsByURL(url)) {
        const platform::Picture* picture = GetSpriteByURLFromCache(url);
        // On a cache hit the callback runs before this method returns, unlike after a download. A
        // cached file that does not decode gives null.
        if (onFinish) onFinish(picture);
        return;
    }
    GetFromServer(url, std::move(onFinish));
}

void ImageStore::GetFromServer(const std::string& url, OnPicture onFinish) {
    auto name = GetFileNameFromURL(url);
    if (!name) {
        spdlog::warn("ImageStore: refused {}: its last part is no file name", url);
        if (onFinish) onFinish(nullptr);
        return;
    }
    // A failed download ends inside GetTexture without calling this, so onFinish then never runs;
    // a failure to store or read back does call it, with null.
    ApiManager::GetTexture(url, [name = *name, onFinish = std::move(onFinish)](const Texture2D& texture) {
        const platform::Picture* picture = Set(name, texture.encoded) ? GetSpriteFromFileName(name) : nullptr;
        if (onFinish) onFinish(picture);
    });
}

void ImageStore::Delete() {
    fs::path folder = Folder();
    if (folder.empty()) return;
    std::error_code ec;
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception. Part files of Set are regular files and go too.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        // Files and links are removed (a link, not what it points to); folders below it are left alone.
        const fs::file_type type = entry.symlink_status(ec).type();
        if (type == fs::file_type::regular || type == fs::file_type::symlink) fs::remove(entry.path(), ec);
    }
}
