#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

namespace vantrel {

// What the profile panel offers the rows inside it: a sheet that slides up from the panel's
// bottom edge and a confirmation over the panel. Closing a sheet any other way than its own
// success answers nothing.
class PanelLayers {
 public:
  virtual ~PanelLayers() = default;
  virtual void openSheet(std::unique_ptr<Gtk::Widget> sheet) = 0;
  virtual void closeSheet() = 0;
  virtual bool sheetOpen() const = 0;
  // answer(true) for ok, answer(false) for cancel or a press outside.
  virtual void confirm(const std::string& title, const std::string& text, const std::string& cancel,
                       const std::string& ok, std::function<void(bool)> answer) = 0;
};

}  // namespace vantrel
