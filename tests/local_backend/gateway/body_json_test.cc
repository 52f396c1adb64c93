// Request bodies as JSON: the nesting bound that keeps a hostile body from exhausting a worker's
// stack, and that ordinary bodies still parse.

#include "body_json.h"

#include <gtest/gtest.h>

#include <string>

namespace local_backend {
namespace {

std::string nested(int depth, char open = '[', char close = ']') {
  return std::string(static_cast<std::size_t>(depth), open) +
         std::string(static_cast<std::size_t>(depth), close);
}

TEST(BodyJson, NestingDepthIsCountedOutsideStringsOnly) {
  struct Case {
    std::string text;
    int limit;
    bool deeper;
  } cases[] = {
      {"{}", 1, false},
      {"{\"a\":[1]}", 1, true},
      {"{\"a\":[1]}", 2, false},
      {nested(512), 512, false},
      {nested(513), 512, true},
      // Brackets inside strings, escaped quotes included, do not nest anything.
      {"{\"a\":\"[[[[{{{{\"}", 1, false},
      {"{\"a\":\"\\\"[[[[\"}", 1, false},
      {"{\"a\":\"\\\\\",\"b\":[[1]]}", 2, true},
      // Closing brackets never take the count below zero, so they cannot hide later depth.
      {"]]]]" + nested(3), 2, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nestsDeeperThan(c.text, c.limit), c.deeper) << c.text.substr(0, 40);
  }
}

TEST(BodyJson, DeepBodiesAreRefusedAndOrdinaryOnesParse) {
  const BodyJson deep = parseBodyJson("{\"a\":" + nested(100000) + "}");
  EXPECT_TRUE(deep.tooDeep);
  EXPECT_FALSE(deep.value.has_value());

  const BodyJson limit = parseBodyJson(nested(kMaxJsonDepth));
  ASSERT_TRUE(limit.value.has_value());
  EXPECT_FALSE(limit.tooDeep);

  const BodyJson broken = parseBodyJson("{\"a\":");
  EXPECT_FALSE(broken.tooDeep);
  EXPECT_FALSE(broken.value.has_value());

  const BodyJson plain = parseBodyJson(R"({"p_categories":["World News"],"p_limit":100})");
  ASSERT_TRUE(plain.value.has_value());
  EXPECT_EQ((*plain.value)["p_limit"], 100);
}

}  // namespace
}  // namespace local_backend
