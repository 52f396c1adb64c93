// ProfileBloc against a private local backend: the profile row made by ensureProfile and changed
// through the controller, which follows the backend client's own auth stream.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/features/profile/presentation/bloc/profile_bloc.h"
#include "engine/preferences.h"
#include "local_backend_harness.h"
#include "tests/app/support/local_client_test.h"
#include "tests/support/task_outcome.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using local_backend::testing::adminQuery;
using namespace vantrel;

namespace {

using vantrel_test::await;
using vantrel_test::pumpUntil;

// Fixture that hands out one preference store per test: openStore opens it on the first call and
// every later call returns that same store, while releaseStores drops it so a later openStore
// opens it again.
class ProfileIntegrationTest : public vantrel::testing::LocalClientTest {
 protected:
  std::string folderPrefix() const override { return "profile_it"; }
  PreferencesSource preferencesAt(fs::path path) override {
    // The source captures this, so it must not run after the fixture is gone; each call goes
    // through openStore and yields the one shared store.
    return [this, path] { return openStore(path); };
  }
  void releaseStores() override { store_.reset(); }

  engine::Task<std::shared_ptr<engine::PreferenceStore>> openStore(fs::path path) {
    if (!store_) store_ = co_await engine::PreferenceStore::open(path);
    co_return store_;
  }

  std::shared_ptr<engine::PreferenceStore> store_;
};

TEST_F(ProfileIntegrationTest, ProfileRowIsMadeByEnsureProfileAndChangedThroughTheController) {
  const User user = signUp("Ann Lee");
  ASSERT_FALSE(user.id.empty());
  // A fresh sign-up has no profile row yet, so the row found after loading must have been made by
  // the controller's own load.
  ASSERT_TRUE(adminQuery(gw(), "select 1 from public.profiles where id = $1", {user.id}).empty());

  ProfileBlocDependencies deps;
  deps.repository = repo_.get();
  deps.authStates = &client_->auth().onAuthStateChange();
  auto bloc = std::make_unique<ProfileBloc>(deps);
  // The controller learns the user from the auth stream, so loading is waited for rather than
  // assumed; 60 seconds leaves room for a slow local backend.
  ASSERT_TRUE(pumpUntil([&] { return bloc->state().isProfileLoaded; }, 60s));
  EXPECT_EQ(bloc->state().userName, "Ann Lee");
  EXPECT_EQ(bloc->state().userEmail, *user.email);
  EXPECT_FALSE(bloc->state().hasCompletedSetup);
  ASSERT_EQ(adminQuery(gw(), "select 1 from public.profiles where id = $1", {user.id}).size(), 1u);

  const auto& keys = allCategoryKeys();
  // Toggles the keys at indices 0, 4 and 9 of the full list; the order sent is the order expected
  // in the stored array.
  for (int i : {0, 4, 9}) bloc->add(ToggleCategory{keys[i]});
  bloc->add(SelectRegion{"Europe"});
  bloc->add(UpdateProfile{"Ann B. Lee", *user.email});
  bloc->add(FinishSetup{});
  const std::string sql =
      "select array_to_string(selected_categories, '|'), preferred_region, has_completed_setup, "
      "name from public.profiles where id = $1";
  // In the order the listener chose them.
  const std::vector<std::string> chosen{keys[0], keys[4], keys[9]};
  std::string expectedCats;
  // Joins with '|' to match array_to_string in the query, e.g. keys a, b, c become "a|b|c".
  for (const auto& k : chosen) expectedCats += (expectedCats.empty() ? "" : "|") + k;
  std::vector<std::optional<std::string>> row;
  // Events are applied asynchronously, so the query is polled until every field matches; row keeps
  // the last read so the failure message can show it.
  const bool stored = pumpUntil(
      [&] {
        auto rows = adminQuery(gw(), sql, {user.id});
        if (rows.size() != 1) return false;
        row = rows[0];
        // Postgres gives a true boolean as "t" in text form, so has_completed_setup is compared
        // against that string.
        return row[2] == "t" && row[1] == "Europe" && row[3] == "Ann B. Lee" &&
               row[0] == expectedCats;
      },
      60s);
  ASSERT_TRUE(stored) << "row: " << row[0].value_or("-") << " / " << row[1].value_or("-") << " / "
                      << row[2].value_or("-") << " / " << row[3].value_or("-");
  EXPECT_FALSE(bloc->state().errorMessage);

  // A fresh controller reads the changes back from the row.
  bloc.reset();
  // The first controller was destroyed just before, so this one's state can only come from reading
  // the stored row.
  auto again = std::make_unique<ProfileBloc>(deps);
  ASSERT_TRUE(pumpUntil([&] { return again->state().isProfileLoaded; }, 60s));
  EXPECT_EQ(again->state().userName, "Ann B. Lee");
  EXPECT_EQ(again->state().preferredRegion, "Europe");
  EXPECT_EQ(again->state().selectedCategories, chosen);
  EXPECT_TRUE(again->state().hasCompletedSetup);
}

}  // namespace
