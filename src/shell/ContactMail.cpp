/*
 * Builds a mailto link in three layers: ContactMailAddress assembles it, MailEscape escapes
 * subject and body, and FormEscape does the byte-by-byte work. The address itself goes in
 * unescaped, so it must already be fit for a link.
 */
#include "shell/ContactMail.h"

namespace {

bool StaysAsIs(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

}  // namespace

std::string FormEscape(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size() * 3);
    for (char ch : text) {
        // Without the unsigned type, bytes above 0x7F could be negative and index hex out of
        // range.
        const auto c = static_cast<unsigned char>(ch);
        if (StaysAsIs(c)) {
            escaped += ch;
        } else if (c == ' ') {
            escaped += '+';
        } else {
            escaped += '%';
            // The high four bits come first: a line break, 0x0A, becomes "%0A", and "é", bytes C3
            // A9, becomes "%C3%A9".
            escaped += hex[c >> 4];
            escaped += hex[c & 0x0F];
        }
    }
    return escaped;
}

std::string MailEscape(std::string_view text) {
    // Form data's "+" for a space is not decoded in mail addresses: mail programs would show it.
    std::string escaped;
    for (char ch : FormEscape(text)) {
        if (ch == '+') {
            escaped += "%20";  // FormEscape writes a "+" of the text itself as "%2B"
        } else {
            escaped += ch;
        }
    }
    return escaped;
}

std::string ContactMailAddress(std::string_view address, std::string_view version, std::string_view platform,
                               std::string_view subject) {
    const std::string body = "\n\nversion_" + std::string(version) + "\nPlatform_" + std::string(platform);
    return "mailto:" + std::string(address) + "?subject=" + MailEscape(subject) + "&body=" + MailEscape(body);
}
