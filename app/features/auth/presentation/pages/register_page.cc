/*
 * Builds the sign-up screen and sends the sign-up request. Its column holds e-mail and password
 * fields, a password-reset link, and two agreement rows linking to the website. The sign-up button
 * is enabled only when both agreements are ticked and no request is running. signUp checks the
 * fields, then sends SignUpRequested with the hidden name field's text. onAuth hands the page to
 * leaveForMain after an authenticated state. After a confirmation-mail notice it replaces the page
 * with the inbox screen instead. leaving_ stops all later handling once either has begun.
 */
#include "app/features/auth/presentation/pages/register_page.h"

#include "app/core/utils/text.h"
#include "app/features/auth/presentation/widgets/reset_password_dialog.h"

namespace vantrel {

namespace {

// The lead text goes inside the check button, so clicking it ticks the box. The link is a separate
// button beside it, so opening the page does not tick anything.
void buildAgreement(Gtk::Box& row, Gtk::CheckButton& box, Gtk::Label& lead,
                    account::LinkButton& link) {
  row.get_style_context()->add_class("vt-account-agreement");
  box.get_style_context()->add_class("vt-account-check");
  lead.get_style_context()->add_class("vt-account-muted");
  link.get_style_context()->add_class("vt-account-inline-link");
  box.add(lead);
  row.pack_start(box, false, false);
  row.pack_start(link, false, false);
}

}  // namespace

RegisterPage::RegisterPage(AccountFlow& flow) : flow_(flow) {
  get_style_context()->add_class("vt-register-page");
  auto& box = column_.box();
  box.set_spacing(14);

  back_.signal_clicked().connect([this] { flow_.navigator().pop(); });
  box.pack_start(back_, false, false);

  title_.get_style_context()->add_class("vt-account-headline");
  title_.set_xalign(0.0);
  title_.set_line_wrap(true);
  box.pack_start(title_, false, false);
  subtitle_.get_style_context()->add_class("vt-account-subtitle");
  subtitle_.set_xalign(0.0);
  subtitle_.set_line_wrap(true);
  subtitle_.set_margin_bottom(10);
  box.pack_start(subtitle_, false, false);

  // The name field exists for the request but is not part of the form.
  name_.set_no_show_all(true);
  name_.hide();

  box.pack_start(email_, false, false);
  box.pack_start(password_, false, false);
  email_.entry().signal_activate().connect([this] { password_.entry().grab_focus(); });
  password_.entry().signal_activate().connect([this] { signUp(); });

  forgot_.set_halign(Gtk::ALIGN_END);
  forgot_.signal_clicked().connect([this] { openResetDialog(); });
  box.pack_start(forgot_, false, false);

  buildAgreement(termsRow_, termsBox_, termsLead_, termsLink_);
  buildAgreement(privacyRow_, privacyBox_, privacyLead_, privacyLink_);
  termsBox_.signal_toggled().connect([this] {
    // An inconsistent check button counts as not accepted.
    termsAccepted_ = termsBox_.get_active() && !termsBox_.get_inconsistent();
    refreshButton();
  });
  privacyBox_.signal_toggled().connect([this] {
    privacyAccepted_ = privacyBox_.get_active() && !privacyBox_.get_inconsistent();
    refreshButton();
  });
  termsLink_.signal_clicked().connect([this] { openLink(termsUrl()); });
  privacyLink_.signal_clicked().connect([this] { openLink(privacyUrl()); });
  box.pack_start(termsRow_, false, false);
  box.pack_start(privacyRow_, false, false);

  signUp_.signal_clicked().connect([this] { signUp(); });
  box.pack_start(signUp_, false, false);

  haveAccount_.get_style_context()->add_class("vt-account-muted");
  // Pops, because the page is normally pushed from the login page.
  signIn_.signal_clicked().connect([this] { flow_.navigator().pop(); });
  signInRow_.set_halign(Gtk::ALIGN_CENTER);
  signInRow_.pack_start(haveAccount_, false, false);
  signInRow_.pack_start(signIn_, false, false);
  signInRow_.set_margin_top(6);
  box.pack_start(signInRow_, false, false);

  explore_.get_style_context()->add_class("vt-account-secondary");
  explore_.set_size_request(-1, 48);
  explore_.signal_clicked().connect([this] { flow_.navigator().push(flow_.makeWelcome()); });
  box.pack_start(explore_, false, false);

  setContent(column_);
  column_.show_all();

  applyTexts();
  if (flow_.ports().listenLanguage) {
    languageSub_ = flow_.ports().listenLanguage([this](const Locale&) { applyTexts(); });
  }
  if (flow_.ports().authState) {
    loading_ = flow_.ports().authState().status == auth::AuthStatus::loading;
  }
  refreshButton();
  if (flow_.ports().listenAuth) {
    authSub_ = flow_.ports().listenAuth([this](const auth::AuthState& s) { onAuth(s); });
  }
}

RegisterPage::~RegisterPage() {
  leave_.disconnect();
}

std::string RegisterPage::termsUrl() const {
  // The website address from the ports, followed by a fragment for the section.
  return flow_.ports().websiteUrl + "/#terms";
}
std::string RegisterPage::privacyUrl() const {
  return flow_.ports().websiteUrl + "/#privacy";
}

void RegisterPage::applyTexts() {
  const auto& t = flow_.texts();
  back_.setName(std::string(t.controlBack()));
  title_.set_text(std::string(t.accountCreateTitle()));
  subtitle_.set_text(std::string(t.accountCreateSubtitle()));
  email_.setHint(std::string(t.accountEmailHint()));
  password_.setHint(std::string(t.accountPasswordHint()));
  password_.setEyeTexts(std::string(t.accountShowPassword()), std::string(t.accountHidePassword()));
  forgot_.setText(std::string(t.accountForgotPassword()));
  // The trailing space separates the lead from the link text beside it, and the same joined string
  // names each box for accessibility.
  const std::string lead = std::string(t.accountAgreeLead()) + " ";
  termsLead_.set_text(lead);
  privacyLead_.set_text(lead);
  termsLink_.setText(std::string(t.accountTerms()));
  privacyLink_.setText(std::string(t.accountPrivacy()));
  // Each box is named after its whole line, so the two can be told apart without sight.
  if (auto a = termsBox_.get_accessible()) a->set_name(lead + std::string(t.accountTerms()));
  if (auto a = privacyBox_.get_accessible()) a->set_name(lead + std::string(t.accountPrivacy()));
  signUp_.setText(std::string(t.accountSignUp()));
  haveAccount_.set_text(std::string(t.accountHaveAccount()));
  signIn_.setText(std::string(t.accountSignIn()));
  explore_.set_label(std::string(t.accountExplore()));
}

void RegisterPage::refreshButton() {
  const bool busy = loading_ || request_.pending();
  // The ring shows only while the controller is loading. A request that is sent but not yet
  // acknowledged only disables the button.
  signUp_.setBusy(loading_);
  // Both agreements are needed; while the request runs the button shows the ring instead.
  signUp_.setEnabled(termsAccepted_ && privacyAccepted_ && !busy, kDisabledOpacity);
}

void RegisterPage::openLink(const std::string& url) {
  const auto& ports = flow_.ports();
  // Both ports are needed. A URL the platform cannot open is dropped without a message.
  if (!ports.canOpenUrl || !ports.openUrl) return;
  if (ports.canOpenUrl(url)) ports.openUrl(url);
}

void RegisterPage::signUp() {
  // Checks run in this order: empty fields, then a short password, each with a snackbar. Unticked
  // boxes return silently. The last check matters because Return in the password field calls
  // signUp directly, bypassing the disabled button.
  if (loading_ || request_.pending()) return;
  const std::string email = text::trim(email_.entry().get_text().raw());
  const std::string password = password_.entry().get_text();
  const std::string name = text::trim(name_.get_text().raw());
  const auto& t = flow_.texts();
  if (email.empty() || password.empty()) {
    flow_.overlay().showSnackBar(std::string(t.authErrorFillAll()));
    return;
  }
  if (text::length(password) < kMinPasswordLength) {
    flow_.overlay().showSnackBar(std::string(t.accountShortPassword()));
    return;
  }
  if (!termsAccepted_ || !privacyAccepted_) return;
  request_.sent(loading_);
  refreshButton();
  flow_.ports().sendAuth(auth::SignUpRequested{name, email, password});
}

void RegisterPage::openResetDialog() {
  // The dialog starts with the trimmed address already typed into the form.
  auto send = flow_.ports().sendAuth;
  ResetPasswordDialog::open(
      flow_.overlay(), flow_.texts(), text::trim(email_.entry().get_text().raw()),
      [send](const std::string& email) { send(auth::ResetPasswordRequested{email}); });
}

void RegisterPage::onAuth(const auth::AuthState& state) {
  // The button state is updated before the leaving_ check, so it stays correct after the page
  // starts leaving.
  loading_ = state.status == auth::AuthStatus::loading;
  request_.onStatus(loading_);
  refreshButton();
  if (leaving_) return;

  if (state.status == auth::AuthStatus::authenticated) {
    // A page already removed from the navigator ignores the authenticated state.
    if (!flow_.navigator().contains(*this)) return;
    leaving_ = true;
    leave_ = Glib::signal_idle().connect([this] {
      if (flow_.navigator().contains(*this)) flow_.leaveForMain(*this);
      return false;
    });
    return;
  }
  if (state.errorMessage) flow_.showAuthError(*state.errorMessage);
  if (!state.infoMessage) return;
  // Only the confirmation-mail notice sends this page on to the inbox. It is acknowledged with
  // false, while every other notice is acknowledged with true.
  const bool confirm = *state.infoMessage == "confirmationEmailSent";
  flow_.acknowledgeAuthInfo(*state.infoMessage, !confirm);
  if (!confirm || !flow_.navigator().contains(*this)) return;
  // The form makes way for the inbox screen; "Back to Sign In" then leads below it.
  leaving_ = true;
  const std::string email = text::trim(email_.entry().get_text().raw());
  // The e-mail is read from the field again now and passed to the inbox page to show.
  flow_.navigator().replacePage(*this, flow_.makeInbox(email));
}

}  // namespace vantrel
