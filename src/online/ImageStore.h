#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct SDL_Surface;

namespace platform {
struct Picture;
}

// A decoded image: its pixels and the name it goes by (the file name of its URL).
struct Texture2D {
    std::string name;
    std::shared_ptr<SDL_Surface> surface;
    std::string encoded;  // the downloaded file's bytes (empty for an image read from the cache)
    int width = 0;
    int height = 0;
};

// Downloaded images kept as files in the app's cache folder (the device's cache folder: under the data
// folder, one per profile). A file's name is the last part of its URL; a URL whose last part could leave the
// folder (empty, ".", "..", a separator or a NUL) has no file name, and every operation refuses it.
//
// Pictures come back as entries of the app's pictures ("ImageStore/<file name>"), usable by any image widget.
struct ImageStore {
    using OnPicture = std::function<void(const platform::Picture*)>;

    // The cached picture at once, or else a download. onFinish gets null at once for a URL without a safe
    // file name; after a failed download (no answer, another status than 200, bytes that are no image) it is
    // not called, as with ApiManager::GetTexture.
    static void GetSpriteFromCacheOrServer(const std::string& url, OnPicture onFinish);
    static const platform::Picture* GetSpriteByURLFromCache(const std::string& url);
    // Downloads (ApiManager::GetTexture), stores the file's bytes, then hands over the picture read back.
    static void GetFromServer(const std::string& url, OnPicture onFinish);

    // The text after the URL's last "/" (the whole URL without one); nothing when it is not a safe name.
    static std::optional<std::string> GetFileNameFromURL(const std::string& url);
    static bool Exists(const std::string& filename);
    static bool ExistsByURL(const std::string& url);
    // Writes the bytes under the name (replacing the file atomically); false when the name is refused or
    // the write failed.
    static bool Set(const std::string& filename, const std::string& bytes);
    static const platform::Picture* GetSpriteFromFileName(const std::string& filename);
    // PNG or JPEG bytes decoded (SDL_image); nothing when they are no image.
    static std::optional<Texture2D> GetTextureByBytes(const std::string& bytes);
    static const platform::Picture* GetSpriteByTex2D(const Texture2D& texture);
    // Removes every file of the cache folder, and nothing else (no folder below it, nothing outside).
    static void Delete();

    // The folder the files live in (the device's cache folder); empty outside a running app.
    static std::filesystem::path Folder();
};
