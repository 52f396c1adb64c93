#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/features/profile/presentation/widgets/check_mark.h"

namespace vantrel {

// A list of choices separated by dividers, each a button with its label and a round check mark.
class ChoiceList : public Gtk::Box {
 public:
  struct Row {
    std::string key;
    Gtk::Button button;
    Gtk::Box box{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Label label;
    CheckMark mark;
  };

  ChoiceList();
  Row& addChoice(const std::string& key, std::function<void(const std::string&)> onTap);
  std::vector<std::unique_ptr<Row>>& rows() { return rows_; }
  // Sets each row's label (and accessible name) and check mark.
  void update(const std::function<std::string(const std::string&)>& label,
              const std::function<bool(const std::string&)>& checked);

 private:
  std::vector<std::unique_ptr<Row>> rows_;
};

}  // namespace vantrel
