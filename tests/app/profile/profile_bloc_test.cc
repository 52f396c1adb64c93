// ProfileBloc with a scripted repository and in-memory onboarding choices: the guest and signed-in
// loads, the set-up rule, where each change is saved, and the failure texts.

#include "app/features/profile/presentation/bloc/profile_bloc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/backend/backend_client.h"
#include "app/data/backend/session_storage.h"
#include "engine/preferences.h"
#include "engine/testing/fake_http_client.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "tests/app/support/recording_app_repository.h"

namespace {

using engine::testing::FakeLoop;
using engine::testing::LogCapture;
using nlohmann::json;
using namespace vantrel;

// Onboarding choices held in public fields. Each save records its name in saves and then throws
// the text in failing for that name, so a failed save is still listed and leaves its field
// unchanged.
class MemoryOnboarding final : public OnboardingChoices {
 public:
  std::optional<std::string> region;
  std::optional<std::string> language;
  std::vector<std::string> categories;
  bool setupCompleted = false;
  // Names of the saves called, in call order, including the ones that threw.
  std::vector<std::string> saves;
  // Save name ("region", "language", "categories", "setup") → error text of every such save.
  std::map<std::string, std::string> failing;

  engine::Task<std::optional<std::string>> getRegion() override { co_return region; }
  engine::Task<std::optional<std::string>> getLanguage() override { co_return language; }
  engine::Task<std::vector<std::string>> getCategories() override { co_return categories; }
  engine::Task<bool> isSetupCompleted() override { co_return setupCompleted; }
  engine::Task<void> saveRegion(std::string r) override {
    check("region");
    region = r;
    co_return;
  }
  engine::Task<void> saveLanguage(std::string c) override {
    check("language");
    language = c;
    co_return;
  }
  engine::Task<void> saveCategories(std::vector<std::string> c) override {
    check("categories");
    categories = c;
    co_return;
  }
  engine::Task<void> saveSetupCompleted() override {
    check("setup");
    setupCompleted = true;
    co_return;
  }

 private:
  // Runs before the assignment in each save, so the throw skips it.
  void check(const std::string& what) {
    saves.push_back(what);
    if (auto it = failing.find(what); it != failing.end()) throw std::runtime_error(it->second);
  }
};

// Every user built here has the id "user-1". Only the e-mail and the metadata vary, and the
// metadata defaults to an empty JSON object.
User userWith(std::optional<std::string> email, json metadata = json::object()) {
  User u;
  u.id = "user-1";
  u.email = std::move(email);
  u.userMetadata = std::move(metadata);
  return u;
}

// The selection in the order the profile keeps it.
template <class Range>
std::vector<std::string> inOrder(const Range& selection) {
  return std::vector<std::string>(selection.begin(), selection.end());
}

// The first n category keys in allCategoryKeys order. For example, keys(3) gives three, which the
// set-up cases count as enough, and keys(2) gives two, which they do not.
std::vector<std::string> keys(size_t n) {
  const auto& all = allCategoryKeys();
  return std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(n));
}

class ProfileBlocTest : public ::testing::Test {
 protected:
  // The bloc goes before cancelDetachedTasks so no task of its own is left for the cancel to meet
  // after it is destroyed.
  ~ProfileBlocTest() override {
    bloc.reset();
    engine::cancelDetachedTasks();
  }

  // Builds a new bloc from the fixture's current repo, auth stream and onboarding object. Tests
  // that replace those objects must call this afterwards. Every published state is appended to
  // states.
  void make() {
    ProfileBlocDependencies deps;
    deps.repository = &repo;
    deps.authStates = &auth;
    deps.onboarding = onboarding;
    bloc = std::make_unique<ProfileBloc>(std::move(deps));
    sub = bloc->listen([this](const ProfileState& s) { states.push_back(s); });
  }
  // The user is set before the signedIn event so the load that the event starts finds it;
  // runUntilIdle lets that load finish.
  void signIn(User u) {
    repo.user = std::move(u);
    auth.add(AuthState{AuthChangeEvent::signedIn, std::nullopt});
    loop.runUntilIdle();
  }
  // A signed-in listener whose profile row is given, loaded.
  void loadSignedIn(json row, User u = userWith("ann@example.com")) {
    repo.profile = row;
    make();
    signIn(std::move(u));
  }
  // An initialSession event while repo.user is empty gives a guest load, whose choices come from
  // the onboarding object.
  void loadGuest() {
    make();
    auth.add(AuthState{AuthChangeEvent::initialSession, std::nullopt});
    loop.runUntilIdle();
  }
  const ProfileState& state() const { return bloc->state(); }

