// NotificationService on virtual time with a recording notification facility: when the reminder
// is due in a zone, that it is raised then and armed again for the next morning, the fallback
// zone, the language of its texts, the switches and their preferences, and failures.
#include "app/core/services/notification_service.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/l10n/app_localizations.h"
#include "engine/completer.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"

namespace {

using engine::Task;
using engine::WallTime;
using engine::testing::FakeLoop;
using engine::testing::LogCapture;
using vantrel::NotificationService;

// The instant of a local wall-clock time in a zone (GLib's reading of the zone database).
WallTime at(const char* zone, int y, int mo, int d, int h, int mi, int s = 0) {
  // Builds the instant by asking GLib for the local wall time in the zone; an unknown identifier
  // is reported by the EXPECT.
  GTimeZone* tz = g_time_zone_new_identifier(zone);
  EXPECT_NE(tz, nullptr) << zone;
  GDateTime* dt = g_date_time_new(tz, y, mo, d, h, mi, s);
  // Seconds since the Unix epoch, the unit WallTime is built from here.
  const gint64 unix = g_date_time_to_unix(dt);
  g_date_time_unref(dt);
  g_time_zone_unref(tz);
  return WallTime(std::chrono::seconds(unix));
}

// Records every call in order as a string and lets each call be made to fail; show can also be
// held until a completer is completed.
class RecordingNotifications final : public engine::LocalNotifications {
 public:
  std::vector<std::string> calls;
  engine::LocalNotificationSettings settings;
  bool failInit = false;
  bool failShow = false;
  bool failCancel = false;
  // Counts every initialize call, failed ones included, so retries can be counted.
  int inits = 0;
  // Set: show answers only when this completes.
  std::shared_ptr<engine::Completer<void>> holdShow;

  Task<void> initialize(engine::LocalNotificationSettings s) override {
    ++inits;
    calls.push_back("init");
    // Throws before storing the settings, so a failed call leaves the earlier ones in place.
    if (failInit) throw std::runtime_error("no notification service on the bus");
    settings = std::move(s);
    co_return;
  }
  Task<void> show(int id, std::string title, std::string body) override {
    calls.push_back("show:" + std::to_string(id) + ":" + title + "|" + body);
    // Copying the pointer keeps the completer alive for the whole wait.
    if (auto hold = holdShow) co_await hold->future();
    // Checked after the hold, so a held show fails only once it is released.
    if (failShow) throw std::runtime_error("refused by the server");
  }
  Task<void> cancel(int id) override {
    calls.push_back("cancel:" + std::to_string(id));
    if (failCancel) throw std::runtime_error("no such notification");
    co_return;
  }
  // rfind at position 0 matches only the "show:" prefix, keeping reminders and dropping init and
  // cancel entries.
  std::vector<std::string> shows() const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
      if (c.rfind("show:", 0) == 0) out.push_back(c);
    }
    return out;
  }
};

// The exact call string the daily reminder should produce in a language: id 1001 with that
// language's title and body.
std::string showOf(std::string_view language) {
  const auto& t = vantrel::lookupAppLocalizations(language);
  return "show:1001:" + std::string(t.dailySegmentsNotificationTitle()) + "|" +
         std::string(t.dailySegmentsNotificationBody());
}

// Each test calls start to get a FakeLoop at a chosen instant, a fresh temporary folder and an
// opened preference store. service() builds the NotificationService lazily, and its dependencies
// read facility_, zone_ and prefs_ when called, so tests can swap them between runs.
class NotificationServiceTest : public ::testing::Test {
 protected:
  void start(WallTime now, std::string zone = "Europe/Kyiv") {
    // The previous loop goes first: a loop that ends leaves no current loop behind.
    prefs_.reset();
    loop_.reset();
    removeDir();
    loop_ = std::make_unique<FakeLoop>(now);
    zone_ = std::move(zone);
    // mkdtemp fills in the XXXXXX and creates the folder, so no stored switch carries over between
    // starts.
    char tmpl[] = "/tmp/vantrel-notify-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    bool opened = false;
    // The store opens asynchronously; the coroutine hands it and a flag back through pointers, and
    // the runUntilIdle below must finish it before start returns.
    engine::spawn([](std::filesystem::path path, std::shared_ptr<engine::PreferenceStore>* out,
                     bool* done) -> Task<void> {
      *out = co_await engine::PreferenceStore::open(path);
      *done = true;
    }(dir_ / "prefs.json", &prefs_, &opened));
    loop_->runUntilIdle();
    ASSERT_TRUE(opened);
  }

