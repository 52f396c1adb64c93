// FeedBloc with its default local stores: the listened marks and onboarding choices come from a
// real preference file.

#include <gtest/gtest.h>

#include "../support/fake_app_repository.h"
#include "../utils/store_test_support.h"
#include "app/core/utils/article_listen_progress.h"
#include "app/features/feed/presentation/bloc/feed_bloc.h"
#include "feed_test_support.h"

namespace vantrel {
namespace {

using namespace vantrel::testing;
using std::chrono::minutes;
using Ids = std::vector<std::string>;

class FeedBlocStoresTest : public StoreTest {};

TEST_F(FeedBlocStoresTest, StoredMarksAndOnboardingChoicesShapeTheFeed) {
  loop_.setNow(fixedNow());
  writeFile({{"article_listen_progress", {"b"}},
             {"onboarding_categories", {"Sports"}},
             {"onboarding_region", "europe"}});
  FakeAppRepository repo;  // nobody signed in: no profile row
  repo.userFeed.otherwise({article({.id = "a", .age = minutes(1), .categories = {"Sports"}}),
                           article({.id = "b", .age = minutes(2), .categories = {"Sports"}}),
                           article({.id = "c", .age = minutes(3), .categories = {"Sports"}})});
  FeedBloc bloc(FeedBlocDependencies{.repository = &repo});
  bloc.add(LoadFeed{"en", std::nullopt, std::nullopt});
  loop_.runUntilIdle();

  const auto* loaded = std::get_if<FeedLoaded>(&bloc.state());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(idsOf(loaded->items), (Ids{"a", "c", "b"}));
  EXPECT_EQ(loaded->categories, Ids{"Sports"});
  auto feed = repo.callsTo("getUserFeed");
  ASSERT_EQ(feed.size(), 1u);
  EXPECT_EQ(feed[0].region, "Europe");

  // Playback marks "a" as finished: the feed moves it down by itself and the mark is stored.
  run(ArticleListenProgress::mark("a"));
  loop_.runUntilIdle();
  loaded = std::get_if<FeedLoaded>(&bloc.state());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(idsOf(loaded->items), (Ids{"c", "b", "a"}));
  EXPECT_EQ(repo.callsTo("getUserFeed").size(), 1u) << "no refetch";
  EXPECT_EQ(fileContents()["article_listen_progress"], (nlohmann::json{"b", "a"}));

  bloc.close();
}

}  // namespace
}  // namespace vantrel