  FakeLoop loop;
  LogCapture log;
  vantrel::testing::RecordingAppRepository repo;
  // Events added here before make() still reach the bloc, which
  // TheLatestAuthEventLoadsRightAfterConstruction relies on.
  engine::ReplayStream<AuthState> auth;
  std::shared_ptr<MemoryOnboarding> onboarding = std::make_shared<MemoryOnboarding>();
  std::unique_ptr<ProfileBloc> bloc;
  std::vector<ProfileState> states;
  engine::Subscription sub;
};

TEST_F(ProfileBlocTest, StartsAsAnUnloadedGuestWithTheSixteenCategories) {
  make();
  EXPECT_EQ(state().userName, "Guest");
  EXPECT_EQ(state().userEmail, "");
  EXPECT_EQ(state().availableCategories.size(), 16u);
  EXPECT_EQ(state().availableCategories.front(), "Society & Human Rights");
  EXPECT_EQ(state().availableCategories.back(), "Future & Innovation");
  EXPECT_FALSE(state().isProfileLoaded);
  EXPECT_FALSE(state().hasCompletedSetup);
}

// clearError wins over an errorMessage given in the same call, and fields left out keep the old
// value, so language and region cannot be cleared this way.
TEST_F(ProfileBlocTest, CopyKeepsWhatIsNotGivenAndCannotRemoveLanguageOrRegion) {
  ProfileState s;
  s.preferredLanguage = "es";
  s.preferredRegion = "Europe";
  s.errorMessage = "old";
  auto c = s.copyWith({.userName = "Ann", .errorMessage = "ignored", .clearError = true});
  EXPECT_EQ(c.userName, "Ann");
  EXPECT_EQ(c.preferredLanguage, "es");
  EXPECT_EQ(c.preferredRegion, "Europe");
  EXPECT_FALSE(c.errorMessage);
  EXPECT_EQ(s.copyWith({.errorMessage = "new"}).errorMessage, "new");
}

// ---- the set-up rule ------------------------------------------------------------------------

