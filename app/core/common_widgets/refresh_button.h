#pragma once
#include <gtkmm.h>

#include <functional>
#include <string>

#include "engine/loop.h"

namespace vantrel {

// An icon-only refresh button that shows a spinner for a while after each tap, so a reload that
// answers at once still reads as one.
class RefreshButton : public Gtk::Button {
 public:
  RefreshButton(engine::Millis spin, std::function<void()> onRefresh);

  // Starts the spinner for the set time (also when refreshing starts elsewhere).
  void spin();
  bool spinning() const { return spinning_; }
  // Tooltip and accessible name.
  void setName(const std::string& name);

 private:
  engine::Millis spinTime_;
  std::function<void()> onRefresh_;
  bool spinning_ = false;
  engine::Timer timer_;
  Gtk::Stack face_;
  Gtk::Image icon_;
  Gtk::Spinner spinner_;
};

}  // namespace vantrel
