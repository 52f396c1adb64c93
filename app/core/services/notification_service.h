#pragma once
// The listener's notification switches (a master switch and three topics) and the one notification
// the app raises by itself: the 06:00 reminder that today's segments are ready, in the interface
// language. The desktop has no scheduled notifications, so a timer on the loop raises the reminder
// and arms itself again for the next morning.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/facilities/local_notifications.h"
#include "engine/loop.h"
#include "engine/preferences.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace vantrel {

// Everything the service reaches outside itself; the defaults are the process-wide pieces.
struct NotificationServiceDependencies {
  // Default: the "local_notifications" facility of the plug-in registry (none: initialisation
  // fails).
  std::function<std::shared_ptr<engine::LocalNotifications>()> notifications;
  // The system's zone name, e.g. "Europe/Kyiv". Default: the time-zone facility; throws when
  // there is none.
  std::function<std::string()> systemTimeZone;
  // Default: engine::PreferenceStore::instance().
  std::function<engine::Task<std::shared_ptr<engine::PreferenceStore>>()> preferences;
};

class NotificationService {
 public:
  static constexpr int kDailySegmentsId = 1001;
  static constexpr int kReminderHour = 6;
  // The longest the reminder timer sleeps before it looks at the wall clock again.
  static constexpr engine::Millis kReminderCheckInterval{60000};

  static constexpr const char* kMasterKey = "notifications_master_enabled";
  static constexpr const char* kDailySegmentsKey = "notify_daily_segments";
  static constexpr const char* kSuperHotNewsKey = "notify_super_hot_news";
  static constexpr const char* kVtlOriginalsKey = "notify_vtl_originals";

  explicit NotificationService(NotificationServiceDependencies deps = {});
  ~NotificationService();
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  // The process-wide service, made on first use.
  static NotificationService& instance();

  bool initialized() const { return initialized_; }
  bool masterEnabled() const { return masterEnabled_; }
  bool dailySegmentsEnabled() const { return dailySegmentsEnabled_; }
  bool superHotNewsEnabled() const { return superHotNewsEnabled_; }
  bool vtlOriginalsEnabled() const { return vtlOriginalsEnabled_; }
  bool systemPermissionGranted() const { return systemPermissionGranted_; }
  // The zone the reminder time is reckoned in (set by initialize; "UTC" before).
  const std::string& timeZone() const { return timeZone_; }
  // When the reminder is due next; none while it is not scheduled.
  std::optional<engine::WallTime> nextReminderAt() const;

  // Heard after each change of a switch or of the permission flag.
  [[nodiscard]] engine::Subscription listen(std::function<void()> listener);

  // Time zone, notification facility, the four switches, permission; then, with a language code,
  // the reminder in that language. A failure of the facility or of the preferences goes to the
  // caller and leaves the service uninitialised (the next operation tries again).
  engine::Task<void> initialize(std::optional<std::string> languageCode = std::nullopt);
  // Schedules or cancels the reminder after a language change.
  engine::Task<void> applyScheduledNotifications(std::string languageCode);

  engine::Task<void> setMasterEnabled(bool enabled);
  engine::Task<void> setDailySegmentsEnabled(bool enabled);
  engine::Task<void> setSuperHotNewsEnabled(bool enabled);
  engine::Task<void> setVtlOriginalsEnabled(bool enabled);

  engine::Task<bool> requestSystemPermission();
  engine::Task<bool> checkSystemPermission();
  // Desktop Linux has no application badge: nothing to clear.
  engine::Task<void> clearBadgeCount();

  // Never fail: errors are logged.
  engine::Task<void> scheduleDailySegmentsNotification(std::string languageCode);
  engine::Task<void> cancelDailySegmentsNotification();

 private:
  engine::Task<void> ensureReady();
  engine::Task<void> scheduleReminder(std::string languageCode);
  engine::Task<void> cancelReminder();
  engine::Task<void> store(const char* key, bool value);
  engine::Task<std::string> activeLanguage();
  engine::Task<void> fire(std::string title, std::string body);
  void arm(engine::WallTime at, std::string title, std::string body);
  void notifyListeners();

  NotificationServiceDependencies deps_;
  std::shared_ptr<engine::LocalNotifications> facility_;
  bool initialized_ = false;
  bool masterEnabled_ = true;
  bool dailySegmentsEnabled_ = true;
  bool superHotNewsEnabled_ = true;
  bool vtlOriginalsEnabled_ = true;
  bool systemPermissionGranted_ = true;
  std::string timeZone_ = "UTC";
  engine::Timer reminderTimer_;
  std::optional<engine::WallTime> reminderAt_;
  engine::Stream<int> changes_;
  // Last: a reminder still being shown ends with the service. The timer above is cancelled with
  // it too, so its callback never runs for a service that is gone.
  engine::TaskScope tasks_;
};

namespace notification_detail {
// The first hour:00:00 in the zone at or after now (strictly after, when `strictlyAfter`); the
// next day's when today's has passed. Throws std::invalid_argument for a zone name the system's
// zone database does not know.
engine::WallTime nextLocalTime(engine::WallTime now, const std::string& zone, int hour,
                               bool strictlyAfter = false);
// The time as the log shows it: local date and time with the zone's offset,
// e.g. "2026-03-08T06:00:00+02:00".
std::string formatLocal(engine::WallTime time, const std::string& zone);
// Throws std::invalid_argument when the name is not a zone of the database.
void checkZone(const std::string& zone);
}  // namespace notification_detail

}  // namespace vantrel
