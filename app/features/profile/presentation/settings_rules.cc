/*
 * Helpers with no widgets behind the profile panel's rows and forms. The support mail is built in
 * layers: the ticket id feeds both subject and body, and supportMailLink percent-encodes each part
 * into a mailto link. The region helpers defer to AppRegions::normalize, and the password and
 * failure helpers answer in the AppLocalizations they are given.
 */
#include "app/features/profile/presentation/settings_rules.h"

#include <glib.h>
#include <glibmm/ustring.h>
#include <sys/utsname.h>

#include <regex>

#include "app/core/l10n/language_codes.h"
#include "app/core/utils/text.h"
#include "app/data/backend/auth_exception.h"
#include "app/data/backend/url_encoding.h"
#include "app/data/models/app_regions.h"
#include "engine/task.h"

namespace vantrel::settings_rules {

std::string supportTicketId(const std::optional<User>& user) {
  // The length check and the cut count bytes: id "abcdef123456" gives "VTL_abcdef12", a 7-byte id
  // gives "VTL_GUEST".
  if (!user || user->id.size() < 8) return "VTL_GUEST";
  return "VTL_" + user->id.substr(0, 8);
}

std::string supportMailSubject(const std::string& ticketId) {
  return "[Support Ticket #" + ticketId + "] Feedback & Inquiries";
}

std::string supportMailBody(const std::optional<User>& user, const std::string& ticketId,
                            const std::string& osVersion) {
  // A missing address and an empty one both read "Not signed in".
  const std::string email =
      user && user->email && !user->email->empty() ? *user->email : std::string("Not signed in");
  std::string body;
  body += "Ticket ID: #" + ticketId + "\n";
  body += "User Email: " + email + "\n";
  body += "App Version: " + std::string(kAppVersion) + "\n";
  body += "Device: linux " + osVersion + "\n";
  body += "\n";
  body += "Please describe your message or feedback below:\n";
  body += "---\n";
  body += "[Your message here]\n";
  return body;
}

std::string supportMailLink(const std::string& supportAddress, const std::optional<User>& user,
                            const std::string& osVersion) {
  const std::string ticket = supportTicketId(user);
  // Subject and body are encoded separately, so an "&" or "?" inside them cannot end their query
  // parameter.
  return "mailto:" + supportAddress +
         "?subject=" + url_encoding::encode(supportMailSubject(ticket)) +
         "&body=" + url_encoding::encode(supportMailBody(user, ticket, osVersion));
}

std::string platformOsVersion() {
  // g_get_os_info hands back a newly allocated string or null; it is copied and freed before use,
  // and a blank name falls through to uname.
  if (gchar* pretty = g_get_os_info(G_OS_INFO_KEY_PRETTY_NAME)) {
    std::string name(pretty);
    g_free(pretty);
    if (!text::isBlank(name)) return name;
  }
  struct utsname system {};
  // For example "Linux " followed by the kernel release; "unknown" only when uname itself fails.
  if (uname(&system) == 0) return std::string(system.sysname) + " " + system.release;
  return "unknown";
}

std::string nextLanguageCode(const Locale& current) {
  const std::string code = languageCodeFromLocale(current);
  // Any other code, ES or one not in the cycle, moves to EN.
  if (code == "EN") return "UK";
  if (code == "UK") return "ES";
  return "EN";
}

std::string shownRegion(const std::optional<std::string>& preferredRegion) {
  return AppRegions::normalize(preferredRegion).value_or(std::string(AppRegions::defaultRegion));
}

std::optional<std::string> checkedRegion(const std::optional<std::string>& preferredRegion) {
  return AppRegions::normalize(preferredRegion);
}

std::string initialsOf(std::string_view name) {
  // Works on decoded characters, so a multi-byte first letter is kept whole; "  ana  maria" gives
  // "AM". Only a plain space separates words, not tabs or line breaks.
  const Glib::ustring letters(text::validUtf8(name));
  Glib::ustring initials;
  bool atWordStart = true;
  for (auto ch : letters) {
    if (ch == ' ') {
      atWordStart = true;
      continue;
    }
    if (atWordStart) initials += ch;
    atWordStart = false;
  }
  if (initials.empty()) return "?";
  // Upper-casing as Unicode, so non-ASCII initials are upper-cased too.
  return initials.uppercase();
}

bool isValidEmail(std::string_view email) {
  static const std::regex pattern(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
  return std::regex_match(email.begin(), email.end(), pattern);
}

std::optional<std::string> validatePassword(const AppLocalizations& texts,
                                            std::string_view password) {
  const std::string valid = text::validUtf8(password);
  // Length is counted in characters of the text made valid by text::validUtf8, not bytes:
  // "пароль12" is 8 characters though 14 bytes, so it passes this check.
  if (g_utf8_strlen(valid.c_str(), -1) < 8) return std::string(texts.authPasswordTooShort());
  static constexpr std::string_view kSymbols = "!@#$%^&*(),.?:{}|<>_-+=[]\\;/`~'\"";
  // The length rule is checked first, so "ab1" gets the too-short text even though it has a digit.
  // Bytes of multi-byte characters never match, since every digit and symbol here is ASCII.
  for (char c : password) {
    if ((c >= '0' && c <= '9') || kSymbols.find(c) != std::string_view::npos) return std::nullopt;
  }
  return std::string(texts.authPasswordNeedsNumberOrSymbol());
}

std::string accountFailureText(std::exception_ptr error, const AppLocalizations& texts,
                               std::string_view marker) {
  try {
    std::rethrow_exception(error);
  } catch (const AuthException& e) {
    // The marker is matched against the lower-cased message, so callers pass it in lower case; any
    // other exception is described by engine::describeException.
    if (text::toLower(e.message()).find(marker) != std::string::npos) {
      return std::string(texts.authWrongCurrentPassword());
    }
    return e.message();
  } catch (...) {
    return engine::describeException(std::current_exception());
  }
}

}  // namespace vantrel::settings_rules
