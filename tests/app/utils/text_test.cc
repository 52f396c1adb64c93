// The text and URI helpers every screen and service shares: the Unicode-aware trim and case change
// for words people read, the ASCII-only lower case for protocol text, and the two readings of a
// percent-encoded component.
#include "app/core/utils/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/data/backend/url_encoding.h"

namespace vantrel {
namespace {

TEST(Text, TrimAndCaseChangeFollowUnicodeWhileAsciiLowerTouchesOnlyAToZ) {
  struct Case {
    std::string input, trimmed, lower, asciiLower;
  };
  const Case cases[] = {
      {"  Sports\t\n", "Sports", "  sports\t\n", "  sports\t\n"},
      // No-break and other Zs spaces are white space for trim.
      {"\u00a0\u2003ÁREA\u00a0", "ÁREA", "\u00a0\u2003área\u00a0", "\u00a0\u2003Área\u00a0"},
      {"УКР", "УКР", "укр", "УКР"},
      {"HTTPS", "HTTPS", "https", "https"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(text::trim(c.input), c.trimmed);
    EXPECT_EQ(text::toLower(c.input), c.lower);
    EXPECT_EQ(text::asciiLower(c.input), c.asciiLower);
  }
  // Invalid UTF-8 is repaired by the Unicode helpers, passed through by the ASCII one.
  EXPECT_EQ(text::toLower("A\xff"), "a\uFFFD");
  EXPECT_EQ(text::asciiLower("A\xff"), "a\xff");
}

TEST(UrlEncoding, StrictDecodingKeepsPlusAndRefusesWhatItCannotReadExactly) {
  struct Case {
    std::string input;
    std::optional<std::string> strict;
    std::string lenient;
  };
  const Case cases[] = {
      {"a%3Fb%3Dc%26d", "a?b=c&d", "a?b=c&d"},
      {"one+two%20three", "one+two three", "one two three"},
      {"%D0%BA%D0%B8%D1%97%D0%B2", "київ", "київ"},
      {"100%", std::nullopt, "100%"},        // an escape cut short
      {"%zz", std::nullopt, "%zz"},          // not hex
      {"%FF%FE", std::nullopt, "\xff\xfe"},  // not UTF-8 once decoded
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(url_encoding::decodeStrict(c.input), c.strict);
    EXPECT_EQ(url_encoding::decode(c.input), c.lenient);
  }
}

}  // namespace
}  // namespace vantrel
