// SavedBloc against a private local backend: a saved article's round trip, with the controller
// following the backend client's own auth stream.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/data/repositories/saved_segments_store.h"
#include "app/features/saved/presentation/bloc/saved_bloc.h"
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
using vantrel_test::pumpFor;
using vantrel_test::pumpUntil;

// Points the shared segment store at the signed-in backend user and keeps preferences in a file
// under the fixture's folder. releaseStores clears both singletons so they don't outlive the test.
class SavedIntegrationTest : public vantrel::testing::LocalClientTest {
 protected:
  void SetUp() override {
    LocalClientTest::SetUp();
    // Returns early when the base setup failed fatally, so neither store is pointed at it.
    if (HasFatalFailure()) return;
    // The shared segment store keeps its lists in the process-wide preference file.
    engine::PreferenceStore::resetInstance(dir_ / "preferences.json");
    // The id is read on each call from the client's current auth user, so the store follows
    // sign-in and sign-out; no client or no user yields nullopt.
    SavedSegmentsStore::instance().setUserIdSource([this]() -> std::optional<std::string> {
      auto user = client_ ? client_->auth().currentUser() : std::nullopt;
      if (!user) return std::nullopt;
      return user->id;
    });
  }
  std::string folderPrefix() const override { return "saved_it"; }
  // Every request gets the process-wide preference instance reset in SetUp; the path argument
  // plays no part.
  PreferencesSource preferencesAt(fs::path) override {
    return [] { return engine::PreferenceStore::instance(); };
  }
  void releaseStores() override {
    // The id source is cleared first because its lambda captures this fixture.
    SavedSegmentsStore::instance().setUserIdSource({});
    engine::PreferenceStore::resetInstance();
  }
};

TEST_F(SavedIntegrationTest, SavedArticleRoundTrip) {
  const User user = signUp("Bob");
  ASSERT_FALSE(user.id.empty());
  // Takes the lowest article id as text through an admin query; the backend must hold at least one
  // article row.
  auto ids = adminQuery(gw(), "select id::text from public.articles order by id limit 1");
  ASSERT_EQ(ids.size(), 1u);
  const std::string articleId = *ids[0][0];
  Article article;
  article.id = articleId;
  article.title = "Saved in the test";

  SavedBlocDependencies deps;
  deps.repository = repo_.get();
  deps.preferences = [] { return engine::PreferenceStore::instance(); };
  deps.authStates = &client_->auth().onAuthStateChange();
  auto bloc = std::make_unique<SavedBloc>(deps);
  auto loaded = [](SavedBloc& b) { return std::get_if<SavedLoaded>(&b.state()); };
  // The first load must end in SavedLoaded with nothing saved, as the user was just created.
  ASSERT_TRUE(pumpUntil([&] { return loaded(*bloc) != nullptr; }, 60s));
  EXPECT_TRUE(loaded(*bloc)->savedItems.empty());

  DailySegment segment;
  segment.id = "segment-kept-locally";
  segment.category = "horoscope";
  segment.title = "Leo";
  bloc->add(ToggleSaved{FeedItem::fromArticle(article, "en")});
  bloc->add(ToggleSavedSegment{segment});
  const std::string sql =
      "select 1 from public.saved_articles where user_id = $1 and article_id = $2";
  // Polls the backend table until exactly one row for this user and article exists.
  ASSERT_TRUE(pumpUntil(
      [&] {
        return adminQuery(gw(), sql, {user.id, articleId}).size() == 1;
      },
      60s));

  ASSERT_TRUE(pumpUntil([&] { return loaded(*bloc)->savedItems.size() == 2; }, 60s));
  // Runs the loop a little longer so work queued after the saves gets to run before the bloc is
  // destroyed.
  pumpFor(200ms);

  // A new controller (the next start) finds the article on the backend and the segment on this
  // machine, oldest save first, with their save times.
  bloc.reset();
  // Same dependencies, so the new bloc reads the same backend, preference store and auth stream.
  auto next = std::make_unique<SavedBloc>(deps);
  ASSERT_TRUE(
      pumpUntil([&] { return loaded(*next) && loaded(*next)->savedItems.size() == 2; }, 60s));
  const auto& items = loaded(*next)->savedItems;
  EXPECT_EQ(items[0]->id, articleId);
  EXPECT_EQ(items[1]->id, segment.id);
  EXPECT_TRUE(items[0]->savedAt && items[1]->savedAt);
  EXPECT_TRUE(items[1]->isSegment());
  EXPECT_TRUE(next->pendingSaveIds().empty());

  // Unsaving removes the row and the stored segment.
  next->add(ToggleSaved{items[0]});
  next->add(ToggleSaved{items[1]});
  ASSERT_TRUE(pumpUntil([&] { return adminQuery(gw(), sql, {user.id, articleId}).empty(); }, 60s));
  ASSERT_TRUE(pumpUntil([&] { return loaded(*next)->savedItems.empty(); }, 60s));
  // Reads the segment list straight from the store, so the unsave is checked in storage and not
  // only in the bloc state.
  auto stored = await(SavedSegmentsStore::instance().load());
  ASSERT_TRUE(stored.value);
  EXPECT_TRUE(stored.value->empty());
}

}  // namespace
