#pragma once
// Local notifications through the desktop's notification service (org.freedesktop.Notifications
// on the session bus). Activating a notification brings the application to the front.
#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>

#include "engine/facilities/local_notifications.h"

namespace plugins {

class LocalNotificationsPlugin final : public engine::LocalNotifications {
 public:
  // Without an address the session bus; tests pass the address of a private bus.
  explicit LocalNotificationsPlugin(std::string busAddress = "");
  ~LocalNotificationsPlugin() override;

  engine::Task<void> initialize(engine::LocalNotificationSettings settings) override;
  engine::Task<void> show(int id, std::string title, std::string body) override;
  engine::Task<void> cancel(int id) override;

  struct State;

 private:
  std::string busAddress_;
  std::shared_ptr<State> state_;
};

}  // namespace plugins
