/*
 * Builds two equal-width buttons in a 36 px-high box, each holding a one-line, ellipsized label. A
 * click only reports its index; setSelected moves the vt-selected class to the chosen tab.
 */
#include "app/core/common_widgets/desktop_pill_toggle.h"

namespace vantrel {

DesktopPillToggle::DesktopPillToggle(const std::string& first, const std::string& second,
                                     int selected, ChangeAction onChange)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), onChange_(std::move(onChange)) {
  set_homogeneous(true);
  set_size_request(-1, 36);
  get_style_context()->add_class("vt-pill");
  setUpTab(first_, firstLabel_, 0);
  setUpTab(second_, secondLabel_, 1);
  setLabels(first, second);
  setSelected(selected);
  show_all_children();
}

void DesktopPillToggle::setUpTab(Gtk::Button& button, Gtk::Label& label, int index) {
  label.set_ellipsize(Pango::ELLIPSIZE_END);
  label.set_lines(1);
  label.set_justify(Gtk::JUSTIFY_CENTER);
  button.add(label);
  button.set_relief(Gtk::RELIEF_NONE);
  button.get_style_context()->add_class("vt-pill-tab");
  // Each button captures its own index: 0 for first_, 1 for second_.
  button.signal_clicked().connect([this, index] {
    // With no callback set, a click does nothing.
    if (onChange_) onChange_(index);
  });
  pack_start(button, true, true);
}

void DesktopPillToggle::setLabels(const std::string& first, const std::string& second) {
  firstLabel_.set_text(first);
  secondLabel_.set_text(second);
}

std::string DesktopPillToggle::label(int index) const {
  return index == 0 ? firstLabel_.get_text() : secondLabel_.get_text();
}

void DesktopPillToggle::setSelected(int index) {
  // Any index other than 1 selects the first tab: 5 or -1 gives 0.
  selected_ = index == 1 ? 1 : 0;
  for (int i = 0; i < 2; ++i) {
    auto style = tab(i).get_style_context();
    if (i == selected_) {
      style->add_class("vt-selected");
    } else {
      style->remove_class("vt-selected");
    }
  }
}

}  // namespace vantrel
