// The rules under the profile panel, as tables: support mail, language cycle, region shown,
// initials, the e-mail pattern, validatePassword and the texts of failed account changes.
#include "app/features/profile/presentation/settings_rules.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/core/l10n/language_codes.h"
#include "app/data/backend/auth_exception.h"
#include "app/data/backend/url_encoding.h"

namespace vantrel {
namespace {

using namespace settings_rules;

// Builds a User with only id and email set; passing nullopt gives a user with no address.
User userWith(std::string id, std::optional<std::string> email) {
  User u;
  u.id = std::move(id);
  u.email = std::move(email);
  return u;
}

// Expected ticket: VTL_ followed by the first eight characters of the id, or VTL_GUEST when there
// is no user or the id is shorter than eight; abcdefg, with seven characters, gives the guest
// ticket.
TEST(SupportMail, TicketIdTakesEightCharactersOrFallsBackToGuest) {
  const struct {
    const char* name;
    std::optional<User> user;
    const char* ticket;
  } rows[] = {
      {"long id", userWith("3f2a9c1e-77aa-4b0c", "a@b.co"), "VTL_3f2a9c1e"},
      {"exactly eight", userWith("abcdefgh", "a@b.co"), "VTL_abcdefgh"},
      {"seven characters", userWith("abcdefg", "a@b.co"), "VTL_GUEST"},
      {"empty id", userWith("", std::nullopt), "VTL_GUEST"},
      {"guest", std::nullopt, "VTL_GUEST"},
  };
  // The row name is streamed so a failure names its case.
  for (const auto& row : rows) EXPECT_EQ(supportTicketId(row.user), row.ticket) << row.name;
}

TEST(SupportMail, BodyAndSubjectAreExact) {
  EXPECT_EQ(supportMailSubject("VTL_GUEST"), "[Support Ticket #VTL_GUEST] Feedback & Inquiries");
  // Compared byte for byte, so any change in wording, line order or the final newline fails here.
  // With no user, the e-mail line reads Not signed in and the device line puts linux before the
  // given OS text.
  EXPECT_EQ(supportMailBody(std::nullopt, "VTL_GUEST", "Debian GNU/Linux 12 (bookworm)"),
            "Ticket ID: #VTL_GUEST\n"
            "User Email: Not signed in\n"
            "App Version: 1.0.0 (9)\n"
            "Device: linux Debian GNU/Linux 12 (bookworm)\n"
            "\n"
            "Please describe your message or feedback below:\n"
            "---\n"
            "[Your message here]\n");
  // A user without an address reads as not signed in, too.
  EXPECT_NE(supportMailBody(userWith("abcdefgh", ""), "VTL_abcdefgh", "x")
                .find("User Email: Not signed in\n"),
            std::string::npos);
}

// "+" and "&" in the address would end or change the mailto query if they were left as they are.
TEST(SupportMail, LinkEncodesSubjectAndBodySoEveryCharacterSurvives) {
  // The id 0123456789 gives the ticket VTL_01234567 (its first eight characters), and the address
  // holds both + and &.
  const auto user = userWith("0123456789", "ann+news&co@example.org");
  const std::string link = supportMailLink("support@vantrel.app", user, "Linux 6.1 #1 SMP");
  const std::string prefix = "mailto:support@vantrel.app?subject=";
  // rfind at position 0 returns 0 only when the link starts with the prefix.
  ASSERT_EQ(link.rfind(prefix, 0), 0u) << link;
  // The subject runs up to &body=, and 6 below is the length of that separator.
  const auto bodyAt = link.find("&body=");
  ASSERT_NE(bodyAt, std::string::npos);
  const std::string subject = link.substr(prefix.size(), bodyAt - prefix.size());
  const std::string body = link.substr(bodyAt + 6);
  for (const auto& part : {subject, body}) {
    // None of these characters may appear raw in either part, because each would end or change the
    // query.
    EXPECT_EQ(part.find_first_of(" &+#\n?="), std::string::npos) << part;
  }
  // Decoding must give back exactly the unencoded subject and body, so the encoding loses nothing.
  EXPECT_EQ(url_encoding::decode(subject), supportMailSubject("VTL_01234567"));
  EXPECT_EQ(url_encoding::decode(body), supportMailBody(user, "VTL_01234567", "Linux 6.1 #1 SMP"));
  EXPECT_NE(url_encoding::decode(body).find("User Email: ann+news&co@example.org\n"),
            std::string::npos);
}

TEST(SupportMail, PlatformVersionIsNeverBlank) {
  // Only non-emptiness is checked, since the text depends on the machine running the test.
  EXPECT_FALSE(platformOsVersion().empty());
}

// The cycle has three languages, and each call returns the next language's upper-case code.
TEST(LanguageCycle, GoesEnglishUkrainianSpanishAndRound) {
  EXPECT_EQ(nextLanguageCode(Locale::english()), "UK");
  EXPECT_EQ(nextLanguageCode(Locale::ukrainian()), "ES");
  EXPECT_EQ(nextLanguageCode(Locale::spanish()), "EN");
}

// The two functions differ: an absent or blank stored value shows North America but checks
// nothing, while an unknown non-blank name such as Atlantis shows and checks North America. Known
// names are trimmed and re-cased.
TEST(RegionShown, NormalisedOrNorthAmerica) {
  const struct {
    std::optional<std::string> stored;
    const char* shown;
    std::optional<std::string> checked;
  } rows[] = {
      {std::nullopt, "North America", std::nullopt},
      {"   ", "North America", std::nullopt},
      {" europe ", "Europe", "Europe"},
      {"MIDDLE EAST", "Middle East", "Middle East"},
      {"Atlantis", "North America", "North America"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(shownRegion(row.stored), row.shown) << row.stored.value_or("(none)");
    EXPECT_EQ(checkedRegion(row.stored), row.checked) << row.stored.value_or("(none)");
  }
}

// Runs of spaces separate words, blank names give ?, and the accented and Cyrillic rows require
// upper-casing whole characters rather than bytes.
TEST(Initials, FirstCharacterOfEachWordUpperCased) {
  const std::pair<const char*, const char*> rows[] = {
      {"  ada  lovelace  ", "AL"},
      {"", "?"},
      {"   ", "?"},
      {"grace", "G"},
      {"élan vital", "ÉV"},
      {"олена пчілка", "ОП"},
      {"a b c d", "ABCD"},
  };
  for (const auto& [name, initials] : rows) EXPECT_EQ(initialsOf(name), initials) << name;
}

// Valid means exactly one @, something before it, and a dot after it with something on both sides;
// a space anywhere makes the address invalid.
TEST(EmailPattern, NeedsOneAtAndADotAfterIt) {
  const std::pair<const char*, bool> rows[] = {
      {"a@b.c", true},
      {"ann.lee@mail.example.org", true},
      {"ann+news@example.org", true},
      {"ann@example", false},
      {"ann.lee@example", false},
      {"@example.org", false},
      {"ann@.org", false},
      {"ann@x..org", true},  // something, a dot, something: the pattern asks no more
      {"ann@exa mple.org", false},
      {"ann@@example.org", false},
      {"ann@ex@ample.org", false},
      {"", false},
      {"   ", false},
      {"ann@example.", false},
  };
  for (const auto& [email, valid] : rows) EXPECT_EQ(isValidEmail(email), valid) << email;
}

// Length is checked first, so abc1 is reported as too short even though it has a digit. A space
// does not count as a symbol, while quote, backslash and tilde do.
TEST(ValidatePassword, LengthFirstThenANumberOrSymbol) {
  const auto& en = lookupAppLocalizations("en");
  const std::string tooShort = "Password must be at least 8 characters";
  const std::string plain = "Password must include at least one number or symbol";
  const std::pair<const char*, std::optional<std::string>> rows[] = {
      {"abcdefgh", plain},
      {"abcdefg1", std::nullopt},
      {"abcdefg!", std::nullopt},
      {"abc1", tooShort},
      {"", tooShort},
      {"abcdefghijklmnop", plain},
      {"abcdefg\"", std::nullopt},
      {"abcdefg\\", std::nullopt},
      {"abcdefg~", std::nullopt},
      {"abcdefg ", plain},
      {"пароль12", std::nullopt},
      {"парольпа", plain},
      {"пароль1", tooShort},  // seven letters and a digit are eight characters, not eight bytes
  };
  for (const auto& [password, problem] : rows) {
    EXPECT_EQ(validatePassword(en, password), problem) << password;
  }
  // The message comes from the localization table passed in, so the Ukrainian table gives its own
  // text.
  EXPECT_EQ(validatePassword(lookupAppLocalizations("uk"), "abc"),
            "Пароль має містити щонайменше 8 символів");
}

TEST(AccountFailureText, WrongPasswordIsLocalizedOtherwiseTheMessage) {
  const auto& es = lookupAppLocalizations("es");
  // Fixes the Spanish table so each case varies only the error and the marker.
  const auto text = [&](std::exception_ptr e, std::string_view marker) {
    return accountFailureText(e, es, marker);
  };
  // The match ignores case: the lower-case marker current password matches the message Current
  // password is incorrect, which is then replaced by the localized text.
  EXPECT_EQ(text(std::make_exception_ptr(AuthException("Current password is incorrect", "400")),
                 "current password"),
            "La contraseña actual es incorrecta");
  EXPECT_EQ(
      text(std::make_exception_ptr(AuthException("Your account does not have an email address.")),
           "current password"),
      "Your account does not have an email address.");
  // An error that is not an AuthException still yields its own message.
  EXPECT_EQ(
      text(std::make_exception_ptr(std::runtime_error("connection refused")), "current password"),
      "connection refused");
  // The section only replaces the full phrase.
  EXPECT_EQ(text(std::make_exception_ptr(AuthException("current password missing")),
                 "current password is incorrect"),
            "current password missing");
}

}  // namespace
}  // namespace vantrel
