#pragma once
// Tells when the machine wakes from sleep, from logind's PrepareForSleep signal on the system bus.
// Timers on the monotonic clock stand still while the machine sleeps; whatever compares a deadline
// with the wall clock (the session's expiry) looks again at once instead of at its next check.
// Without a system bus or logind nothing is ever reported, and the periodic checks still apply.

#include <giomm.h>

#include <functional>

namespace vantrel {

class SystemResumeWatch {
 public:
  explicit SystemResumeWatch(std::function<void()> onResumed);
  ~SystemResumeWatch();
  SystemResumeWatch(const SystemResumeWatch&) = delete;
  SystemResumeWatch& operator=(const SystemResumeWatch&) = delete;

  // Whether the system bus answered and the signal is watched.
  bool watching() const { return subscription_ != 0; }

  // What the signal's argument means: true before sleeping, false after waking.
  static bool isWakeUp(const Glib::VariantContainerBase& parameters);

 private:
  std::function<void()> onResumed_;
  Glib::RefPtr<Gio::DBus::Connection> bus_;
  guint subscription_ = 0;
};

}  // namespace vantrel
