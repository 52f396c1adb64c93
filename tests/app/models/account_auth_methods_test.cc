/*
 * Tests User::fromJson, which reads a service user record, and AccountAuthMethods::fromUser, which
 * derives sign-in flags and a method count from it. Reading tolerates wrongly typed fields by
 * taking them as absent or empty, but an array in place of the record throws RecordFormatError.
 * Provider names match regardless of case; the count comes from the identities when there are any,
 * otherwise from the distinct providers in the app metadata. No user gives the default value.
 */
#include "app/data/models/account_auth_methods.h"

#include <gtest/gtest.h>

#include "app/data/models/record_format_error.h"

namespace vantrel {
namespace {

using nlohmann::json;

// Two identities, email and Google; the capitalised "Google" shows that provider matching ignores
// case.
json userJson() {
  return json::parse(R"({
    "id": "8f0c",
    "email": "ada@example.com",
    "new_email": "ada@new.example.com",
    "user_metadata": {"full_name": "Ada"},
    "app_metadata": {"provider": "email", "providers": ["email", "Google"]},
    "identities": [
      {"identity_id": "i-1", "id": "ada@example.com", "user_id": "8f0c", "provider": "email",
       "identity_data": {"email": "ada@example.com"}},
      {"identity_id": "i-2", "id": "1093", "user_id": "8f0c", "provider": "Google"}
    ]
  })");
}

TEST(UserRead, ReadsTheServiceUser) {
  User u = User::fromJson(userJson());
  EXPECT_EQ(u.id, "8f0c");
  EXPECT_EQ(u.email, "ada@example.com");
  EXPECT_EQ(u.newEmail, "ada@new.example.com");
  EXPECT_EQ(u.userMetadata["full_name"], "Ada");
  ASSERT_EQ(u.identities.size(), 2u);
  EXPECT_EQ(u.identities[0], (UserIdentity{.id = "ada@example.com",
                                           .userId = "8f0c",
                                           .identityId = "i-1",
                                           .provider = "email",
                                           .identityData = {{"email", "ada@example.com"}}}));
  EXPECT_EQ(u.identities[1].provider, "Google");
  EXPECT_EQ(u.identities[1].identityData, json::object());
}

TEST(UserRead, OddFieldsReadAsAbsent) {
  // A numeric id is turned into text, while the other wrongly typed fields fall back. Of the three
  // identity entries only the object is kept, and its numeric provider reads as empty text.
  User u = User::fromJson({{"id", 12},
                           {"email", nullptr},
                           {"new_email", 5},
                           {"user_metadata", "x"},
                           {"identities", {1, "two", {{"provider", 3}}}}});
  EXPECT_EQ(u.id, "12");
  EXPECT_EQ(u.email, std::nullopt);
  EXPECT_EQ(u.newEmail, std::nullopt);
  EXPECT_EQ(u.userMetadata, json::object());
  ASSERT_EQ(u.identities.size(), 1u);
  EXPECT_EQ(u.identities[0].provider, "");
  EXPECT_THROW(User::fromJson(json::array()), RecordFormatError);
}

TEST(AccountAuthMethods, FromUser) {
  auto methods = AccountAuthMethods::fromUser(User::fromJson(userJson()));
  // email and pendingEmail are taken from the user's email and new_email.
  EXPECT_EQ(methods, (AccountAuthMethods{.hasApple = false,
                                         .hasGoogle = true,
                                         .hasEmail = true,
                                         .email = "ada@example.com",
                                         .pendingEmail = "ada@new.example.com",
                                         .methodCount = 2}));
}

TEST(AccountAuthMethods, ProvidersAndCount) {
  // Each case gives a raw user record with the expected three provider flags and method count.
  const struct {
    const char* name;
    json user;
    bool apple, google, email;
    int count;
  } cases[] = {
      // No identities: the count is the number of distinct providers in the metadata.
      {"metadata only",
       {{"app_metadata", {{"providers", {"APPLE", "email", "apple", 7}}}}},
       true,
       false,
       true,
       2},
      // Identities count as they are, even when the metadata names more.
      {"identities win the count",
       {{"identities", {{{"provider", "apple"}}}},
        {"app_metadata", {{"providers", {"email", "google"}}}}},
       true,
       true,
       true,
       1},
      {"providers not a list",
       {{"app_metadata", {{"providers", "google"}}}},
       false,
       false,
       false,
       0},
      {"nothing", json::object(), false, false, false, 0},
  };
  // In "metadata only", APPLE and apple count once and 7 is skipped, which leaves apple and email:
  // 2. In "identities win the count", the Google flag still comes from the metadata.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = AccountAuthMethods::fromUser(User::fromJson(c.user));
    EXPECT_EQ(m.hasApple, c.apple);
    EXPECT_EQ(m.hasGoogle, c.google);
    EXPECT_EQ(m.hasEmail, c.email);
    EXPECT_EQ(m.methodCount, c.count);
  }
}

// No user gives the default value, with every flag false, no emails and a zero count.
TEST(AccountAuthMethods, NoUser) {
  EXPECT_EQ(AccountAuthMethods::fromUser(std::nullopt), AccountAuthMethods{});
  auto none = AccountAuthMethods::fromUser(std::nullopt);
  EXPECT_FALSE(none.hasApple || none.hasGoogle || none.hasEmail);
  EXPECT_EQ(none.email, std::nullopt);
  EXPECT_EQ(none.pendingEmail, std::nullopt);
  EXPECT_EQ(none.methodCount, 0);
}

}  // namespace
}  // namespace vantrel
