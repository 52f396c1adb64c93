/*
 * Shows the address a confirmation mail went to, with buttons to open a mail program at that
 * address, send the mail again and go back one page. Texts are set once after the widgets are
 * built and again on every language change. A resend runs as a task owned by the page and reports
 * either outcome on the overlay.
 */
#include "app/features/auth/presentation/pages/check_your_inbox_page.h"

#include "engine/log.h"
#include "engine/outcome.h"

namespace vantrel {

CheckYourInboxPage::CheckYourInboxPage(AccountFlow& flow, std::string email)
    : flow_(flow), email_(std::move(email)) {
  get_style_context()->add_class("vt-inbox-page");
  auto& box = column_.box();
  box.set_spacing(16);

  iconCircle_.get_style_context()->add_class("vt-account-icon-circle");
  iconCircle_.set_halign(Gtk::ALIGN_CENTER);
  icon_.set_from_icon_name("mail-unread-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon_.set_pixel_size(44);
  iconCircle_.pack_start(icon_, true, true);
  box.pack_start(iconCircle_, false, false);

  title_.get_style_context()->add_class("vt-account-headline");
  title_.set_justify(Gtk::JUSTIFY_CENTER);
  title_.set_line_wrap(true);
  box.pack_start(title_, false, false);
  body_.get_style_context()->add_class("vt-account-subtitle");
  body_.set_justify(Gtk::JUSTIFY_CENTER);
  body_.set_line_wrap(true);
  body_.set_max_width_chars(44);
  box.pack_start(body_, false, false);
  address_.get_style_context()->add_class("vt-account-address");
  address_.set_text(email_);
  address_.set_selectable(true);
  address_.set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
  address_.set_margin_bottom(8);
  box.pack_start(address_, false, false);

  openMail_.get_style_context()->add_class("vt-account-secondary");
  openMail_.set_size_request(-1, 48);
  openMail_.signal_clicked().connect([this] { openMailApp(); });
  box.pack_start(openMail_, false, false);

  resend_.signal_clicked().connect([this] { resend(); });
  box.pack_start(resend_, false, false);

  back_.set_relief(Gtk::RELIEF_NONE);
  back_.get_style_context()->add_class("vt-account-link");
  back_.signal_clicked().connect([this] { flow_.navigator().pop(); });
  box.pack_start(back_, false, false);

  setContent(column_);
  column_.show_all();
  applyTexts();
  // The language port is optional; without it the texts stay in the language in use at
  // construction.
  if (flow_.ports().listenLanguage) {
    languageSub_ = flow_.ports().listenLanguage([this](const Locale&) { applyTexts(); });
  }
}

// Cancelling the tasks keeps a running resend from touching the widgets of a destroyed page.
CheckYourInboxPage::~CheckYourInboxPage() {
  tasks_.cancelAll();
}

void CheckYourInboxPage::applyTexts() {
  const auto& t = flow_.texts();
  title_.set_text(std::string(t.accountInboxTitle()));
  body_.set_text(std::string(t.confirmationEmailSent()));
  openMail_.set_label(std::string(t.accountOpenMail()));
  resend_.setText(std::string(t.accountResend()));
  back_.set_label(std::string(t.accountBackToSignIn()));
}

void CheckYourInboxPage::openMailApp() {
  const auto& ports = flow_.ports();
  const std::string link = "mailto:" + email_;
  // Both URL ports must be present, and the link is opened only when the system reports it can
  // open it.
  if (!ports.canOpenUrl || !ports.openUrl) return;
  if (ports.canOpenUrl(link)) ports.openUrl(link);
}

void CheckYourInboxPage::resend() {
  // While sending_ is set, further presses do nothing until the running resend ends; without a
  // resend port the button does nothing.
  if (sending_ || !flow_.ports().resendConfirmation) return;
  sending_ = true;
  resend_.setBusy(true);
  tasks_.spawn(sendAgain());
}

engine::Task<void> CheckYourInboxPage::sendAgain() {
  // The page owns this task: when the page goes, the task goes with it.
  std::exception_ptr error =
      (co_await engine::attempt(flow_.ports().resendConfirmation(email_))).error();
  if (error) {
    // The error is shown as its described text, not mapped through the controller's message codes.
    flow_.overlay().showSnackBar(engine::describeException(error), SnackKind::error);
  } else {
    flow_.overlay().showSnackBar(std::string(flow_.texts().accountResent()), SnackKind::success);
  }
  // Both outcomes reset the flag and the busy look, so the button works again.
  sending_ = false;
  resend_.setBusy(false);
}

}  // namespace vantrel
