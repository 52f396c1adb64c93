#pragma once
// Notifications the app raises itself, shown by the desktop's notification service. The facility
// shows and withdraws them; when one is shown is the app's business (a timer on the loop).
#include <string>

#include "engine/plugin_registry.h"
#include "engine/task.h"

namespace engine {

// What the platform needs before the first notification.
struct LocalNotificationSettings {
  std::string appName;            // shown by the desktop as the sender
  std::string desktopEntry;       // the .desktop file's name without the suffix (icon, grouping)
  std::string defaultActionName;  // label of the action that activating the notification runs
};

class LocalNotifications : public Facility {
 public:
  static constexpr const char* kName = "local_notifications";

  // Connects to the bus or service the notifications go through; throws when there is none.
  virtual Task<void> initialize(LocalNotificationSettings settings) = 0;
  // Shows a notification now under the app's own identifier; a notification shown earlier under
  // the same identifier is replaced rather than stacked. Throws when the service refuses it.
  virtual Task<void> show(int id, std::string title, std::string body) = 0;
  // Withdraws the notification shown under the identifier, if it is still on screen.
  virtual Task<void> cancel(int id) = 0;
};

}  // namespace engine