TEST_F(ProfileBlocTest, SetUpRuleForGuestsAndSignedInListeners) {
  // Each case sets the stored flag, the number of categories and the language, either in the
  // onboarding object or in the profile row.
  struct Case {
    const char* name;
    bool signedIn;
    bool storedFlag;
    size_t categories;
    std::optional<std::string> language;  // guest: the stored one; signed in: the row's column
    bool expected;
  };
  const std::vector<Case> cases = {
      {"guest, flag stored", false, true, 0, std::nullopt, true},
      {"guest, 3 categories and a language", false, false, 3, "es", true},
      {"guest, 3 categories, no language chosen", false, false, 3, std::nullopt, false},
      {"guest, 2 categories and a language", false, false, 2, "en", false},
      {"signed in, flag in the row", true, true, 0, "en", true},
      {"signed in, 3 categories, no flag in the row", true, false, 3, std::nullopt, true},
      {"signed in, 2 categories", true, false, 2, "uk", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh repository and onboarding object for each case, which make() picks up when
    // loadSignedIn or loadGuest builds the next bloc.
    repo = vantrel::testing::RecordingAppRepository{};
    onboarding = std::make_shared<MemoryOnboarding>();
    const auto cats = keys(c.categories);
    if (c.signedIn) {
      json row = {{"name", "Ann"},
                  {"selected_categories", std::vector<std::string>(cats.begin(), cats.end())}};
      // A column is absent from the row unless the case sets it, so "no flag" means the key is
      // missing, not false.
      if (c.storedFlag) row["has_completed_setup"] = true;
      if (c.language) row["language"] = *c.language;
      loadSignedIn(row);
    } else {
      onboarding->setupCompleted = c.storedFlag;
      onboarding->categories = cats;
      onboarding->language = c.language;
      loadGuest();
    }
    EXPECT_TRUE(state().isProfileLoaded);
    EXPECT_EQ(state().selectedCategories.size(), c.categories);
    // Traced from the cases, a guest with three categories still needs a language ("es" gives
    // true, none gives false), while a signed-in listener with three categories is set up with no
    // flag and no language. Two categories are not enough in either case.
    EXPECT_EQ(state().hasCompletedSetup, c.expected);
  }
}

// SelectLanguage alone leaves hasCompletedSetup false for a guest with three categories. Only the
// next LoadProfile, which reads the stored language back, turns it true.
TEST_F(ProfileBlocTest, GuestChoosingALanguageNeedsFinishSetupOrTheNextLoad) {
  onboarding->categories = keys(3);
  loadGuest();
  ASSERT_FALSE(state().hasCompletedSetup);
  bloc->add(SelectLanguage{"es"});
  loop.runUntilIdle();
  EXPECT_EQ(state().preferredLanguage, "es");
  EXPECT_FALSE(state().hasCompletedSetup);
  // The choice is stored where the next load finds it.
  EXPECT_EQ(repo.persistedLanguages, std::vector<std::string>{"es"});
  EXPECT_EQ(onboarding->language, "es");
  bloc->add(LoadProfile{});
  loop.runUntilIdle();
  EXPECT_TRUE(state().hasCompletedSetup);
}

// With two categories, FinishSetup publishes no state and calls no save. After a toggle adds the
// sixth key (index 5), there are three, and the flag goes to the onboarding object, with no row
// write for a guest.
TEST_F(ProfileBlocTest, FinishSetupNeedsThreeCategoriesAndSavesWhereTheListenerLives) {
  onboarding->categories = keys(2);
  loadGuest();
  const auto before = states.size();
  bloc->add(FinishSetup{});
  loop.runUntilIdle();
  EXPECT_EQ(states.size(), before);
  EXPECT_TRUE(onboarding->saves.empty());

  bloc->add(ToggleCategory{allCategoryKeys()[5]});
  bloc->add(FinishSetup{});
  loop.runUntilIdle();
  EXPECT_TRUE(state().hasCompletedSetup);
  EXPECT_TRUE(onboarding->setupCompleted);
  EXPECT_TRUE(repo.upserts.empty());
}

// On a FinishSetup whose upsert fails, only the flag column is sent. The state still shows set up,
// and the failure reaches the log but not errorMessage.
TEST_F(ProfileBlocTest, SignedInFinishSetupWritesTheRowAndAFailureIsOnlyLogged) {
  loadSignedIn({{"name", "Ann"}, {"selected_categories", {"Sports", "Good News", "World News"}}});
  // Three categories already count as set up; a fresh profile without them does not.
  ASSERT_TRUE(state().hasCompletedSetup);
  bloc->add(ClearAllCategories{});
  loop.runUntilIdle();
  bloc->add(SelectAllCategories{});
  loop.runUntilIdle();
  repo.upserts.clear();
  // Only the next upsertProfile call fails, with "row locked" as its text.
  repo.failNext("upsertProfile", "row locked");
  bloc->add(FinishSetup{});
  loop.runUntilIdle();
  ASSERT_EQ(repo.upserts.size(), 1u);
  EXPECT_EQ(repo.upserts[0], (nlohmann::ordered_json{{"has_completed_setup", true}}));
  EXPECT_TRUE(state().hasCompletedSetup);
  EXPECT_FALSE(state().errorMessage);
  EXPECT_TRUE(log.contains("Finish setup failed: row locked"));
}

// ---- loading --------------------------------------------------------------------------------

TEST_F(ProfileBlocTest, SignedInNameAndEmailResolution) {
  struct Case {
    const char* name;
    json row;
    std::optional<std::string> userEmail;
    json metadata;
    std::string expectedName;
    std::string expectedEmail;
  };
  // From the cases, a row name is kept unless it is "New User", "Guest" or "User". Then the
  // trimmed metadata name is used, then full_name when that name is blank, then the e-mail's part
  // before "@", and "User" when none exists. The row's e-mail wins over the account's, and no
  // e-mail gives "".
  const std::vector<Case> cases = {
      {"own name kept",
       {{"name", "Ann Lee"}, {"email", "ann@row.test"}},
       "ann@auth.test",
       {{"name", "Meta"}},
       "Ann Lee",
       "ann@row.test"},
      {"New User → metadata name",
       {{"name", "New User"}},
       "ann@auth.test",
       {{"name", "  Annie  "}, {"full_name", "Ann Full"}},
       "Annie",
       "ann@auth.test"},
      {"blank metadata name → full name",
       {{"name", "Guest"}},
       "ann@auth.test",
       {{"name", "   "}, {"full_name", "Ann Full"}},
       "Ann Full",
       "ann@auth.test"},
      {"no metadata → e-mail mailbox",
       {{"name", "User"}},
       "ann.lee@auth.test",
       json::object(),
       "ann.lee",
       "ann.lee@auth.test"},
      {"no name, no metadata, no e-mail", json::object(), std::nullopt, json::object(), "User", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    repo = vantrel::testing::RecordingAppRepository{};
    loadSignedIn(c.row, userWith(c.userEmail, c.metadata));
    EXPECT_EQ(state().userName, c.expectedName);
    EXPECT_EQ(state().userEmail, c.expectedEmail);
  }
}

// ensuredFor records each user passed to ensureProfile. Exactly one call for "user-1" shows the
// row was read through it.
TEST_F(ProfileBlocTest, SignedInLoadReadsTheRowThroughEnsureProfile) {
  loadSignedIn({{"name", "Ann"},
                {"preferred_region", "Europe"},
                {"language", "uk"},
                {"selected_categories", {"Sports", "Good News"}}});
  ASSERT_EQ(repo.ensuredFor.size(), 1u);
  EXPECT_EQ(repo.ensuredFor[0]->id, "user-1");
  EXPECT_EQ(state().preferredRegion, "Europe");
  EXPECT_EQ(state().preferredLanguage, "uk");
  EXPECT_EQ(state().selectedCategories, (std::vector<std::string>{"Sports", "Good News"}));
  EXPECT_FALSE(state().errorMessage);
}

// hold keeps ensureProfile pending until complete(). Meanwhile the reload has published
// isProfileLoaded false but still shows the old name "Ann", and only the finished load brings "Ann
// Renamed".
TEST_F(ProfileBlocTest, ATokenRefreshReloadsWithTheProgressFlagDownUntilTheLoadPublishes) {
  loadSignedIn({{"name", "Ann"}});
  ASSERT_TRUE(state().isProfileLoaded);
  auto gate = repo.hold("ensureProfile");
  repo.profile = {{"name", "Ann Renamed"}};
  auth.add(AuthState{AuthChangeEvent::tokenRefreshed, std::nullopt});
  loop.runUntilIdle();
  EXPECT_FALSE(state().isProfileLoaded);
  EXPECT_EQ(state().userName, "Ann");
  gate->complete();
  loop.runUntilIdle();
  EXPECT_TRUE(state().isProfileLoaded);
  EXPECT_EQ(state().userName, "Ann Renamed");
}

TEST_F(ProfileBlocTest, AFailedFirstLoadEndsLoadedWithoutChoicesAndShowsTheError) {
  repo.failNext("ensureProfile", "connection refused");
  repo.profile = {{"name", "Ann"}, {"selected_categories", {"Sports", "Good News", "World News"}}};
  make();
  signIn(userWith("ann.lee@example.com"));
  EXPECT_TRUE(state().isProfileLoaded);
  EXPECT_TRUE(state().hasCompletedSetup) << "no set-up screen on a guess";
  EXPECT_EQ(state().userName, "ann.lee");
  EXPECT_EQ(state().userEmail, "ann.lee@example.com");
  EXPECT_TRUE(state().selectedCategories.empty());
  EXPECT_FALSE(state().preferredLanguage);
  EXPECT_FALSE(state().preferredRegion);
  EXPECT_EQ(state().errorMessage, "Profile could not be loaded: connection refused");
  EXPECT_TRUE(log.containsPrefix("Auth failure: connection refused, stack: "));
}

// When reading the current user fails, the load still ends loaded, with the name "User" and an
// empty e-mail, and the failure is logged with a stack.
TEST_F(ProfileBlocTest, AFailureReadingTheUserFallsBackToUser) {
  make();
  repo.failCurrentUser("backend not initialised");
  bloc->add(LoadProfile{});
  loop.runUntilIdle();
  EXPECT_TRUE(state().isProfileLoaded);
  EXPECT_EQ(state().userName, "User");
  EXPECT_EQ(state().userEmail, "");
  EXPECT_TRUE(log.containsPrefix("Auth failure: backend not initialised, stack: "));
}

TEST_F(ProfileBlocTest, AuthEventsDecideBetweenReloadResetAndNothing) {
  struct Case {
    AuthChangeEvent event;
    int loads;
    bool reset;
  };
  // From the table, four events start one ensureProfile each, signedOut resets the state to its
  // default without loading, and the other three leave both alone.
  const std::vector<Case> cases = {
      {AuthChangeEvent::initialSession, 1, false},
      {AuthChangeEvent::signedIn, 1, false},
      {AuthChangeEvent::tokenRefreshed, 1, false},
      {AuthChangeEvent::userUpdated, 1, false},
      {AuthChangeEvent::signedOut, 0, true},
      {AuthChangeEvent::passwordRecovery, 0, false},
      {AuthChangeEvent::userDeleted, 0, false},
      {AuthChangeEvent::mfaChallengeVerified, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(authChangeEventName(c.event)));
    repo = vantrel::testing::RecordingAppRepository{};
    loadSignedIn({{"name", "Ann"}});
    // The count before the event is taken after the initial load, so the difference counts only
    // the event's own reload.
    const int before = repo.count("ensureProfile");
    ASSERT_EQ(state().userName, "Ann");
    auth.add(AuthState{c.event, std::nullopt});
    loop.runUntilIdle();
    EXPECT_EQ(repo.count("ensureProfile") - before, c.loads);
    EXPECT_EQ(state() == ProfileState{}, c.reset);
  }
}

// After sign-out the state is the default guest, not the onboarding region. The guest's stored
// "Asia" returns only with the next LoadProfile, which finds no user.
TEST_F(ProfileBlocTest, SignOutShowsTheGuestAgainAndTheGuestsChoicesComeBackWithTheNextLoad) {
  onboarding->region = "Asia";
  loadSignedIn({{"name", "Ann"}, {"preferred_region", "Europe"}});
  ASSERT_EQ(state().preferredRegion, "Europe");
  repo.user.reset();
  auth.add(AuthState{AuthChangeEvent::signedOut, std::nullopt});
  loop.runUntilIdle();
  EXPECT_EQ(state(), ProfileState{});
  EXPECT_EQ(state().userName, "Guest");
  EXPECT_EQ(state().userEmail, "");
  bloc->add(LoadProfile{});
  loop.runUntilIdle();
  EXPECT_EQ(state().preferredRegion, "Asia");
}

// The initialSession event is added before the bloc exists, and the bloc still loads from it; the
// region is set after the event and before construction.
TEST_F(ProfileBlocTest, TheLatestAuthEventLoadsRightAfterConstruction) {
  auth.add(AuthState{AuthChangeEvent::initialSession, std::nullopt});
  onboarding->region = "Africa";
  make();
  loop.runUntilIdle();
  EXPECT_TRUE(state().isProfileLoaded);
  EXPECT_EQ(state().preferredRegion, "Africa");
}

// After close() the auth stream has no listeners left.
TEST_F(ProfileBlocTest, CloseEndsTheAuthSubscription) {
  make();
  bloc->close();
  EXPECT_EQ(auth.listenerCount(), 0u);
}

// ---- changes and where they go --------------------------------------------------------------

TEST_F(ProfileBlocTest, TogglingACategoryTwiceReturnsToTheStartAndSavesTwice) {
  loadSignedIn({{"name", "Ann"}, {"selected_categories", {"Sports"}}});
  // Writes from the initial load are cleared so the two upserts counted below are the toggles'
  // own.
  repo.upserts.clear();
  bloc->add(ToggleCategory{"Good News"});
  bloc->add(ToggleCategory{"Good News"});
  loop.runUntilIdle();
  EXPECT_EQ(state().selectedCategories, std::vector<std::string>{"Sports"});
  // Each toggle writes once, so two toggles make two upserts even though the second undoes the
  // first.
  ASSERT_EQ(repo.upserts.size(), 2u);
  // Both column generations, since a load reads "categories" before "selected_categories".
  EXPECT_EQ(repo.upserts[0],
            (nlohmann::ordered_json{{"selected_categories", {"Sports", "Good News"}},
                                    {"categories", {"Sports", "Good News"}}}));
  EXPECT_EQ(repo.upserts[1], (nlohmann::ordered_json{{"selected_categories", {"Sports"}},
                                                     {"categories", {"Sports"}}}));
}

// While the first upsert is held, both the region and the category are already in the state, and a
// second upsert has been recorded. Completing the gate only lets the held write finish before
// teardown.
TEST_F(ProfileBlocTest, ChangesArePublishedBeforeTheirSaveFinishes) {
  loadSignedIn({{"name", "Ann"}});
  auto gate = repo.hold("upsertProfile");
  bloc->add(SelectRegion{"Europe"});
  bloc->add(ToggleCategory{"Sports"});
  loop.runUntilIdle();
  // The second change did not wait for the first save.
  EXPECT_EQ(state().preferredRegion, "Europe");
  EXPECT_EQ(state().selectedCategories, std::vector<std::string>{"Sports"});
  EXPECT_EQ(repo.upserts.size(), 2u);
  gate->complete();
  loop.runUntilIdle();
}

// For a guest, categories, region and language go to the onboarding object, and the language is
// also persisted through the repository. UpdateProfile still sends one upsert carrying name and
// full_name, and its name and e-mail show in the state.
TEST_F(ProfileBlocTest, GuestChangesGoToTheOnboardingPreferences) {
  loadGuest();
  bloc->add(ToggleCategory{"Sports"});
  bloc->add(SelectRegion{"Europe"});
  bloc->add(SelectLanguage{"uk"});
  bloc->add(UpdateProfile{"Ann", "ann@example.com"});
  loop.runUntilIdle();
  EXPECT_EQ(onboarding->categories, std::vector<std::string>{"Sports"});
  EXPECT_EQ(onboarding->region, "Europe");
  EXPECT_EQ(onboarding->language, "uk");
  EXPECT_EQ(repo.persistedLanguages, std::vector<std::string>{"uk"});
  // The repository ignores a profile write without a user; only the name is ever sent.
  ASSERT_EQ(repo.upserts.size(), 1u);
  EXPECT_EQ(repo.upserts[0], (nlohmann::ordered_json{{"name", "Ann"}, {"full_name", "Ann"}}));
  EXPECT_EQ(state().userName, "Ann");
  EXPECT_EQ(state().userEmail, "ann@example.com");
}

// For a signed-in listener the region goes to the row, and the language goes through
// persistAppLanguage rather than an upsert. The onboarding object is not touched.
TEST_F(ProfileBlocTest, SignedInChangesGoToTheProfileRow) {
  loadSignedIn({{"name", "Ann"}});
  repo.upserts.clear();
  bloc->add(SelectRegion{"Europe"});
  bloc->add(SelectLanguage{"es"});
  bloc->add(UpdateProfile{"Ann Lee", "new@example.com"});
  loop.runUntilIdle();
  ASSERT_EQ(repo.upserts.size(), 2u);
  EXPECT_EQ(repo.upserts[0], (nlohmann::ordered_json{{"preferred_region", "Europe"}}));
  EXPECT_EQ(repo.upserts[1],
            (nlohmann::ordered_json{{"name", "Ann Lee"}, {"full_name", "Ann Lee"}}));
  EXPECT_EQ(repo.persistedLanguages, std::vector<std::string>{"es"});
  EXPECT_TRUE(onboarding->saves.empty());
}

// From the cases, each failure text is the action's own prefix, followed by ": " and the thrown
// text. The same text starts a log line, and ProfileErrorShown clears it.
TEST_F(ProfileBlocTest, AFailedSaveKeepsTheChoiceAndShowsItsTextUntilAcknowledged) {
  struct Case {
    const char* name;
    ProfileEvent event;
    const char* failingCall;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"toggle", ToggleCategory{"Sports"}, "upsertProfile", "Category persistence failed: boom"},
      {"select all", SelectAllCategories{}, "upsertProfile", "Select all categories failed: boom"},
      {"clear all", ClearAllCategories{}, "upsertProfile", "Clear all categories failed: boom"},
      {"region", SelectRegion{"Europe"}, "upsertProfile", "Region persistence failed: boom"},
      {"language", SelectLanguage{"es"}, "persistAppLanguage", "Language persistence failed: boom"},
      {"name", UpdateProfile{"Ann Lee", "a@b.c"}, "upsertProfile", "Profile update failed: boom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The repository and the log are cleared for each case, so the log check and failNext see only
    // this case.
    repo = vantrel::testing::RecordingAppRepository{};
    log.clear();
    loadSignedIn({{"name", "Ann"}, {"selected_categories", {"Good News"}}});
    repo.failNext(c.failingCall, "boom");
    bloc->add(c.event);
    loop.runUntilIdle();
    EXPECT_EQ(state().errorMessage, c.message);
    EXPECT_TRUE(log.containsPrefix(c.message));
    bloc->add(ProfileErrorShown{});
    loop.runUntilIdle();
    EXPECT_FALSE(state().errorMessage);
  }
  // The failed choices stayed on screen.
  EXPECT_EQ(state().userName, "Ann Lee");
}

// A throwing onboarding save keeps "Europe" in the state and shows "Region persistence failed: "
// plus the thrown text.
TEST_F(ProfileBlocTest, AFailedGuestSaveShowsTheErrorAndKeepsTheValue) {
  onboarding->failing["region"] = "read-only file system";
  loadGuest();
  bloc->add(SelectRegion{"Europe"});
  loop.runUntilIdle();
  EXPECT_EQ(state().preferredRegion, "Europe");
  EXPECT_EQ(state().errorMessage, "Region persistence failed: read-only file system");
}

}  // namespace

namespace {

// A guest's choices go through the onboarding preferences into the preference file, and the next
// controller (the next start) reads them back.
TEST(ProfileBlocGuestPersistence, ChoicesSurviveARestart) {
  FakeLoop loop;
  LogCapture log;
  // The directory name includes the process id, and any leftover directory is removed before use.
  const auto dir =
      std::filesystem::temp_directory_path() / ("profile_guest_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto path = dir / "preferences.json";
  // Points the preference store at a file in that directory. No onboarding dependency is given to
  // either bloc below.
  engine::PreferenceStore::resetInstance(path);
  vantrel::testing::RecordingAppRepository repo;
  engine::ReplayStream<AuthState> auth;
  auth.add(AuthState{AuthChangeEvent::initialSession, std::nullopt});
  const auto& keys = allCategoryKeys();
  {
    ProfileBlocDependencies deps;
    deps.repository = &repo;
    deps.authStates = &auth;
    ProfileBloc bloc(deps);
    loop.runUntilIdle();
    ASSERT_TRUE(bloc.state().isProfileLoaded);
    // Keys 1 to 3 make three categories, so FinishSetup within the same run completes setup.
    for (int i : {1, 2, 3}) bloc.add(ToggleCategory{keys[i]});
    bloc.add(SelectRegion{"Europe"});
    bloc.add(SelectLanguage{"es"});
    bloc.add(FinishSetup{});
    loop.runUntilIdle();
    EXPECT_FALSE(bloc.state().errorMessage);
  }
  // Resetting to the same path starts a fresh store instance over the file the first bloc wrote,
  // which is what a restart would find.
  engine::PreferenceStore::resetInstance(path);
  ProfileBlocDependencies deps;
  deps.repository = &repo;
  deps.authStates = &auth;
  ProfileBloc next(deps);
  loop.runUntilIdle();
  EXPECT_TRUE(next.state().isProfileLoaded);
  EXPECT_EQ(next.state().selectedCategories, (std::vector<std::string>{keys[1], keys[2], keys[3]}));
  EXPECT_EQ(next.state().preferredRegion, "Europe");
  EXPECT_EQ(next.state().preferredLanguage, "es");
  // All four choices and the set-up flag come back from the file, and the listener is still the
  // guest.
  EXPECT_TRUE(next.state().hasCompletedSetup);
  EXPECT_EQ(next.state().userName, "Guest");
  // Pending tasks are cancelled before the store is reset to its default and the temporary
  // directory is deleted.
  engine::cancelDetachedTasks();
  engine::PreferenceStore::resetInstance();
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace vantrel {
namespace {

// Quick taps while a write is on its way: the writes go one at a time and the last one stored is
// the newest choice, so no tap is lost to an older write arriving late.
TEST_F(ProfileBlocTest, QuickCategoryTapsEndWithTheNewestSetStored) {
  // The row starts with an empty category list, so each tap adds a key.
  loadSignedIn(json{{"id", "user-1"}, {"selected_categories", json::array()}});
  repo.upserts.clear();
  const auto& all = allCategoryKeys();
  auto gate = repo.hold("upsertProfile");
  bloc->add(ToggleCategory{all[0]});
  loop.runUntilIdle();
  bloc->add(ToggleCategory{all[4]});
  bloc->add(ToggleCategory{all[9]});
  loop.runUntilIdle();
  // Three keys are in the state, but only the first tap's write has started. The two later taps
  // wait behind the held write and are then sent as one write with the newest set, so the last
  // stored value is never an older set.
  EXPECT_EQ(repo.upserts.size(), 1u) << "the later taps wait for the write on its way";
  EXPECT_EQ(state().selectedCategories, (std::vector<std::string>{all[0], all[4], all[9]}));
  gate->complete();
  loop.runUntilIdle();
  ASSERT_EQ(repo.upserts.size(), 2u) << "the two waiting taps are written once, together";
  const auto stored = repo.upserts.back()["selected_categories"].get<std::vector<std::string>>();
  EXPECT_EQ(stored, (std::vector<std::string>{all[0], all[4], all[9]}));
}

}  // namespace
}  // namespace vantrel

namespace {

// ---- the listener's order -------------------------------------------------------------------

TEST_F(ProfileBlocTest, CategoriesKeepTheListenersOrder) {
  // Adding "Good News" appends it at the end, and removing "Sports" drops it from the middle
  // without re-sorting. The state and both row columns keep the resulting order.
  loadSignedIn({{"name", "Ann"}, {"selected_categories", {"World News", "Sports", "Business"}}});
  EXPECT_EQ(inOrder(state().selectedCategories),
            (std::vector<std::string>{"World News", "Sports", "Business"}));
  repo.upserts.clear();
  bloc->add(ToggleCategory{"Good News"});
  bloc->add(ToggleCategory{"Sports"});
  loop.runUntilIdle();
  const std::vector<std::string> expected{"World News", "Business", "Good News"};
  EXPECT_EQ(inOrder(state().selectedCategories), expected);
  ASSERT_FALSE(repo.upserts.empty());
  EXPECT_EQ(repo.upserts.back()["categories"], nlohmann::ordered_json(expected));
  EXPECT_EQ(repo.upserts.back()["selected_categories"], nlohmann::ordered_json(expected));
}

// ---- a profile that cannot be read ----------------------------------------------------------

// The real repository over an HTTP double whose profile reads fail: a failed read is not taken
// for the listener's profile, nothing is written back, and the next session event tries again.
class ProfileReadFailureTest : public ::testing::Test {
 protected:
  // A real BackendClient and AppRepository over the fake HTTP client, with in-memory session
  // storage and no auto refresh or session restore.
  ProfileReadFailureTest() {
    BackendClientOptions options;
    options.http = http;
    options.storage = std::make_shared<MemorySessionStorage>();
    options.autoRefresh = false;
    options.restoreSession = false;
    client = std::make_unique<BackendClient>("http://backend.test", "anon-key", options);
    AppRepositoryDependencies deps;
    deps.backend = [this]() -> BackendClient& { return *client; };
    repo = std::make_unique<AppRepository>(std::move(deps));
    // The token expiry is one hour after the fake loop's current time, in epoch seconds.
    const int64_t expiresAt =
        std::chrono::duration_cast<std::chrono::seconds>(loop.now().time_since_epoch()).count() +
        3600;
    // The token request succeeds with a session for "user-1", whose metadata full_name differs
    // from the profile row's name.
    http->on("POST", "/auth/v1/token", [=](const engine::HttpRequest&) {
      return engine::testing::FakeHttpClient::json(
          200, {{"access_token", "AT-1"},
                {"token_type", "bearer"},
                {"expires_in", 3600},
                {"expires_at", expiresAt},
                {"refresh_token", "RT-1"},
                {"user",
                 {{"id", "user-1"},
                  {"email", "ana@example.com"},
                  {"user_metadata", {{"full_name", "Account Name"}}},
                  {"app_metadata", json::object()}}}});
    });
    // A profile read is answered with a 503 and "upstream timed out" while profileReadable is
    // false, and with one complete row otherwise.
    http->on("GET", "/rest/v1/profiles", [this](const engine::HttpRequest&) {
      if (!profileReadable) {
        return engine::testing::FakeHttpClient::json(503, {{"message", "upstream timed out"}});
      }
      return engine::testing::FakeHttpClient::json(
          200, json::array({{{"id", "user-1"},
                             {"name", "Ana Edited"},
                             {"language", "es"},
                             {"preferred_region", "Europe"},
                             {"selected_categories", {"Sports", "Business", "World News"}},
                             {"has_completed_setup", true}}}));
    });
  }
  ~ProfileReadFailureTest() override {
    bloc.reset();
    engine::cancelDetachedTasks();
    repo.reset();
    client.reset();
  }
  // The bloc listens to the client's own auth stream, so the sign-in below starts its load.
  void make() {
    ProfileBlocDependencies deps;
    deps.repository = repo.get();
    deps.authStates = &client->auth().onAuthStateChange();
    deps.onboarding = std::make_shared<MemoryOnboarding>();
    bloc = std::make_unique<ProfileBloc>(std::move(deps));
  }
  // The sign-in runs as a spawned task. runUntilIdle lets it and the profile load it triggers both
  // finish.
  void signIn() {
    engine::spawn([](AuthClient* auth) -> engine::Task<void> {
      co_await auth->signInWithPassword("ana@example.com", "pw");
    }(&client->auth()));
    loop.runUntilIdle();
  }
  // Profile writes are counted as POST requests to the profiles path.
  size_t profileWrites() const { return http->requestsTo("POST", "/rest/v1/profiles").size(); }

  FakeLoop loop;
  LogCapture log;
  std::shared_ptr<engine::testing::FakeHttpClient> http =
      std::make_shared<engine::testing::FakeHttpClient>();
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<AppRepository> repo;
  std::unique_ptr<ProfileBloc> bloc;
  bool profileReadable = true;
};

// A failed reload keeps every loaded value, stays loaded and shows an error containing the
// server's message, with no POST to profiles. After the error is acknowledged and the read works
// again, the next load restores exactly the known state.
TEST_F(ProfileReadFailureTest, AFailedReadKeepsTheKnownProfileAndWritesNothing) {
  make();
  signIn();
  ASSERT_TRUE(bloc->state().isProfileLoaded);
  ASSERT_EQ(bloc->state().preferredLanguage, "es");
  const ProfileState known = bloc->state();

  profileReadable = false;
  bloc->add(LoadProfile{});
  loop.runUntilIdle();
  const auto& s = bloc->state();
  EXPECT_EQ(s.userName, "Ana Edited");
  EXPECT_EQ(s.preferredLanguage, "es");
  EXPECT_EQ(s.preferredRegion, "Europe");
  EXPECT_EQ(inOrder(s.selectedCategories), inOrder(known.selectedCategories));
  EXPECT_TRUE(s.hasCompletedSetup);
  EXPECT_TRUE(s.isProfileLoaded);
  ASSERT_TRUE(s.errorMessage);
  EXPECT_NE(s.errorMessage->find("upstream timed out"), std::string::npos);
  EXPECT_EQ(profileWrites(), 0u);

  // The next session event reads again and the profile comes back without the error.
  profileReadable = true;
  bloc->add(ProfileErrorShown{});
  bloc->add(LoadProfile{});
  loop.runUntilIdle();
  EXPECT_EQ(bloc->state(), known);
  EXPECT_EQ(profileWrites(), 0u);
}

// Never read at all: no made-up profile (English, no categories, set-up not done) stands in for
// it, so a set-up listener is not sent to the set-up screen and nothing is written.
TEST_F(ProfileReadFailureTest, AFirstReadFailureInventsNoProfile) {
  // The very first read fails. The state ends loaded with no language, region or categories but
  // counted as set up, shows an error and writes nothing.
  profileReadable = false;
  make();
  signIn();
  const auto& s = bloc->state();
  EXPECT_TRUE(s.isProfileLoaded);
  EXPECT_FALSE(s.preferredLanguage);
  EXPECT_FALSE(s.preferredRegion);
  EXPECT_TRUE(s.selectedCategories.empty());
  EXPECT_TRUE(s.hasCompletedSetup);
  EXPECT_TRUE(s.errorMessage);
  EXPECT_EQ(profileWrites(), 0u);
}

}  // namespace
