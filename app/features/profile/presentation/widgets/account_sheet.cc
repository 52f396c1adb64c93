/*
 * The base of the account sheets: a subclass fills fields, and its submit hands the change to run.
 * run switches the form to busy, and runChange either calls onDone on success or restores the
 * button and shows the failure text, leaving the sheet open.
 */
#include "app/features/profile/presentation/widgets/account_sheet.h"

#include "app/features/profile/presentation/settings_rules.h"
#include "engine/outcome.h"

namespace vantrel {

AccountSheet::AccountSheet(SheetTexts texts, std::function<void()> onDone)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14),
      texts_(std::move(texts)),
      onDone_(std::move(onDone)) {
  get_style_context()->add_class("vt-sheet");
  handle_.set_size_request(40, 4);
  handle_.set_halign(Gtk::ALIGN_CENTER);
  handle_.get_style_context()->add_class("vt-sheet-handle");
  title_.set_xalign(0.0);
  title_.get_style_context()->add_class("vt-sheet-title");
  header_.pack_start(title_, false, false);
  error_.set_xalign(0.0);
  error_.set_line_wrap(true);
  error_.get_style_context()->add_class("vt-error");
  // Keeps the error line hidden through show_all_children until showError shows it.
  error_.set_no_show_all(true);
  submitFace_.add(submitLabel_, "label");
  submitFace_.add(spinner_, "busy");
  submit_.add(submitFace_);
  submit_.set_size_request(-1, 48);
  submit_.get_style_context()->add_class("vt-accent-button");
  submit_.signal_clicked().connect([this] {
    // A click while a change runs is ignored.
    if (!busy_) submit();
  });
  pack_start(handle_, false, false);
  pack_start(header_, false, false);
  pack_start(fields_, false, false);
  pack_start(error_, false, false);
  pack_start(submit_, false, false);
  show_all_children();
  // Done after show_all_children because a stack only switches to a child that is visible.
  submitFace_.set_visible_child("label");
}

void AccountSheet::setSubmitLabel(const std::string& label) {
  submitLabel_.set_text(label);
  if (auto a = submit_.get_accessible()) a->set_name(label);
}

void AccountSheet::showError(const std::string& text) {
  error_.set_text(text);
  error_.show();
}

void AccountSheet::run(engine::Task<void> change) {
  busy_ = true;
  error_.hide();
  submit_.set_sensitive(false);
  submitFace_.set_visible_child("busy");
  spinner_.start();
  tasks_.spawn(runChange(std::move(change)));
}

engine::Task<void> AccountSheet::runChange(engine::Task<void> change) {
  // attempt turns a thrown failure into a value; "current password" picks the localized
  // wrong-password text for such an auth error.
  std::exception_ptr failure = (co_await engine::attempt(std::move(change))).error();
  // The scope ends with the sheet, so getting here means the sheet is still there.
  if (!failure) {
    if (onDone_) onDone_();
    co_return;
  }
  // The success path leaves busy_ set and the ring spinning, so onDone is expected to close the
  // sheet.
  busy_ = false;
  spinner_.stop();
  submitFace_.set_visible_child("label");
  submit_.set_sensitive(true);
  showError(settings_rules::accountFailureText(failure, texts(), "current password"));
}

}  // namespace vantrel
