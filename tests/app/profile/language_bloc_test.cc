// LanguageBloc: the display language, its saving and re-scheduling, and the saved locale read at
// start-up.

#include "app/core/l10n/language_bloc.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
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
using vantrel::LanguageBloc;
using vantrel::LanguageState;
using vantrel::Locale;
using vantrel::SetLanguage;

// Builds the directory name from the process id, the tag and the running test's name, so parallel
// test processes and different tests never share a file. Any leftover from an earlier run is
// removed first, so each test starts with an empty directory. It must be called inside a running
// test, because it reads the current test's name.
std::filesystem::path tempDir(const std::string& tag) {
  auto dir = std::filesystem::temp_directory_path() /
             ("language_bloc_test_" + std::to_string(::getpid()) + "_" + tag + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Awaits the task and stores its result in `out`, so the value of a spawned task can be read once
// the loop has run. `out` stays empty until the task finishes, which is what the later
// `ASSERT_TRUE` checks catch, and `out` must outlive the task.
template <class T>
engine::Task<void> into(engine::Task<T> task, std::optional<T>& out) {
  out.emplace(co_await std::move(task));
}

class LanguageBlocTest : public ::testing::Test {
 protected:
  // Cancels tasks still detached from the bloc, so none of them runs after the fixture's
  // repository and vectors are gone.
  ~LanguageBlocTest() override { engine::cancelDetachedTasks(); }

  // Wires the bloc to the recording repository and sends rescheduling into `rescheduled`. The
  // listener appends each published state's language code to `published`, and its subscription is
  // kept in the fixture so it stays alive.
  std::unique_ptr<LanguageBloc> make(Locale initial) {
    vantrel::LanguageBlocDependencies deps;
    deps.repository = &repo;
    // Captures `this`, so the fixture must outlive the bloc.
    deps.applyScheduledNotifications = [this](std::string code) -> engine::Task<void> {
      return reschedule(code);
    };
    auto bloc = std::make_unique<LanguageBloc>(std::move(initial), std::move(deps));
    subscription = bloc->listen(
        [this](const LanguageState& s) { published.push_back(s.locale.languageCode()); });
    return bloc;
  }
  // Records the code and finishes at once, so the reschedule order follows the order in which
  // saves complete.
  engine::Task<void> reschedule(std::string code) {
    rescheduled.push_back(code);
    co_return;
  }

  FakeLoop loop;
  LogCapture log;
  vantrel::testing::RecordingAppRepository repo;
  std::vector<std::string> published;
  std::vector<std::string> rescheduled;
  engine::Subscription subscription;
};

TEST_F(LanguageBlocTest, ChangePublishesThenSavesAndReschedulesInTheNewLanguage) {
  auto bloc = make(Locale::english());
  // The save stays pending until `gate->complete()`, which shows that the state is published
  // before the save ends.
  auto gate = repo.hold("persistAppLanguage");
  bloc->add(SetLanguage{Locale::spanish()});
  loop.runUntilIdle();
  // Shown at once, before the save has finished; the reminders wait for the save.
  EXPECT_EQ(bloc->state().locale, Locale::spanish());
  EXPECT_EQ(published, std::vector<std::string>{"es"});
  EXPECT_EQ(repo.persistedLanguages, std::vector<std::string>{"es"});
  EXPECT_TRUE(rescheduled.empty());
  gate->complete();
  loop.runUntilIdle();
  EXPECT_EQ(rescheduled, std::vector<std::string>{"es"});
}

TEST_F(LanguageBlocTest, TheLanguageAlreadyShownPublishesNothingButStillSavesAndReschedules) {
  auto bloc = make(Locale::ukrainian());
  bloc->add(SetLanguage{Locale::ukrainian()});
  loop.runUntilIdle();
  EXPECT_TRUE(published.empty());
  EXPECT_EQ(repo.persistedLanguages, std::vector<std::string>{"uk"});
  EXPECT_EQ(rescheduled, std::vector<std::string>{"uk"});
}

TEST_F(LanguageBlocTest, AFailedSaveIsLoggedAndTheDisplayLanguageStaysChanged) {
  auto bloc = make(Locale::english());
  repo.failNext("persistAppLanguage", "disk full");
  bloc->add(SetLanguage{Locale::ukrainian()});
  loop.runUntilIdle();
  EXPECT_EQ(bloc->state().locale, Locale::ukrainian());
  EXPECT_TRUE(log.contains("Language persist failed: disk full"));
  EXPECT_EQ(rescheduled, std::vector<std::string>{"uk"});
}

TEST_F(LanguageBlocTest, QuickChangesShowTheLastRequestAndForwardEveryCodeToListeners) {
  auto bloc = make(Locale::english());
  std::vector<std::string> codes;
  auto sub = bloc->languageCodes().listen([&](const std::string& c) { codes.push_back(c); });
  // Only the first save is held. The "uk" save finishes at once, so its reschedule comes first,
  // and "es" follows only after `first` is released.
  auto first = repo.hold("persistAppLanguage");
  bloc->add(SetLanguage{Locale::spanish()});
  bloc->add(SetLanguage{Locale::ukrainian()});
  loop.runUntilIdle();
  EXPECT_EQ(bloc->state().locale, Locale::ukrainian());
  EXPECT_EQ(codes, (std::vector<std::string>{"es", "uk"}));
  // The second save did not wait for the first one.
  EXPECT_EQ(repo.persistedLanguages, (std::vector<std::string>{"es", "uk"}));
  EXPECT_EQ(rescheduled, std::vector<std::string>{"uk"});
  first->complete();
  loop.runUntilIdle();
  EXPECT_EQ(rescheduled, (std::vector<std::string>{"uk", "es"}));
}

TEST_F(LanguageBlocTest, AnUnsupportedLocaleIsShownAsEnglish) {
  // "de" is not one of the three languages, so the initial state falls back to English. "ua" is
  // taken as Ukrainian and saved under "uk".
  auto bloc = make(Locale("de"));
  EXPECT_EQ(bloc->state().locale, Locale::english());
  bloc->add(SetLanguage{Locale("ua")});
  loop.runUntilIdle();
  EXPECT_EQ(bloc->state().locale, Locale::ukrainian());
  EXPECT_EQ(repo.persistedLanguages, std::vector<std::string>{"uk"});
}

TEST_F(LanguageBlocTest, NothingIsHandledAfterClose) {
  auto bloc = make(Locale::english());
  bloc->close();
  bloc->add(SetLanguage{Locale::spanish()});
  loop.runUntilIdle();
  EXPECT_EQ(bloc->state().locale, Locale::english());
  EXPECT_TRUE(repo.persistedLanguages.empty());
}

// ---- the saved locale -----------------------------------------------------------------------

TEST(LanguageBlocSavedLocale, StoredCodesMapOntoTheThreeLanguages) {
  struct Case {
    std::optional<std::string> stored;
    std::string expected;
  };
  // Covers no stored value, the "ua" form, region suffixes, surrounding spaces with upper case, an
  // unknown code and an empty string. Each must land on "en", "uk" or "es".
  const std::vector<Case> cases = {
      {std::nullopt, "en"}, {"ua", "uk"}, {"uk-UA", "uk"}, {"es-MX", "es"},
      {" ES ", "es"},       {"fr", "en"}, {"", "en"},      {"en", "en"},
  };
  FakeLoop loop;
  const auto dir = tempDir("codes");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<none>"));
    const auto path = dir / "preferences.json";
    // Deleting the file and resetting the store makes each case start with nothing stored, instead
    // of seeing the value written by the case before.
    std::filesystem::remove(path);
    engine::PreferenceStore::resetInstance(path);
    // The `nullopt` case writes nothing, so the read finds no key at all.
    if (c.stored) {
      std::optional<std::shared_ptr<engine::PreferenceStore>> store;
      engine::spawn(into(engine::PreferenceStore::instance(), store));
      loop.runUntilIdle();
      ASSERT_TRUE(store);
      // The store and the value are passed as parameters of a captureless lambda, so the coroutine
      // frame holds its own copies. Captures would live in the lambda temporary, which is
      // destroyed once `spawn` returns.
      engine::spawn(
          [](std::shared_ptr<engine::PreferenceStore> s, std::string v) -> engine::Task<void> {
            co_await s->setString("app_language", v);
          }(*store, *c.stored));
      loop.runUntilIdle();
    }
    std::optional<Locale> locale;
    engine::spawn(into(LanguageBloc::loadSavedLocale(), locale));
    loop.runUntilIdle();
    ASSERT_TRUE(locale);
    EXPECT_EQ(locale->languageCode(), c.expected);
  }
  // Resets the store to its default before the directory is deleted, so later tests do not use a
  // file that no longer exists.
  engine::PreferenceStore::resetInstance();
  std::filesystem::remove_all(dir);
}

// A change made through the real repository (nobody signed in) is what the next start reads.
TEST(LanguageBlocPersistence, AGuestsChangeIsStoredLocallyAndReadBackAtTheNextStart) {
  FakeLoop loop;
  LogCapture log;
  const auto dir = tempDir("persist");
  const auto path = dir / "preferences.json";
  auto http = std::make_shared<engine::testing::FakeHttpClient>();
  vantrel::BackendClientOptions options;
  options.http = http;
  options.storage = std::make_shared<vantrel::MemorySessionStorage>();
  // Automatic refresh and session restore are turned off, so the client starts signed out and the
  // empty request log reflects only the language change.
  options.autoRefresh = false;
  options.restoreSession = false;
  vantrel::BackendClient client("http://backend.test", "anon-key", options);

  engine::PreferenceStore::resetInstance(path);
  vantrel::AppRepositoryDependencies repoDeps;
  // Hands the repository a reference to the local client, so the client must outlive the
  // repository.
  repoDeps.backend = [&]() -> vantrel::BackendClient& { return client; };
  repoDeps.preferences = [] { return engine::PreferenceStore::instance(); };
  vantrel::AppRepository repository(std::move(repoDeps));
  {
    vantrel::LanguageBlocDependencies deps;
    deps.repository = &repository;
    deps.applyScheduledNotifications = [](std::string) -> engine::Task<void> { co_return; };
    LanguageBloc bloc(Locale::english(), std::move(deps));
    bloc.add(SetLanguage{Locale::spanish()});
    loop.runUntilIdle();
  }
  EXPECT_FALSE(log.containsPrefix("Language persist failed"));
  // A guest's change never reaches the backend.
  EXPECT_TRUE(http->requests().empty());

  // The next start opens the file afresh.
  engine::PreferenceStore::resetInstance(path);
  // `loadSavedLocale` has to find "es" in the file written through the repository.
  std::optional<Locale> locale;
  engine::spawn(into(LanguageBloc::loadSavedLocale(), locale));
  loop.runUntilIdle();
  ASSERT_TRUE(locale);
  EXPECT_EQ(*locale, Locale::spanish());

  // Leftover detached tasks are cancelled before the store is reset and its directory removed.
  engine::cancelDetachedTasks();
  engine::PreferenceStore::resetInstance();
  std::filesystem::remove_all(dir);
}

}  // namespace
