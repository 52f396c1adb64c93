// The shared text helpers: header look-up, trimming and lower-casing as every handler sees them.

#include "http_text.h"

#include <gtest/gtest.h>

namespace local_backend {
namespace {

TEST(HttpText, HeaderValueIsTheStoredValueOrEmpty) {
  HttpRequest req;
  req.headers["prefer"] = "count=exact";
  req.headers["accept"] = "";
  EXPECT_EQ(headerValue(req, "prefer"), "count=exact");
  EXPECT_EQ(headerValue(req, "accept"), "");
  EXPECT_EQ(headerValue(req, "apikey"), "");
  // Names are stored lower-case; a mixed-case look-up is a caller's mistake, not a match.
  EXPECT_EQ(headerValue(req, "Prefer"), "");
}

TEST(HttpText, TrimBlanksRemovesOuterWhiteSpaceOnly) {
  struct Case {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"a", "a"},
      {"  a b  ", "a b"},
      {"\t\r\n a\n", "a"},
      {"\v\fa\f\v", "a"},
      {"a\t \tb", "a\t \tb"},  // inner blanks stay
      {"\xC2\xA0x\xC2\xA0",
       "\xC2\xA0x\xC2\xA0"},  // a UTF-8 no-break space is not ASCII white space
  };
  for (const auto& c : cases) EXPECT_EQ(trimBlanks(c.in), c.out) << '"' << c.in << '"';
}

TEST(HttpText, LowerAsciiLeavesOtherBytesAlone) {
  EXPECT_EQ(lowerAscii("Bearer ABC-xyz_09"), "bearer abc-xyz_09");
  EXPECT_EQ(lowerAscii("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");  // É stays, T lowers
  EXPECT_EQ(lowerAscii(""), "");
}

}  // namespace
}  // namespace local_backend
