/*
 * Turns a request path and its two cache headers into a finished reply: the file's bytes with 200,
 * a bodiless 304, or one uniform 404. ServeStaticFile runs its checks from cheap to costly: the
 * path's text is decoded and vetted first, then the file system resolves links, then the file's
 * kind, time and size are looked at, and only after that are the validators compared and the bytes
 * read. Nothing is kept between calls, so an answer reflects the folder as it is at that moment.
 */
#include "server/StaticFiles.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>

namespace server {

namespace fs = std::filesystem;

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path's segments, percent-decoded; false for a path that could name anything but a file inside the
// folder: not starting with "/", a bad escape, a NUL or backslash, an empty, "." or ".." segment, a segment
// that starts with "." (hidden files: .git, .htpasswd...), a trailing "/".
bool SplitTarget(std::string_view target, std::vector<std::string>& segments) {
    // The loop below runs one step past the last character, so the final segment is closed by the
    // same branch as those before a "/". "/a/b%20c" gives "a" and "b c"; "/" and "/a/" fail
    // because the last segment is empty. On failure `segments` may already hold the earlier ones,
    // so the caller must drop it.
    if (target.empty() || target.front() != '/') return false;
    std::string current;
    for (size_t i = 1; i <= target.size(); ++i) {
        if (i == target.size() || target[i] == '/') {
            // Tested on the decoded text, so "%2e%2e" is refused just like "..".
            if (current.empty() || current.front() == '.') return false;
            segments.push_back(std::move(current));
            // A moved-from string has an unspecified value; clear() makes it empty for the next
            // segment.
            current.clear();
            continue;
        }
        char c = target[i];
        if (c == '%') {
            if (i + 2 >= target.size()) return false;
            const int high = HexValue(target[i + 1]);
            const int low = HexValue(target[i + 2]);
            if (high < 0 || low < 0) return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // A "/" can only arrive here from "%2F", as a literal one has ended the segment above.
        // Letting it through would put a separator inside a single segment, past the checks made
        // per segment.
        if (c == '\0' || c == '\\' || c == '/') return false;
        current.push_back(c);
    }
    return true;
}

// Whether `inside` lies within `folder` (both canonical).
bool IsWithin(const fs::path& folder, const fs::path& inside) {
    // Compares whole path elements, not characters: "/srv/www2/a" is not within "/srv/www", though
    // the text begins alike. The folder itself does not count as inside, since nothing is left of
    // `inside` after the match.
    auto [f, i] = std::mismatch(folder.begin(), folder.end(), inside.begin(), inside.end());
    return f == folder.end() && i != inside.end();
}

std::string HttpDate(std::time_t seconds) {
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

// An IMF-fixdate ("Sun, 06 Nov 1994 08:49:37 GMT"); -1 when the text is not one.
std::time_t ParseHttpDate(std::string_view text) {
    std::tm utc{};
    // strptime needs a terminating NUL, which a string_view does not promise.
    const std::string copy(text);
    const char* end = strptime(copy.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &utc);
    // Text left over after "GMT" makes the whole date invalid.
    if (!end || *end != '\0') return -1;
    // timegm reads the fields as UTC; mktime would shift the result by the machine's time zone.
    return timegm(&utc);
}

// True when an If-None-Match list names `etag` (or is "*"). Weak and strong forms compare alike (RFC 9110's
// weak comparison, which GET uses).
bool MatchesETag(std::string_view list, std::string_view etag) {
    // The quotes stay part of the tag: with `W/"a-1", "b-2"` the compared texts are `"a-1"` and
    // `"b-2"`.
    auto strip = [](std::string_view tag) {
        while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
        while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
        if (tag.starts_with("W/")) tag.remove_prefix(2);
        return tag;
    };
    const std::string_view wanted = strip(etag);
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view tag = strip(list.substr(0, comma));
        if (tag == "*" || tag == wanted) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

StaticReply NotFound() {
    StaticReply reply;
    reply.status = 404;
    reply.body = "not found\n";
    reply.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    return reply;
}

}  // namespace

std::string StaticContentType(const fs::path& file) {
    std::string ext = file.extension().string();
    // tolower is undefined for negative values, which a plain char may hold for bytes above 127.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".json") return "application/json; charset=utf-8";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".gif") return "image/gif";
    if (ext == ".webp") return "image/webp";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".ico") return "image/x-icon";
    return "application/octet-stream";
}

StaticReply ServeStaticFile(const fs::path& root, std::string_view target, std::string_view ifNoneMatch,
                            std::string_view ifModifiedSince) {
    std::vector<std::string> segments;
    if (!SplitTarget(target, segments)) return NotFound();
    std::error_code ec;
    // Resolved anew for each request, so a root that is a symbolic link may be pointed elsewhere
    // while the server runs. IsWithin also needs it in canonical form.
    const fs::path folder = fs::canonical(root, ec);
    if (ec) {
        spdlog::warn("static files: the folder {} is not there: {}", root.string(), ec.message());
        return NotFound();
    }
    fs::path path = folder;
    for (const std::string& segment : segments) path /= segment;
    // The real file, links resolved: it must still lie inside the folder, and be a plain file.
    const fs::path real = fs::canonical(path, ec);
    if (ec) return NotFound();
    if (!IsWithin(folder, real)) {
        spdlog::info("static files: refused {}: it leads out of {}", std::string(target), folder.string());
        return NotFound();
    }
    const fs::file_status status = fs::status(real, ec);
    if (ec || !fs::is_regular_file(status)) return NotFound();
    // A failed file_size returns the largest uintmax_t, so the size limit refuses the file even if
    // last_write_time then resets `ec`.
    const std::uintmax_t size = fs::file_size(real, ec);
    const fs::file_time_type modified = fs::last_write_time(real, ec);
    if (ec) return NotFound();
    if (size > MaxStaticFileBytes) {
        spdlog::warn("static files: {} is not served: {} bytes, over {}", real.string(), size,
                     MaxStaticFileBytes);
        return NotFound();
    }

    const auto sinceEpoch = std::chrono::file_clock::to_sys(modified).time_since_epoch();
    const int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count();
    const std::time_t seconds =
        static_cast<std::time_t>(std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count());
    char etag[64];
    // Size and modification time in hex, so a change of either gives a new tag: a 300-byte file's
    // starts with "12c-. The longest result, two 16-digit numbers with dash and quotes, fits the
    // buffer.
    std::snprintf(etag, sizeof etag, "\"%jx-%llx\"", size, static_cast<unsigned long long>(nanos));

    StaticReply reply;
    reply.headers.emplace_back("ETag", etag);
    reply.headers.emplace_back("Last-Modified", HttpDate(seconds));
    // Clients may keep a copy but must ask again each time: a newly published version file counts at once.
    reply.headers.emplace_back("Cache-Control", "no-cache");

    // If-None-Match wins over If-Modified-Since when both are sent.
    bool notModified = false;
    if (!ifNoneMatch.empty()) {
        notModified = MatchesETag(ifNoneMatch, etag);
    } else if (!ifModifiedSince.empty()) {
        const std::time_t since = ParseHttpDate(ifModifiedSince);
        // Both sides are whole seconds. With the fraction kept, a file changed at 10.5 s would
        // look newer than its own Last-Modified of 10 s and never yield a 304.
        notModified = since >= 0 && seconds <= since;
    }
    if (notModified) {
        reply.status = 304;
        return reply;
    }

    std::ifstream in(real, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened would otherwise go out as an empty 200. NotFound builds a
    // fresh reply, so the validators set above are not sent with it.
    if (!in.good() && !in.eof()) return NotFound();
    reply.status = 200;
    reply.body = std::move(body);
    // Goes by the resolved file's extension: a link "latest" to "v2.json" is served as JSON.
    reply.headers.emplace_back("Content-Type", StaticContentType(real));
    return reply;
}

}  // namespace server
