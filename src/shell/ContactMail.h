#pragma once

#include <string>
#include <string_view>

// The text escaped as form data: letters, digits and "*-._" stay, a space becomes "+", every other byte
// of the UTF-8 text becomes "%XX" (upper-case hex).
std::string FormEscape(std::string_view text);

// FormEscape, except that a space becomes "%20": what the subject and body of a mailto address take.
std::string MailEscape(std::string_view text);

// The mail the configuration dialog asks the device to open: "mailto:", the contact address,
// "?subject=" and the subject (Japanese "Moonfoldお問い合わせ" unless given), "&body=" and the body (both
// MailEscape'd), which is two empty lines, "version_" with the app's version and "Platform_" with the running
// platform's name.
std::string ContactMailAddress(std::string_view address, std::string_view version, std::string_view platform,
                               std::string_view subject = "Moonfoldお問い合わせ");
