/*
 * Builds the sign-in screen: a column of widgets for e-mail and password sign-in, Google and Apple
 * buttons, and links to registration, the password reset and guest exploring, with a "waiting for
 * the browser" layer over it. Two flags decide how busy the page is: loading_ mirrors the
 * controller's status, and pending_ records what this page itself sent. refreshBusy turns the two
 * into button states and the wait layer. Controller states arrive through listenAuth in onAuth,
 * which clears pending_ once request_ no longer reports a pending request. On an authenticated
 * state, onAuth hands the page to leaveForMain once, on the next idle. applyTexts runs again on
 * every language change.
 */
#include "app/features/auth/presentation/pages/login_page.h"

#include "app/core/utils/text.h"
#include "app/features/auth/presentation/widgets/reset_password_dialog.h"
#include "engine/assets.h"

namespace vantrel {

namespace {

// The icon and the row are handed to GTK with Gtk::manage, so the button owns them once the row is
// added. The label is the page's own member and is only packed in, so applyTexts can later change
// its text in place.
void setProviderButton(Gtk::Button& button, Gtk::Label& label, const char* iconName) {
  button.get_style_context()->add_class("vt-account-provider");
  button.set_size_request(-1, 48);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
  auto* icon = Gtk::manage(new Gtk::Image());
  icon->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  row->set_halign(Gtk::ALIGN_CENTER);
  row->pack_start(*icon, false, false);
  row->pack_start(label, false, false);
  button.add(*row);
}

}  // namespace

LoginPage::LoginPage(AccountFlow& flow) : flow_(flow) {
  get_style_context()->add_class("vt-login-page");
  auto& box = column_.box();
  box.set_spacing(14);

  // Popping returns to whatever screen lies below. The arrow is only visible when the map handler
  // finds such a screen.
  back_.signal_clicked().connect([this] { flow_.navigator().pop(); });
  box.pack_start(back_, false, false);

  // If the asset cannot be read, the Glib::Error is swallowed and the logo stays empty, so a
  // missing file never stops the page from being built. The last argument keeps the aspect ratio
  // within the 64 by 64 box.
  try {
    logo_.set(Gdk::Pixbuf::create_from_file(engine::assetPath("assets/transp-w.png").string(), 64,
                                            64, true));
  } catch (const Glib::Error&) {
  }
  logo_.set_halign(Gtk::ALIGN_START);
  box.pack_start(logo_, false, false);

  headline_.get_style_context()->add_class("vt-account-headline");
  headline_.set_xalign(0.0);
  headline_.set_line_wrap(true);
  // applyTexts joins the two headline parts with a newline; two lines with an end ellipsis keep a
  // long translation from pushing the form down.
  headline_.set_lines(2);
  headline_.set_ellipsize(Pango::ELLIPSIZE_END);
  box.pack_start(headline_, false, false);
  subtitle_.get_style_context()->add_class("vt-account-subtitle");
  subtitle_.set_xalign(0.0);
  subtitle_.set_ellipsize(Pango::ELLIPSIZE_END);
  subtitle_.set_margin_bottom(10);
  box.pack_start(subtitle_, false, false);

  box.pack_start(email_, false, false);
  box.pack_start(password_, false, false);
  // Return in the e-mail field moves on to the password; in the password field it signs in.
  email_.entry().signal_activate().connect([this] { password_.entry().grab_focus(); });
  password_.entry().signal_activate().connect([this] { signIn(); });

  forgot_.set_halign(Gtk::ALIGN_END);
  forgot_.signal_clicked().connect([this] { openResetDialog(); });
  box.pack_start(forgot_, false, false);

  signIn_.signal_clicked().connect([this] { signIn(); });
  box.pack_start(signIn_, false, false);

  dividerLabel_.get_style_context()->add_class("vt-account-muted");
  dividerLeft_.set_valign(Gtk::ALIGN_CENTER);
  dividerRight_.set_valign(Gtk::ALIGN_CENTER);
  dividerRow_.pack_start(dividerLeft_, true, true);
  dividerRow_.pack_start(dividerLabel_, false, false);
  dividerRow_.pack_start(dividerRight_, true, true);
  box.pack_start(dividerRow_, false, false);

  setProviderButton(google_, googleLabel_, "web-browser-symbolic");
  setProviderButton(apple_, appleLabel_, "avatar-default-symbolic");
  google_.signal_clicked().connect([this] { startBrowserSignIn(false); });
  apple_.signal_clicked().connect([this] { startBrowserSignIn(true); });
  box.pack_start(google_, false, false);
  box.pack_start(apple_, false, false);

  noAccount_.get_style_context()->add_class("vt-account-muted");
  // The register page is pushed on top of this one, so its back arrow and its "Sign In" link pop
  // back here.
  signUp_.signal_clicked().connect([this] { flow_.navigator().push(flow_.makeRegister()); });
  signUpRow_.set_halign(Gtk::ALIGN_CENTER);
  signUpRow_.pack_start(noAccount_, false, false);
  signUpRow_.pack_start(signUp_, false, false);
  signUpRow_.set_margin_top(6);
  box.pack_start(signUpRow_, false, false);

  explore_.get_style_context()->add_class("vt-account-secondary");
  explore_.set_size_request(-1, 48);
  explore_.signal_clicked().connect([this] { flow_.navigator().push(flow_.makeWelcome()); });
  box.pack_start(explore_, false, false);

  // show_all is called on the column alone, so the wait layer, added afterwards as an overlay, is
  // not shown by it.
  setContent(column_);
  column_.show_all();

  // The browser wait covers the form until the sign-in ends or is called off.
  waitLayer_.get_style_context()->add_class("vt-account-wait");
  waitLayer_.set_visible_window(true);
  waitCard_.get_style_context()->add_class("vt-account-wait-card");
  waitCard_.set_halign(Gtk::ALIGN_CENTER);
  waitCard_.set_valign(Gtk::ALIGN_CENTER);
  waitCard_.set_size_request(380, -1);
  waitSpinner_.set_size_request(32, 32);
  waitTitle_.get_style_context()->add_class("vt-account-wait-title");
  waitDetail_.get_style_context()->add_class("vt-account-subtitle");
  waitDetail_.set_line_wrap(true);
  waitDetail_.set_justify(Gtk::JUSTIFY_CENTER);
  waitDetail_.set_max_width_chars(40);
  cancelWait_.get_style_context()->add_class("vt-account-secondary");
  cancelWait_.set_size_request(-1, 44);
  cancelWait_.signal_clicked().connect([this] { cancelBrowserSignIn(); });
  waitCard_.pack_start(waitSpinner_, false, false);
  waitCard_.pack_start(waitTitle_, false, false);
  waitCard_.pack_start(waitDetail_, false, false);
  waitCard_.pack_start(cancelWait_, false, false);
  waitLayer_.add(waitCard_);
  add_overlay(waitLayer_);
  // The card's children are shown first and the layer is then hidden, so a later waitLayer_.show()
  // reveals the whole card at once. no_show_all keeps any show_all on a parent from revealing the
  // layer; only refreshBusy shows or hides it.
  waitLayer_.show_all();
  waitLayer_.hide();
  waitLayer_.set_no_show_all(true);

  // The back arrow only when there is a screen to go back to.
  signal_map().connect([this] {
    // Checked again on every map, so the arrow appears or disappears when the page comes back into
    // view after the stack below it changed.
    back_.set_visible(flow_.navigator().hasPageBelow(*this));
    // A sign-in that completed before this screen listened (the splash's fail-safe opens it while
    // a stored session may still be on its way back) leaves as a new one would, once the
    // navigator holds the screen.
    if (navigated_ || !flow_.ports().authState) return;
    // Cancelling the previous idle keeps at most one check queued when the page is mapped several
    // times. The idle runs once, because it returns false, after the map has finished.
    lateSignIn_.disconnect();
    lateSignIn_ = Glib::signal_idle().connect([this] {
      const auto state = flow_.ports().authState();
      if (state.status == auth::AuthStatus::authenticated) onAuth(state);
      return false;
    });
  });
  // column_.show_all already ran, so the arrow is hidden here explicitly, and no_show_all keeps
  // later show_all calls from undoing that. Only the map handler decides its visibility.
  back_.set_no_show_all(true);
  back_.set_visible(false);

  applyTexts();
  if (flow_.ports().listenLanguage) {
    languageSub_ = flow_.ports().listenLanguage([this](const Locale&) { applyTexts(); });
  }
  if (flow_.ports().authState) {
    // A page built while a request is already running starts busy instead of enabling its buttons
    // too early.
    loading_ = flow_.ports().authState().status == auth::AuthStatus::loading;
  }
  refreshBusy();
  if (flow_.ports().listenAuth) {
    authSub_ = flow_.ports().listenAuth([this](const auth::AuthState& s) { onAuth(s); });
  }
}

// Both idle callbacks capture this. Disconnecting them keeps a queued callback from running
// against a destroyed page.
LoginPage::~LoginPage() {
  lateSignIn_.disconnect();
  leave_.disconnect();
}

void LoginPage::applyTexts() {
  const auto& t = flow_.texts();
  back_.setName(std::string(t.controlBack()));
  headline_.set_text(std::string(t.accountSignInHeadlineTop()) + "\n" +
                     std::string(t.accountSignInHeadlineBottom()));
  subtitle_.set_text(std::string(t.accountSignInSubtitle()));
  email_.setHint(std::string(t.accountEmailHint()));
  password_.setHint(std::string(t.accountPasswordHint()));
  password_.setEyeTexts(std::string(t.accountShowPassword()), std::string(t.accountHidePassword()));
  forgot_.setText(std::string(t.accountForgotPassword()));
  signIn_.setText(std::string(t.accountSignIn()));
  dividerLabel_.set_text(std::string(t.accountOr()));
  googleLabel_.set_text(std::string(t.accountContinueGoogle()));
  appleLabel_.set_text(std::string(t.accountContinueApple()));
  noAccount_.set_text(std::string(t.accountNoAccount()));
  signUp_.setText(std::string(t.accountSignUp()));
  explore_.set_label(std::string(t.accountExplore()));
  waitTitle_.set_text(std::string(t.accountWaitingBrowser()));
  waitDetail_.set_text(std::string(t.accountWaitingBrowserDetail()));
  cancelWait_.set_label(std::string(t.accountCancel()));
}

void LoginPage::signIn() {
  // Any running request, whether the controller's or this page's own, makes a second press a
  // no-op.
  if (loading_ || pending_ != Pending::none) return;
  // Only the e-mail is trimmed; the password is sent exactly as typed, spaces included.
  const std::string email = text::trim(email_.entry().get_text().raw());
  const std::string password = password_.entry().get_text();
  if (email.empty() || password.empty()) {
    flow_.overlay().showSnackBar(std::string(flow_.texts().authErrorFillAll()));
    return;
  }
  // Held until the controller has answered, so a second press cannot send the request again.
  pending_ = Pending::password;
  // request_ is told a request went out, together with the loading flag as it stands now. onAuth
  // relies on this to notice when the controller has answered.
  request_.sent(loading_);
  refreshBusy();
  flow_.ports().sendAuth(auth::LoginRequested{email, password});
}

void LoginPage::openResetDialog() {
  // The send function is copied into the callback rather than reached through this, so the dialog
  // does not depend on the page. The dialog opens with an empty address here, unlike on the
  // register page.
  auto send = flow_.ports().sendAuth;
  ResetPasswordDialog::open(flow_.overlay(), flow_.texts(), "", [send](const std::string& email) {
    send(auth::ResetPasswordRequested{email});
  });
}

void LoginPage::startBrowserSignIn(bool apple) {
  // Same guard as signIn. pending_ set to browser is what makes refreshBusy show the wait layer.
  if (loading_ || pending_ != Pending::none) return;
  pending_ = Pending::browser;
  request_.sent(loading_);
  refreshBusy();
  if (apple) {
    flow_.ports().sendAuth(auth::AppleLoginRequested{});
  } else {
    flow_.ports().sendAuth(auth::GoogleLoginRequested{});
  }
}

void LoginPage::cancelBrowserSignIn() {
  // Only a browser sign-in can be called off from here; a password request is left to finish.
  if (pending_ != Pending::browser) return;
  // The form comes back at once; the controller returns to where it was on its own.
  pending_ = Pending::none;
  // request_ forgets the request, so a later answer from the controller is not matched to it. The
  // cancel port is optional and skipped when absent.
  request_.drop();
  refreshBusy();
  if (flow_.ports().cancelBrowserSignIn) flow_.ports().cancelBrowserSignIn();
}

void LoginPage::refreshBusy() {
  // For example, if pending_ is browser and loading_ is true: busy is true, so all three sign-in
  // buttons are disabled. The main button shows no ring, and the wait layer with its spinner takes
  // over instead. If pending_ is password, the main button shows the ring.
  const bool busy = loading_ || pending_ != Pending::none;
  signIn_.setBusy(busy && pending_ != Pending::browser);
  signIn_.set_sensitive(!busy);
  google_.set_sensitive(!busy);
  apple_.set_sensitive(!busy);
  if (pending_ == Pending::browser) {
    waitLayer_.show();
    waitSpinner_.start();
    // Keyboard focus moves to the cancel button, since the form under the layer is out of reach.
    cancelWait_.grab_focus();
  } else {
    waitSpinner_.stop();
    waitLayer_.hide();
  }
}

void LoginPage::onAuth(const auth::AuthState& state) {
  loading_ = state.status == auth::AuthStatus::loading;
  request_.onStatus(loading_);
  // This is also how the wait layer goes away when a browser sign-in ends, whether it succeeded or
  // failed.
  if (!request_.pending()) pending_ = Pending::none;
  refreshBusy();

  if (state.status == auth::AuthStatus::authenticated) {
    // A page already popped or replaced, or one already leaving, ignores further authenticated
    // states. As a result, leaveForMain runs at most once per page.
    if (!flow_.navigator().contains(*this) || navigated_) return;
    navigated_ = true;
    // After the current frame: the screen may be gone by then.
    leave_ = Glib::signal_idle().connect([this] {
      if (flow_.navigator().contains(*this)) flow_.leaveForMain(*this);
      return false;
    });
    return;
  }
  // Error and info messages are shown only for states that are not authenticated.
  if (state.errorMessage) flow_.showAuthError(*state.errorMessage);
  if (state.infoMessage) flow_.acknowledgeAuthInfo(*state.infoMessage, true);
}

}  // namespace vantrel
