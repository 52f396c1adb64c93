/*
 * Watches logind's PrepareForSleep signal on the system bus from construction until destruction,
 * and calls the stored callback each time the signal reports a wake-up rather than an imminent
 * sleep.
 */
#include "app/core/services/system_resume_watch.h"

#include "engine/log.h"

namespace vantrel {

SystemResumeWatch::SystemResumeWatch(std::function<void()> onResumed)
    : onResumed_(std::move(onResumed)) {
  try {
    bus_ = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SYSTEM);
  } catch (const Glib::Error& e) {
    engine::log("[Resume] no system bus, waking from sleep is noticed by the minute checks: " +
                std::string(e.what()));
    // Leaving here keeps subscription_ at zero, so watching() reports false and the destructor
    // unsubscribes nothing.
    return;
  }
  if (!bus_) return;
  subscription_ = bus_->signal_subscribe(
      [this](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&, const Glib::ustring&,
             const Glib::ustring&, const Glib::ustring&,
             const Glib::VariantContainerBase& parameters) {
        if (isWakeUp(parameters) && onResumed_) onResumed_();
      },
      "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
      "/org/freedesktop/login1");
}

SystemResumeWatch::~SystemResumeWatch() {
  if (bus_ && subscription_ != 0) bus_->signal_unsubscribe(subscription_);
}

bool SystemResumeWatch::isWakeUp(const Glib::VariantContainerBase& parameters) {
  // An empty value or anything but a single boolean counts as not waking.
  if (!parameters.gobj() || !parameters.is_of_type(Glib::VariantType("(b)"))) return false;
  Glib::Variant<bool> going;
  parameters.get_child(going, 0);
  // The flag is true as sleep begins, so only false means the machine woke.
  return !going.get();
}

}  // namespace vantrel
