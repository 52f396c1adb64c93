#pragma once
// The rules behind the profile panel's rows and forms, kept apart from the widgets so they can be
// checked as plain tables: the support mail, the language cycle, the region shown, the initials of
// a name, and the checks of a new e-mail address and a new password.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/l10n/locale.h"
#include "app/data/models/user.h"
#include "app/l10n/app_localizations.h"

namespace vantrel::settings_rules {

inline constexpr std::string_view kAppVersion = "1.0.0 (9)";

// "VTL_" + the first 8 characters of the user's id; "VTL_GUEST" without a user or with a shorter
// id.
std::string supportTicketId(const std::optional<User>& user);
std::string supportMailSubject(const std::string& ticketId);
// osVersion: what the platform reports about the operating system.
std::string supportMailBody(const std::optional<User>& user, const std::string& ticketId,
                            const std::string& osVersion);
// mailto: link with subject and body percent-encoded, so "+", "&" and line breaks survive.
std::string supportMailLink(const std::string& supportAddress, const std::optional<User>& user,
                            const std::string& osVersion);
// The operating system's own description (its pretty name, else the kernel release).
std::string platformOsVersion();

// The language the "Global Language" row moves to: EN → UK → ES → EN (display codes).
std::string nextLanguageCode(const Locale& current);

// The region the row shows and the region page checks: one of the seven names, "North America"
// when none is stored or the stored one is unknown.
std::string shownRegion(const std::optional<std::string>& preferredRegion);
// The region the page checks; none when nothing is stored.
std::optional<std::string> checkedRegion(const std::optional<std::string>& preferredRegion);

// The first character of every blank-separated word, upper-cased; "?" when there is none.
std::string initialsOf(std::string_view name);

// One "@", something without blanks or "@" on each side, and a dot after the "@" with something
// on both sides of it.
bool isValidEmail(std::string_view email);

// The problem with a new password in the current language, or none.
std::optional<std::string> validatePassword(const AppLocalizations& texts,
                                            std::string_view password);

// What a sheet or the section shows for a failed account change: the auth service's message
// (the localized wrong-password text when it mentions `marker`), else the error's text.
std::string accountFailureText(std::exception_ptr error, const AppLocalizations& texts,
                               std::string_view marker);

}  // namespace vantrel::settings_rules
