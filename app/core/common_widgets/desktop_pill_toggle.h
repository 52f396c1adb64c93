#pragma once
#include <gtkmm.h>

#include <functional>
#include <string>

namespace vantrel {

// A capsule with two equal tabs; the selected one is filled with the accent colour. Tapping a tab
// reports its index, also when it is already selected; the owner then calls setSelected.
class DesktopPillToggle : public Gtk::Box {
 public:
  using ChangeAction = std::function<void(int)>;

  DesktopPillToggle(const std::string& first, const std::string& second, int selected,
                    ChangeAction onChange);

  void setLabels(const std::string& first, const std::string& second);
  void setSelected(int index);
  int selected() const { return selected_; }
  Gtk::Button& tab(int index) { return index == 0 ? first_ : second_; }
  std::string label(int index) const;

 private:
  void setUpTab(Gtk::Button& button, Gtk::Label& label, int index);

  int selected_ = 0;
  ChangeAction onChange_;
  Gtk::Button first_, second_;
  Gtk::Label firstLabel_, secondLabel_;
};

}  // namespace vantrel
