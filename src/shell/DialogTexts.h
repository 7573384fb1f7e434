#pragma once

#include <string>

// The fixed pages of the app's legal dialogs, in the device language (Japanese or English).
namespace DialogTexts {

std::string TermsOfServiceTitle();
std::string TermsOfService();
std::string PrivacyTitle();
std::string Privacy();
std::string LicenseTitle();
// Every library and font the app ships with, each with its licence.
std::string Licenses();

}  // namespace DialogTexts
