/*
 * Parses hex colours into 0..1 channels, and builds and inverts affine maps.
 */
#include "platform/Math.h"

#include <numbers>

namespace platform {

namespace {
std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}
}  // namespace

std::optional<Color> Color::Parse(std::string_view hex) {
    if (hex.empty() || hex.front() != '#') return std::nullopt;
    hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    // Alpha starts at 255, so six digits give an opaque colour: "#FF8000" fills in 255, 128 and 0
    // and leaves the fourth entry alone.
    int bytes[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        auto hi = HexDigit(hex[i]);
        auto lo = HexDigit(hex[i + 1]);
        if (!hi || !lo) return std::nullopt;
        bytes[i / 2] = *hi * 16 + *lo;
    }
    return Rgb(bytes[0], bytes[1], bytes[2], bytes[3]);
}

Affine Affine::Rotate(float degrees) {
    const float rad = degrees * std::numbers::pi_v<float> / 180.f;
    const float cs = std::cos(rad);
    const float sn = std::sin(rad);
    return {cs, sn, -sn, cs, 0, 0};
}

std::optional<Affine> Affine::Inverse() const {
    const float det = Determinant();
    if (std::abs(det) < 1e-12f) return std::nullopt;
    const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The new translation is the inverted linear part applied to (-tx, -ty). For scale 2 and tx
    // 10, ia is 0.5 and the result is -5, which maps 10 back to 0.
    return Affine{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

}  // namespace platform
