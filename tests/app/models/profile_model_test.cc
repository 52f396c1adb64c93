/*
 * Tests ProfileModel::fromJson, which reads a profile row whose columns may carry older or newer
 * names, and toLegacyMap, which writes both names back. Text is trimmed. Blank values fall through
 * to the other column and then to a default: region "North America", language "en". Input that is
 * not a JSON object is logged once and replaced by the default profile. LogCapture collects log
 * lines so tests can assert on them.
 */
#include "app/data/models/profile_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/log_capture.h"

namespace vantrel {
namespace {

using engine::testing::LogCapture;
using nlohmann::json;
using Texts = std::vector<std::string>;

TEST(ProfileModelRead, ReadsAFullRow) {
  LogCapture log;
  ProfileModel p = ProfileModel::fromJson({{"id", " u-1 "},
                                           {"full_name", " Ada Lovelace "},
                                           {"name", "ada"},
                                           {"email", "ada@example.com"},
                                           {"avatar_url", "https://img/ada.png"},
                                           {"preferred_region", "Europe"},
                                           {"language", "uk"},
                                           {"selected_categories", {"Sports", "Art & Culture"}},
                                           {"has_completed_setup", true}});
  // id and name are trimmed, and full_name is chosen over name when both are set.
  EXPECT_EQ(p, (ProfileModel{.id = "u-1",
                             .name = "Ada Lovelace",
                             .email = "ada@example.com",
                             .avatarUrl = "https://img/ada.png",
                             .region = "Europe",
                             .language = "uk",
                             .categories = {"Sports", "Art & Culture"},
                             .hasCompletedSetup = true}));
  // A readable row produces no log output.
  EXPECT_TRUE(log.lines().empty());
}

TEST(ProfileModelRead, ColumnGenerationsWinInOppositeOrders) {
  // For region the newer preferred_region wins; for language the older language column wins. In
  // both cases a blank or null value falls to the other column and then to the default. A non-text
  // full_name such as 42 is read as its text.
  const struct {
    json row;
    const char* name;
    const char* region;
    const char* language;
  } cases[] = {
      {{{"region", "Europe"}, {"preferred_region", "Asia"}}, "", "Asia", "en"},
      {{{"region", "Europe"}, {"preferred_region", "  "}}, "", "Europe", "en"},
      {{{"region", ""}}, "", "North America", "en"},
      {{{"language", "es"}, {"preferred_language", "uk"}}, "", "North America", "es"},
      {{{"language", " "}, {"preferred_language", "uk"}}, "", "North America", "uk"},
      {{{"language", nullptr}, {"preferred_language", nullptr}}, "", "North America", "en"},
      {{{"full_name", " "}, {"name", " Ada "}}, "Ada", "North America", "en"},
      {{{"full_name", 42}}, "42", "North America", "en"},
      {json::object(), "", "North America", "en"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row.dump());
    ProfileModel p = ProfileModel::fromJson(c.row);
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.region, c.region);
    EXPECT_EQ(p.language, c.language);
  }
}

TEST(ProfileModelRead, Categories) {
  // A non-null categories column is used even when empty; selected_categories is read only when
  // categories is missing or null. Arrays keep every element as text, including empty ones. A
  // string is split on commas and trimmed, with blank pieces dropped. Other types give no
  // categories.
  const std::pair<json, Texts> cases[] = {
      {{{"categories", {"A", 7, ""}}}, {"A", "7", ""}},
      {{{"categories", "Sports, , Art & Culture ,"}}, {"Sports", "Art & Culture"}},
      {{{"categories", "  "}}, {}},
      {{{"categories", 7}}, {}},
      {{{"categories", {{"k", "v"}}}}, {}},
      // "selected_categories" only when "categories" is missing
      {{{"selected_categories", {"B"}}}, {"B"}},
      {{{"categories", nullptr}, {"selected_categories", "B,C"}}, {"B", "C"}},
      {{{"categories", json::array()}, {"selected_categories", {"B"}}}, {}},
  };
  for (const auto& [row, expected] : cases) {
    SCOPED_TRACE(row.dump());
    EXPECT_EQ(ProfileModel::fromJson(row).categories, expected);
  }
}

TEST(ProfileModelRead, SetupFlagMustBeABoolean) {
  EXPECT_TRUE(ProfileModel::fromJson({{"has_completed_setup", true}}).hasCompletedSetup);
  // Only a JSON boolean is read: the string "true", the number 1 and null all count as not set up.
  for (const json& v : {json("true"), json(1), json(nullptr)}) {
    EXPECT_FALSE(ProfileModel::fromJson({{"has_completed_setup", v}}).hasCompletedSetup);
  }
}

TEST(ProfileModelRead, UnreadableInputLogsAndGivesTheDefaultProfile) {
  for (const json& bad : {json::array({1}), json("profile"), json(nullptr), json(3.5)}) {
    SCOPED_TRACE(bad.dump());
    LogCapture log;
    ProfileModel p = ProfileModel::fromJson(bad);
    EXPECT_EQ(p, ProfileModel{});
    EXPECT_EQ(p.region, "North America");
    EXPECT_EQ(p.language, "en");
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string line = log.lines().front();
    // rfind from position 0 can only match at the start, so this checks that the line begins with
    // the prefix.
    EXPECT_EQ(line.rfind("Auth failure: profile row must be a JSON object", 0), 0u) << line;
    EXPECT_NE(line.find(", stack: "), std::string::npos) << line;
  }
}

TEST(ProfileModelLegacyMap, BothColumnGenerationsInOrder) {
  ProfileModel p{.id = "u-1",
                 .name = "Ada",
                 .email = "ada@example.com",
                 .avatarUrl = "",
                 .region = "Asia",
                 .language = "es",
                 .categories = {"Sports"},
                 .hasCompletedSetup = true};
  // Keys come out in a fixed order, with each value written under both of its column names.
  EXPECT_EQ(p.toLegacyMap().dump(),
            R"({"id":"u-1","name":"Ada","full_name":"Ada","email":"ada@example.com",)"
            R"("avatar_url":"","preferred_region":"Asia","region":"Asia",)"
            R"("preferred_language":"es","language":"es","selected_categories":["Sports"],)"
            R"("categories":["Sports"],"has_completed_setup":true})");
  // The map reads back as the same profile.
  EXPECT_EQ(ProfileModel::fromJson(json(p.toLegacyMap())), p);
}

}  // namespace
}  // namespace vantrel
