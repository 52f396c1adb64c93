#pragma once
#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/l10n/app_localizations.h"
#include "engine/task.h"

namespace vantrel {

using SheetTexts = std::function<const AppLocalizations&()>;

// The frame the e-mail and password sheets share: a drag handle, the title, the fields, the error
// line in red and a full-width button that turns into a progress ring while the change runs. A
// failure is shown inside the sheet, which stays open; success answers "done".
class AccountSheet : public Gtk::Box {
 public:
  std::string titleText() const { return title_.get_text(); }
  std::string errorText() const { return error_.get_visible() ? error_.get_text() : ""; }
  Gtk::Button& submitButton() { return submit_; }
  std::string submitText() const { return submitLabel_.get_text(); }
  bool busy() const { return busy_; }

 protected:
  AccountSheet(SheetTexts texts, std::function<void()> onDone);

  void setTitle(const std::string& title) { title_.set_text(title); }
  void setSubmitLabel(const std::string& label);
  Gtk::Box& fields() { return fields_; }
  Gtk::Box& header() { return header_; }
  void showError(const std::string& text);
  // Runs the change: busy while it runs; "done" on success; on failure the friendly text.
  void run(engine::Task<void> change);
  const AppLocalizations& texts() const { return texts_(); }
  virtual void submit() = 0;

 private:
  engine::Task<void> runChange(engine::Task<void> change);

  SheetTexts texts_;
  std::function<void()> onDone_;
  bool busy_ = false;
  Gtk::Box handle_;
  Gtk::Box header_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::Label title_;
  Gtk::Box fields_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label error_;
  Gtk::Button submit_;
  Gtk::Stack submitFace_;
  Gtk::Label submitLabel_;
  Gtk::Spinner spinner_;
  engine::TaskScope tasks_;
};

}  // namespace vantrel