  void TearDown() override {
    // The service goes before the folder its store file lives in.
    service_.reset();
    removeDir();
  }

  void removeDir() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }

  NotificationService& service() {
    if (!service_) {
      vantrel::NotificationServiceDependencies deps;
      // Read at call time, so facility_ may be replaced or emptied before the service asks for it.
      deps.notifications = [this] { return facility_; };
      deps.systemTimeZone = [this] { return zone_; };
      deps.preferences = [this]() -> Task<std::shared_ptr<engine::PreferenceStore>> {
        co_return prefs_;
      };
      service_ = std::make_unique<NotificationService>(std::move(deps));
    }
    return *service_;
  }

  // Runs an operation to its end on virtual time; the error text when it failed.
  std::string run(Task<void> task) {
    std::string error;
    bool done = false;
    // Wraps the task so an exception becomes the returned text instead of leaving the loop. A task
    // still waiting when the loop goes idle leaves done false and fails the EXPECT.
    engine::spawn([](Task<void> t, std::string* err, bool* fin) -> Task<void> {
      try {
        co_await std::move(t);
      } catch (const std::exception& e) {
        *err = e.what();
      }
      *fin = true;
    }(std::move(task), &error, &done));
    loop_->runUntilIdle();
    EXPECT_TRUE(done);
    return error;
  }

  void advanceTo(WallTime when) {
    // Moves virtual time by the difference and runs what fell due, e.g. from 05:59 to 06:00
    // advances 60000 ms.
    loop_->advance(std::chrono::duration_cast<engine::Millis>(when - loop_->now()));
    loop_->runUntilIdle();
  }

  std::unique_ptr<FakeLoop> loop_;
  std::string zone_;
  std::filesystem::path dir_;
  std::shared_ptr<engine::PreferenceStore> prefs_;
  // Made with the fixture, so tests can set failure switches before the service exists.
  std::shared_ptr<RecordingNotifications> facility_ = std::make_shared<RecordingNotifications>();
  std::unique_ptr<NotificationService> service_;
  LogCapture log_;
};

