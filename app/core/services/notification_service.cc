/*
 * Keeps the notification switches and schedules one daily reminder at `kReminderHour` in the
 * system time zone. `initialize` runs once: it resolves the zone, falling back to UTC, brings up
 * the local notification facility and reads the four stored switches. Each later call only applies
 * the schedule. Setters store a switch, tell listeners through `changes_`, and schedule or cancel
 * as needed. `arm` keeps a loop timer that checks the wall clock at least every
 * `kReminderCheckInterval`. When the time is reached, `fire` arms the next day and then shows the
 * notification. `notification_detail` does the zone-local calendar arithmetic with GLib.
 */
#include "app/core/services/notification_service.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/core/l10n/language_codes.h"
#include "app/core/utils/text.h"
#include "app/l10n/app_localizations.h"
#include "engine/facilities/time_zone.h"
#include "engine/log.h"
#include "engine/outcome.h"
#include "engine/plugin_registry.h"

namespace vantrel {

namespace notification_detail {
namespace {

// Owns one GTimeZone reference and throws `invalid_argument` for any name the check below rejects.
struct Zone {
  GTimeZone* tz;
  explicit Zone(const std::string& name) : tz(g_time_zone_new_identifier(name.c_str())) {
    // GLib accepts an empty name as UTC and offsets such as "+02:00"; only database names count.
    if (tz == nullptr || name.empty() || name[0] == '+' || name[0] == '-') {
      // The destructor does not run when a constructor throws, so the reference is released here.
      if (tz != nullptr) g_time_zone_unref(tz);
      throw std::invalid_argument("unknown time zone \"" + name + "\"");
    }
  }
  ~Zone() { g_time_zone_unref(tz); }
  Zone(const Zone&) = delete;
  Zone& operator=(const Zone&) = delete;
};

// Owns one GDateTime reference. The null that GLib returns for dates outside its range becomes an
// exception, so callers never check for null.
struct DateTime {
  GDateTime* dt;
  explicit DateTime(GDateTime* d) : dt(d) {
    if (dt == nullptr) throw std::runtime_error("date out of range");
  }
  ~DateTime() { g_date_time_unref(dt); }
  DateTime(const DateTime&) = delete;
  DateTime& operator=(const DateTime&) = delete;
};

DateTime inZone(engine::WallTime time, const Zone& zone) {
  // The tick count is divided by 1,000,000 to get whole Unix seconds, which drops the fraction.
  const auto us = time.time_since_epoch().count();
  DateTime utc(g_date_time_new_from_unix_utc(us / 1000000));
  // The instant stays the same; only the calendar fields shift to the zone.
  return DateTime(g_date_time_to_timezone(utc.dt, zone.tz));
}

engine::WallTime toWallTime(const DateTime& local) {
  return engine::WallTime(std::chrono::seconds(g_date_time_to_unix(local.dt)));
}

}  // namespace

// Throws exactly what Zone throws; `initialize` uses it to test the system's zone name.
void checkZone(const std::string& zone) {
  Zone z(zone);
}

// At 14:00 local with hour 9, today's 09:00 has passed, so tomorrow's 09:00 is returned. At
// exactly 09:00 it is returned only when `strictlyAfter` is false.
engine::WallTime nextLocalTime(engine::WallTime now, const std::string& zoneName, int hour,
                               bool strictlyAfter) {
  const Zone zone(zoneName);
  const DateTime local = inZone(now, zone);
  int year = 0, month = 0, day = 0;
  g_date_time_get_ymd(local.dt, &year, &month, &day);
  DateTime candidate(g_date_time_new(zone.tz, year, month, day, hour, 0, 0));
  const auto at = toWallTime(candidate);
  if (at > now || (at == now && !strictlyAfter)) return at;
  // The next calendar day's hour, not 24 hours later: across a daylight-saving change those differ
  // by an hour.
  DateTime tomorrow(g_date_time_add_days(candidate.dt, 1));
  g_date_time_get_ymd(tomorrow.dt, &year, &month, &day);
  return toWallTime(DateTime(g_date_time_new(zone.tz, year, month, day, hour, 0, 0)));
}

std::string formatLocal(engine::WallTime time, const std::string& zoneName) {
  const Zone zone(zoneName);
  const DateTime local = inZone(time, zone);
  // ISO 8601 with the zone's offset, for example "...T09:00:00+02:00".
  gchar* text = g_date_time_format(local.dt, "%Y-%m-%dT%H:%M:%S%:z");
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

}  // namespace notification_detail

namespace {

using engine::Task;

std::string errorText(std::exception_ptr error) {
  return engine::describeException(std::move(error));
}

constexpr const char* kFallbackTitle = "Today's Segments Are Ready";
constexpr const char* kFallbackBody =
    "Fresh cultural traditions, horoscopes, and historical milestones are live. Add them to your "
    "personal radio!";

}  // namespace

// Each missing dependency is filled with a lookup that runs at call time, not at construction.
NotificationService::NotificationService(NotificationServiceDependencies deps)
    : deps_(std::move(deps)) {
  if (!deps_.notifications) {
    deps_.notifications = [] {
      return engine::PluginRegistry::instance().find<engine::LocalNotifications>(
          engine::LocalNotifications::kName);
    };
  }
  if (!deps_.systemTimeZone) {
    deps_.systemTimeZone = []() -> std::string {
      auto lookup = engine::PluginRegistry::instance().find<engine::TimeZoneLookup>(
          engine::TimeZoneLookup::kName);
      // `initialize` catches this and falls back to UTC.
      if (!lookup) throw std::runtime_error("no time zone facility is registered");
      return lookup->localTimeZone();
    };
  }
  if (!deps_.preferences) deps_.preferences = [] { return engine::PreferenceStore::instance(); };
}

NotificationService::~NotificationService() {
  // Stops the timer whose callback captures `this`.
  reminderTimer_.cancel();
}

NotificationService& NotificationService::instance() {
  static NotificationService service;
  return service;
}

std::optional<engine::WallTime> NotificationService::nextReminderAt() const {
  // Reports a time only while a timer is pending; after `cancelReminder` it reports none.
  return reminderTimer_.active() ? reminderAt_ : std::nullopt;
}

engine::Subscription NotificationService::listen(std::function<void()> listener) {
  // Listeners get no payload; the int on `changes_` only signals that something changed.
  return changes_.listen([fn = std::move(listener)](const int&) { fn(); });
}

void NotificationService::notifyListeners() {
  changes_.add(0);
}

Task<void> NotificationService::initialize(std::optional<std::string> languageCode) {
  // A throw below leaves `initialized_` false, so the next call repeats the setup. `timeZone_` may
  // already be set by then.
  if (!initialized_) {
    // GLib reads the system's zone database on demand; a zone name it cannot find there is as
    // good as no name.
    try {
      std::string zone = deps_.systemTimeZone();
      notification_detail::checkZone(zone);
      timeZone_ = std::move(zone);
    } catch (...) {
      engine::log("[Notifications] timezone fallback UTC: " + errorText(std::current_exception()));
      timeZone_ = "UTC";
    }

    auto facility = deps_.notifications();
    if (!facility) throw std::runtime_error("no local notification facility is registered");
    co_await facility->initialize({.appName = "Vantrel",
                                   .desktopEntry = "com.vantrelhq.vantrel",
                                   .defaultActionName = "Open Vantrel"});
    facility_ = std::move(facility);

    auto prefs = co_await deps_.preferences();
    if (!prefs) throw std::runtime_error("the preference store is not available");
    // A switch that was never stored counts as on.
    masterEnabled_ = prefs->getBool(kMasterKey).value_or(true);
    dailySegmentsEnabled_ = prefs->getBool(kDailySegmentsKey).value_or(true);
    superHotNewsEnabled_ = prefs->getBool(kSuperHotNewsKey).value_or(true);
    vtlOriginalsEnabled_ = prefs->getBool(kVtlOriginalsKey).value_or(true);

    co_await checkSystemPermission();
    initialized_ = true;
    engine::log("✅ NotificationService initialized");
  }
  // Once setup is done, `applyScheduledNotifications` sees `initialized_` set and schedules or
  // cancels. `ensureReady` passes no language, so it only sets up.
  if (languageCode) co_await applyScheduledNotifications(*languageCode);
}

Task<void> NotificationService::applyScheduledNotifications(std::string languageCode) {
  if (!initialized_) {
    // `initialize` with a language calls back into this function after setup, so the schedule is
    // still applied.
    co_await initialize(std::move(languageCode));
    co_return;
  }
  if (masterEnabled_ && dailySegmentsEnabled_) {
    co_await scheduleDailySegmentsNotification(std::move(languageCode));
  } else {
    co_await cancelDailySegmentsNotification();
  }
}

Task<void> NotificationService::ensureReady() {
  if (!initialized_) co_await initialize();
}

Task<void> NotificationService::store(const char* key, bool value) {
  auto prefs = co_await deps_.preferences();
  // Without a preference store, the change stays in memory only.
  if (prefs) co_await prefs->setBool(key, value);
}

Task<std::string> NotificationService::activeLanguage() {
  auto prefs = co_await deps_.preferences();
  std::optional<std::string> saved;
  if (prefs) saved = prefs->getString("app_language");
  // Uses the app's saved language, or "en" when none is saved, after normalizing it.
  co_return normalizeLanguageCode(saved.value_or("en"));
}

Task<void> NotificationService::setMasterEnabled(bool enabled) {
  co_await ensureReady();
  masterEnabled_ = enabled;
  co_await store(kMasterKey, enabled);
  notifyListeners();
  if (enabled) {
    // A denial is only logged; the switch stays on and the reminder is still scheduled.
    const bool granted = co_await requestSystemPermission();
    if (!granted) engine::log("[Notifications] System permission denied; in-app pref kept on");
    if (dailySegmentsEnabled_)
      co_await scheduleDailySegmentsNotification(co_await activeLanguage());
  } else {
    co_await cancelDailySegmentsNotification();
  }
}

Task<void> NotificationService::setDailySegmentsEnabled(bool enabled) {
  co_await ensureReady();
  dailySegmentsEnabled_ = enabled;
  co_await store(kDailySegmentsKey, enabled);
  notifyListeners();
  if (masterEnabled_ && enabled) {
    co_await scheduleDailySegmentsNotification(co_await activeLanguage());
  } else {
    co_await cancelDailySegmentsNotification();
  }
}

// These two switches are stored and announced only; nothing is scheduled for them here.
Task<void> NotificationService::setSuperHotNewsEnabled(bool enabled) {
  co_await ensureReady();
  superHotNewsEnabled_ = enabled;
  co_await store(kSuperHotNewsKey, enabled);
  notifyListeners();
}

Task<void> NotificationService::setVtlOriginalsEnabled(bool enabled) {
  co_await ensureReady();
  vtlOriginalsEnabled_ = enabled;
  co_await store(kVtlOriginalsKey, enabled);
  notifyListeners();
}

Task<bool> NotificationService::checkSystemPermission() {
  // Desktop notification services have no permission model to ask: a connected service shows
  // what it is sent.
  systemPermissionGranted_ = true;
  notifyListeners();
  co_return systemPermissionGranted_;
}

Task<bool> NotificationService::requestSystemPermission() {
  co_return co_await checkSystemPermission();
}

Task<void> NotificationService::clearBadgeCount() {
  // Nothing to clear here; completes at once.
  co_return;
}

Task<void> NotificationService::scheduleDailySegmentsNotification(std::string languageCode) {
  // Failures are logged and not passed on, so the setters and `applyScheduledNotifications` never
  // fail because of scheduling.
  std::exception_ptr error =
      (co_await engine::attempt(scheduleReminder(std::move(languageCode)))).error();
  if (error) engine::log("❌ Failed to schedule daily segments notification: " + errorText(error));
}

Task<void> NotificationService::scheduleReminder(std::string languageCode) {
  if (!initialized_) co_await initialize();
  // The switches are checked again, since they may have changed between the caller's check and
  // now.
  if (!masterEnabled_ || !dailySegmentsEnabled_) {
    co_await cancelReminder();
    co_return;
  }
  std::string title = kFallbackTitle;
  std::string body = kFallbackBody;
  try {
    // If the localized texts cannot be loaded, the English constants above stay in place.
    const auto& texts = lookupAppLocalizations(normalizeLanguageCode(languageCode));
    title = std::string(texts.dailySegmentsNotificationTitle());
    body = std::string(texts.dailySegmentsNotificationBody());
  } catch (...) {
    engine::log("[Notifications] l10n load failed, using English: " +
                errorText(std::current_exception()));
  }
  // Not strictly after, so a scheduling at exactly the hour arms for that same instant.
  const auto at = notification_detail::nextLocalTime(engine::now(), timeZone_, kReminderHour);
  // Armed before anything else can fail: of two schedulings that overlap the last one's timer
  // replaces the first one's, and withdrawing an old notification is only tidying up.
  arm(at, std::move(title), std::move(body));
  engine::log("[Notifications] Daily segments reminder set for " +
              notification_detail::formatLocal(at, timeZone_) + " (" +
              text::asciiLower(languageCode) + ")");
  std::exception_ptr error =
      (co_await engine::attempt(facility_->cancel(kDailySegmentsId))).error();
  if (error) {
    engine::log("[Notifications] Previous reminder could not be withdrawn: " + errorText(error));
  }
}

void NotificationService::arm(engine::WallTime at, std::string title, std::string body) {
  reminderAt_ = at;
  // Loop timers run on the monotonic clock, which stands still while the machine sleeps and
  // ignores changes of the wall clock. The reminder is due at a wall-clock time, so the timer
  // wakes at least once a minute and compares with the wall clock: after a night of suspend it
  // comes within a minute of waking instead of hours late.
  const auto wait =
      std::max(engine::Millis(0), std::chrono::duration_cast<engine::Millis>(at - engine::now()));
  reminderTimer_ = engine::Loop::current().schedule(
      std::min(wait, kReminderCheckInterval),
      [this, at, title = std::move(title), body = std::move(body)]() mutable {
        // A wake before the target (the check interval, or a changed wall clock) arms again with
        // the same target and texts.
        if (engine::now() < at) {
          arm(at, std::move(title), std::move(body));
          return;
        }
        // `tasks_` holds the spawned show, so it is not tied to this callback's lifetime.
        tasks_.spawn(fire(std::move(title), std::move(body)));
      });
}

Task<void> NotificationService::fire(std::string title, std::string body) {
  // The next morning first, so a failing show does not end the daily reminder.
  const auto next =
      notification_detail::nextLocalTime(engine::now(), timeZone_, kReminderHour, true);
  // Copies, since `title` and `body` are still needed for the show below.
  arm(next, title, body);
  std::exception_ptr error = (co_await engine::attempt(facility_->show(
                                  kDailySegmentsId, std::move(title), std::move(body))))
                                 .error();
  if (error) engine::log("❌ Failed to show daily segments notification: " + errorText(error));
}

Task<void> NotificationService::cancelDailySegmentsNotification() {
  std::exception_ptr error;
  try {
    // Errors from setup and cancelling alike are logged here and swallowed.
    if (!initialized_) co_await initialize();
    co_await cancelReminder();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) engine::log("❌ Failed to cancel daily segments notification: " + errorText(error));
}

Task<void> NotificationService::cancelReminder() {
  // The timer is stopped and `reminderAt_` cleared before awaiting the facility, so nothing fires
  // even if withdrawing throws. A throw skips the log line and goes to the caller.
  reminderTimer_.cancel();
  reminderAt_.reset();
  co_await facility_->cancel(kDailySegmentsId);
  engine::log("[Notifications] Daily segments reminder cancelled");
}

}  // namespace vantrel
