#pragma once

// Read-only files over the room service's HTTP port (`--static-dir DIR`): the version file and whatever
// else an operator puts there. No listing, nothing outside DIR (a symbolic link that leads out of it is
// refused), no hidden files; the answer names its type and length and carries an ETag and Last-Modified so
// that a client can revalidate (304).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

struct StaticReply {
    int status = 404;                                          // 200, 304, 404
    std::string body;                                          // the file's bytes for 200
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Type, ETag, Last-Modified...
};

// Files larger than this are not served (the folder is meant for small files such as the version file).
inline constexpr std::uintmax_t MaxStaticFileBytes = std::uintmax_t{16} << 20;

// The answer to GET (or HEAD) of `target` (the request's path, query removed) from the folder `root`.
// `ifNoneMatch` and `ifModifiedSince` are the request's headers of those names (empty when absent).
StaticReply ServeStaticFile(const std::filesystem::path& root, std::string_view target,
                            std::string_view ifNoneMatch, std::string_view ifModifiedSince);

// The media type of a file name's extension ("application/json; charset=utf-8" for ".json"...).
std::string StaticContentType(const std::filesystem::path& file);

}  // namespace server