TEST_F(NotificationServiceTest, ReminderIsDueAtTheNextSixOClockInTheZoneAndComesBackDaily) {
  struct Case {
    const char* zone;
    WallTime now;
    WallTime due;
    const char* shown;  // as the log line gives it
    WallTime dayAfter;  // the next one, armed when it fires
  };
  // due is the first local 06:00 not before now, e.g. 06:01 gives the next day's 06:00; dayAfter
  // is the 06:00 after that. The Kolkata row crosses into a new year with a +05:30 offset.
  const std::vector<Case> cases = {
      {"Europe/Kyiv", at("Europe/Kyiv", 2026, 12, 15, 5, 59), at("Europe/Kyiv", 2026, 12, 15, 6, 0),
       "2026-12-15T06:00:00+02:00", at("Europe/Kyiv", 2026, 12, 16, 6, 0)},
      {"Europe/Kyiv", at("Europe/Kyiv", 2026, 12, 15, 6, 1), at("Europe/Kyiv", 2026, 12, 16, 6, 0),
       "2026-12-16T06:00:00+02:00", at("Europe/Kyiv", 2026, 12, 17, 6, 0)},
      // Exactly six o'clock is not past yet: raised at once.
      {"Europe/Kyiv", at("Europe/Kyiv", 2026, 12, 15, 6, 0), at("Europe/Kyiv", 2026, 12, 15, 6, 0),
       "2026-12-15T06:00:00+02:00", at("Europe/Kyiv", 2026, 12, 16, 6, 0)},
      // The night the clocks go forward: the next morning is 23 hours away, still at 06:00.
      {"America/New_York", at("America/New_York", 2026, 3, 7, 7, 0),
       at("America/New_York", 2026, 3, 8, 6, 0), "2026-03-08T06:00:00-04:00",
       at("America/New_York", 2026, 3, 9, 6, 0)},
      {"Asia/Kolkata", at("Asia/Kolkata", 2026, 12, 31, 23, 30),
       at("Asia/Kolkata", 2027, 1, 1, 6, 0), "2027-01-01T06:00:00+05:30",
       at("Asia/Kolkata", 2027, 1, 2, 6, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // Service, facility, log, loop and store are all rebuilt per row, so one row's calls and
    // reminders can't reach the next.
    service_.reset();
    facility_ = std::make_shared<RecordingNotifications>();
    log_.clear();
    start(c.now, c.zone);
    ASSERT_EQ(run(service().initialize(std::string("en"))), "");
    EXPECT_EQ(service().timeZone(), c.zone);
    EXPECT_EQ(service().nextReminderAt(), c.due);
    EXPECT_TRUE(log_.contains(std::string("[Notifications] Daily segments reminder set for ") +
                              c.shown + " (en)"));
    EXPECT_TRUE(log_.contains("✅ NotificationService initialized"));

    // When due equals now there is no earlier second to check.
    if (c.due > c.now) {
      advanceTo(c.due - std::chrono::seconds(1));
      EXPECT_TRUE(facility_->shows().empty()) << "raised early";
    }
    advanceTo(c.due);
    EXPECT_EQ(facility_->shows(), std::vector<std::string>{showOf("en")});
    EXPECT_EQ(service().nextReminderAt(), c.dayAfter);
    // A second show at dayAfter proves the service armed itself again after firing.
    advanceTo(c.dayAfter);
    EXPECT_EQ(facility_->shows().size(), 2u) << "armed again for the next morning";
  }
}

// The machine sleeps through the morning: the monotonic clock stands still while the wall clock
// jumps on. The reminder comes within a minute of waking, and the next one is armed for the
// morning after; a wall clock set back does not raise it early either.
TEST_F(NotificationServiceTest, ReminderFollowsTheWallClockAcrossSuspendAndClockChanges) {
  start(at("Europe/Kyiv", 2026, 12, 14, 22, 0));
  ASSERT_EQ(run(service().initialize(std::string("en"))), "");
  ASSERT_EQ(service().nextReminderAt(), at("Europe/Kyiv", 2026, 12, 15, 6, 0));

  // Both clocks move 30 minutes; setNow then jumps only the wall clock.
  loop_->advance(std::chrono::minutes(30));
  loop_->setNow(at("Europe/Kyiv", 2026, 12, 15, 8, 15));  // asleep from 22:30 to 08:15
  loop_->advance(std::chrono::seconds(60));
  loop_->runUntilIdle();
  EXPECT_EQ(facility_->shows(), std::vector<std::string>{showOf("en")});
  EXPECT_EQ(service().nextReminderAt(), at("Europe/Kyiv", 2026, 12, 16, 6, 0));

  // The wall clock is set back an hour at 05:30: nothing at 06:00 by the old reading.
  advanceTo(at("Europe/Kyiv", 2026, 12, 16, 5, 30));
  // Wall time drops from 05:30 to 04:30 and 31 minutes pass: 05:01 by the new wall clock but 06:01
  // by the old reading, and no show may appear.
  loop_->setNow(at("Europe/Kyiv", 2026, 12, 16, 4, 30));
  loop_->advance(std::chrono::minutes(31));
  loop_->runUntilIdle();
  EXPECT_EQ(facility_->shows().size(), 1u) << "raised by the monotonic count, not the clock";
  // From 05:01 wall time to 06:00 the reminder then fires.
  advanceTo(at("Europe/Kyiv", 2026, 12, 16, 6, 0));
  EXPECT_EQ(facility_->shows().size(), 2u);
}

// Withdrawing the previous reminder is only tidying up: when the desktop refuses it, the new
// reminder is armed all the same and comes in the morning.
TEST_F(NotificationServiceTest, AFailedWithdrawalDoesNotStopTheReminder) {
  start(at("Europe/Kyiv", 2026, 12, 14, 22, 0));
  // Every cancel now throws; initialize and the later scheduling still end without an error, and
  // the failure is only logged.
  facility_->failCancel = true;
  ASSERT_EQ(run(service().initialize(std::string("en"))), "");
  EXPECT_EQ(service().nextReminderAt(), at("Europe/Kyiv", 2026, 12, 15, 6, 0));
  EXPECT_TRUE(log_.containsPrefix("[Notifications] Previous reminder could not be withdrawn: "));
  // Rescheduling in Spanish replaces the English reminder, so only the es text is shown.
  ASSERT_EQ(run(service().scheduleDailySegmentsNotification("es")), "");
  advanceTo(at("Europe/Kyiv", 2026, 12, 15, 6, 0));
  EXPECT_EQ(facility_->shows(), std::vector<std::string>{showOf("es")});
}

// The desktop answers the show after the service is gone: nothing of the gone service runs on,
// neither the failure's log line nor the next morning's reminder.
TEST_F(NotificationServiceTest, AShowAnsweredAfterTheServiceIsGoneEndsWithIt) {
  start(at("Europe/Kyiv", 2026, 12, 14, 22, 0));
  // The held show stays pending past 06:00; the service is destroyed before it is released with a
  // failure.
  facility_->holdShow = std::make_shared<engine::Completer<void>>();
  facility_->failShow = true;
  ASSERT_EQ(run(service().initialize(std::string("en"))), "");
  advanceTo(at("Europe/Kyiv", 2026, 12, 15, 6, 0));
  ASSERT_EQ(facility_->shows().size(), 1u);
  service_.reset();
  facility_->holdShow->complete();
  // Passing the next morning's 06:00 shows that nothing more was armed.
  advanceTo(at("Europe/Kyiv", 2026, 12, 16, 7, 0));
  EXPECT_FALSE(log_.containsPrefix("❌ Failed to show daily segments notification"));
  EXPECT_EQ(facility_->shows().size(), 1u) << "no reminder from a service that is gone";
}

TEST_F(NotificationServiceTest, UnknownSystemZoneFallsBackToUtc) {
  // The start time is built in UTC, so 07:00 is past 06:00 and the reminder goes to the next day.
  start(at("UTC", 2026, 12, 15, 7, 0), "Mars/Olympus_Mons");
  ASSERT_EQ(run(service().initialize(std::string("en"))), "");
  EXPECT_TRUE(log_.contains(
      "[Notifications] timezone fallback UTC: unknown time zone \"Mars/Olympus_Mons\""));
  EXPECT_EQ(service().timeZone(), "UTC");
  EXPECT_EQ(service().nextReminderAt(), at("UTC", 2026, 12, 16, 6, 0));
  EXPECT_TRUE(log_.contains(
      "[Notifications] Daily segments reminder set for 2026-12-16T06:00:00+00:00 (en)"));
}

TEST_F(NotificationServiceTest, TextsFollowTheInterfaceLanguage) {
  // The three languages must have distinct texts, or the later comparisons couldn't tell them
  // apart.
  ASSERT_NE(showOf("uk"), showOf("en"));
  ASSERT_NE(showOf("es"), showOf("en"));
  start(at("Europe/Kyiv", 2026, 12, 15, 12, 0));
  // The language is normalised: "UA" is logged as "(ua)", and later "uk-UA" gives the uk texts.
  ASSERT_EQ(run(service().initialize(std::string("UA"))), "");
  EXPECT_TRUE(log_.containsPrefix("[Notifications] Daily segments reminder set for ") &&
              log_.lines().back().ends_with(" (ua)"))
      << log_.lines().back();
  // A language change re-schedules: only the last language's reminder remains.
  ASSERT_EQ(run(service().applyScheduledNotifications("es")), "");
  advanceTo(at("Europe/Kyiv", 2026, 12, 16, 6, 0));
  EXPECT_EQ(facility_->shows(), std::vector<std::string>{showOf("es")});
  // At 09:00 that morning's reminder is over, so applying uk arms the following 06:00.
  advanceTo(at("Europe/Kyiv", 2026, 12, 16, 9, 0));
  ASSERT_EQ(run(service().applyScheduledNotifications("uk-UA")), "");
  advanceTo(at("Europe/Kyiv", 2026, 12, 17, 6, 0));
  EXPECT_EQ(facility_->shows(), (std::vector<std::string>{showOf("es"), showOf("uk")}));
  // Each scheduling withdrew 1001 first.
  EXPECT_EQ(std::count(facility_->calls.begin(), facility_->calls.end(), "cancel:1001"), 3);
}

TEST_F(NotificationServiceTest, SwitchesReadOnWhenUnsetAndAreStored) {
  start(at("Europe/Kyiv", 2026, 12, 15, 12, 0));
  int heard = 0;
  auto sub = service().listen([&] { ++heard; });
  // Called with no language: every switch reads on and no reminder is armed.
  ASSERT_EQ(run(service().initialize()), "");
  EXPECT_TRUE(service().masterEnabled() && service().dailySegmentsEnabled() &&
              service().superHotNewsEnabled() && service().vtlOriginalsEnabled() &&
              service().systemPermissionGranted());
  EXPECT_FALSE(service().nextReminderAt()) << "no language, nothing scheduled";

  struct Case {
    std::function<Task<void>()> set;
    const char* key;
    std::function<bool()> field;
  };
  auto& s = service();
  const std::vector<Case> cases = {
      {[&] { return s.setSuperHotNewsEnabled(false); }, NotificationService::kSuperHotNewsKey,
       [&] { return s.superHotNewsEnabled(); }},
      {[&] { return s.setVtlOriginalsEnabled(false); }, NotificationService::kVtlOriginalsKey,
       [&] { return s.vtlOriginalsEnabled(); }},
      {[&] { return s.setDailySegmentsEnabled(false); }, NotificationService::kDailySegmentsKey,
       [&] { return s.dailySegmentsEnabled(); }},
      {[&] { return s.setMasterEnabled(false); }, NotificationService::kMasterKey,
       [&] { return s.masterEnabled(); }},
  };
  // Each setter must turn its field off, store false under its key and notify listeners at least
  // once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const int before = heard;
    ASSERT_EQ(run(c.set()), "");
    EXPECT_FALSE(c.field());
    EXPECT_EQ(prefs_->getBool(c.key), false);
    EXPECT_GT(heard, before) << "listeners hear of the change";
  }
  // Read back by a new service from the same store.
  service_.reset();
  // With master and daily segments stored off, initialize with "en" cancels instead of scheduling.
  ASSERT_EQ(run(service().initialize(std::string("en"))), "");
  EXPECT_FALSE(service().masterEnabled() || service().dailySegmentsEnabled() ||
               service().superHotNewsEnabled() || service().vtlOriginalsEnabled());
  EXPECT_FALSE(service().nextReminderAt());
  EXPECT_TRUE(log_.contains("[Notifications] Daily segments reminder cancelled"));
}

TEST_F(NotificationServiceTest, MasterSwitchGatesTheReminderInTheSavedLanguage) {
  start(at("Europe/Kyiv", 2026, 12, 15, 12, 0));
  bool stored = false;
  // Writes the language under "app_language" before the service exists; setString's result is the
  // stored flag.
  engine::spawn([](std::shared_ptr<engine::PreferenceStore> p, bool* ok) -> Task<void> {
    *ok = co_await p->setString("app_language", "uk");
  }(prefs_, &stored));
  loop_->runUntilIdle();
  ASSERT_TRUE(stored);
  ASSERT_EQ(run(service().initialize(std::string("uk"))), "");
  ASSERT_TRUE(service().nextReminderAt());

  ASSERT_EQ(run(service().setMasterEnabled(false)), "");
  EXPECT_FALSE(service().nextReminderAt());
  EXPECT_TRUE(log_.contains("[Notifications] Daily segments reminder cancelled"));

  // With the master switch off, turning the topic on stores it but schedules nothing.
  ASSERT_EQ(run(service().setDailySegmentsEnabled(false)), "");
  ASSERT_EQ(run(service().setDailySegmentsEnabled(true)), "");
  EXPECT_EQ(prefs_->getBool(NotificationService::kDailySegmentsKey), true);
  EXPECT_FALSE(service().nextReminderAt());
  advanceTo(at("Europe/Kyiv", 2026, 12, 16, 7, 0));
  EXPECT_TRUE(facility_->shows().empty());

  log_.clear();
  ASSERT_EQ(run(service().setMasterEnabled(true)), "");
  // The clock is past that day's 06:00, so the next morning is armed, in uk, the language both
  // stored and given to initialize.
  EXPECT_EQ(service().nextReminderAt(), at("Europe/Kyiv", 2026, 12, 17, 6, 0));
  EXPECT_TRUE(log_.contains(
      "[Notifications] Daily segments reminder set for 2026-12-17T06:00:00+02:00 (uk)"));
  advanceTo(at("Europe/Kyiv", 2026, 12, 17, 6, 0));
  EXPECT_EQ(facility_->shows(), std::vector<std::string>{showOf("uk")});
}

TEST_F(NotificationServiceTest, CancelledReminderIsNotRaised) {
  start(at("Europe/Kyiv", 2026, 12, 15, 5, 0));
  ASSERT_EQ(run(service().initialize(std::string("en"))), "");
  ASSERT_EQ(run(service().cancelDailySegmentsNotification()), "");
  EXPECT_FALSE(service().nextReminderAt());
  // The cancel reaches the facility as its last call, for id 1001.
  EXPECT_EQ(facility_->calls.back(), "cancel:1001");
  advanceTo(at("Europe/Kyiv", 2026, 12, 17, 7, 0));
  EXPECT_TRUE(facility_->shows().empty());
}

TEST_F(NotificationServiceTest, FacilityFailuresLeaveItUninitialisedAndAreRetried) {
  start(at("Europe/Kyiv", 2026, 12, 15, 12, 0));
  facility_->failInit = true;
  EXPECT_EQ(run(service().initialize(std::string("en"))), "no notification service on the bus");
  EXPECT_FALSE(service().initialized());
  EXPECT_FALSE(log_.contains("✅ NotificationService initialized"));
  // A setter fails before it stores anything.
  EXPECT_EQ(run(service().setSuperHotNewsEnabled(false)), "no notification service on the bus");
  EXPECT_FALSE(prefs_->containsKey(NotificationService::kSuperHotNewsKey));
  // Scheduling never fails; it logs.
  EXPECT_EQ(run(service().scheduleDailySegmentsNotification("en")), "");
  EXPECT_TRUE(log_.contains(
      "❌ Failed to schedule daily segments notification: no notification service on the bus"));
  EXPECT_EQ(run(service().cancelDailySegmentsNotification()), "");
  EXPECT_TRUE(log_.contains(
      "❌ Failed to cancel daily segments notification: no notification service on the bus"));

  facility_->failInit = false;
  ASSERT_EQ(run(service().setSuperHotNewsEnabled(false)), "");
  EXPECT_TRUE(service().initialized());
  // Five attempts: initialize, the failing setter, schedule, cancel and the successful setter;
  // each call retries while uninitialised.
  EXPECT_EQ(facility_->inits, 5);
  EXPECT_EQ(facility_->settings.appName, "Vantrel");

  // A show the server refuses is logged, and tomorrow's is armed all the same.
  ASSERT_EQ(run(service().applyScheduledNotifications("en")), "");
  // Set after applying, so the failure comes at the 06:00 show and not while scheduling.
  facility_->failShow = true;
  advanceTo(at("Europe/Kyiv", 2026, 12, 16, 6, 0));
  EXPECT_TRUE(
      log_.contains("❌ Failed to show daily segments notification: refused by the server"));
  EXPECT_EQ(service().nextReminderAt(), at("Europe/Kyiv", 2026, 12, 17, 6, 0));
}

TEST_F(NotificationServiceTest, NoFacilityRegisteredIsAnInitialisationFailure) {
  start(at("Europe/Kyiv", 2026, 12, 15, 12, 0));
  // The notifications dependency now returns an empty pointer, which initialize reports with its
  // own message.
  facility_.reset();
  EXPECT_EQ(run(service().initialize(std::string("en"))),
            "no local notification facility is registered");
  EXPECT_FALSE(service().initialized());
}

}  // namespace
