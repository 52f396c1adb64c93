// The sign-in, registration and check-your-inbox screens over fake controllers.

#include <gtest/gtest.h>

#include "account_test_support.h"
#include "app/features/auth/presentation/pages/check_your_inbox_page.h"
#include "app/features/auth/presentation/pages/login_page.h"
#include "app/features/auth/presentation/pages/register_page.h"
#include "app/features/auth/presentation/pages/welcome_page.h"
#include "app/features/auth/presentation/widgets/reset_password_dialog.h"

namespace vantrel::account_test {
namespace {

using auth::AuthState;
using auth::AuthStatus;

// Builds a signed-out state with error status. The code is either a known key, which the page
// turns into text (authErrorNetwork becomes the no-internet sentence), or plain text, which the
// page shows unchanged, as the message cases below check.
AuthState withError(std::string code) {
  AuthState s = AuthState::signedOut();
  s.status = AuthStatus::error;
  s.errorMessage = std::move(code);
  return s;
}

// Sets only the info message and keeps the signed-out status. The pages then show it in the
// success colour rather than as an error.
AuthState withInfo(std::string code) {
  AuthState s = AuthState::signedOut();
  s.infoMessage = std::move(code);
  return s;
}

// Stands for a request in flight. Tests publish it between a request and its answer so that the
// page disables its button and shows the busy ring.
AuthState loading() {
  AuthState s = AuthState::signedOut();
  s.status = AuthStatus::loading;
  return s;
}

using SignInPageTest = AccountUiTest;

// No LoginRequested event may be emitted while either field is empty after trimming. The message
// for that case is shown plain, not in the error colour.
TEST_F(SignInPageTest, FieldsCheckedBeforeAnythingIsSent) {
  auto& page = open<LoginPage>(flow->makeLogin());
  struct Case {
    const char* email;
    const char* password;
    bool sent;
  };
  // Blanks count as empty; the sign-in screen has no length rule of its own.
  const Case cases[] = {
      {"", "", false},
      {"   \t ", "secret1", false},
      {"ana@example.com", "", false},
      {" ana@example.com ", "x", true},
  };
  // The event list is cleared for each case, so a size of 1 means this click alone sent the
  // request. SCOPED_TRACE tags any failure with that case's inputs.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + " / " + c.password);
    authEvents.clear();
    page.emailField().entry().set_text(c.email);
    page.passwordField().entry().set_text(c.password);
    // pumpFor lets any work the click posted to the main loop run before the checks.
    page.signInButton().clicked();
    pumpFor(30ms);
    if (c.sent) {
      ASSERT_EQ(authEvents.size(), 1u);
      const auto& request = std::get<auth::LoginRequested>(authEvents[0]);
      EXPECT_EQ(request.email, "ana@example.com");  // trimmed
      EXPECT_EQ(request.password, c.password);      // as typed
    } else {
      EXPECT_TRUE(authEvents.empty());
      EXPECT_EQ(overlay->snackBarText(), "Please fill in all fields.");
      EXPECT_FALSE(overlay->snackBarIsError());
    }
  }
}

// Enter in the password field, a click and a second Enter together send exactly one request. The
// page refuses new presses until a state answers the first one.
TEST_F(SignInPageTest, ReturnInPasswordSignsInAndASecondPressSendsNothingUntilAnswered) {
  auto& page = open<LoginPage>(flow->makeLogin());
  page.emailField().entry().set_text("ana@example.com");
  page.passwordField().entry().set_text("pa ss ");
  page.passwordField().entry().activate();
  page.signInButton().clicked();
  page.passwordField().entry().activate();
  pumpFor(30ms);
  ASSERT_EQ(countAuth<auth::LoginRequested>(), 1u);
  // The password is not trimmed: inner and trailing spaces in "pa ss " reach the request
  // unchanged.
  EXPECT_EQ(std::get<auth::LoginRequested>(authEvents[0]).password, "pa ss ");

  publish(loading());
  pumpFor(30ms);
  EXPECT_FALSE(page.signInButton().get_sensitive());
  EXPECT_TRUE(page.signInButton().busy());  // the ring instead of the label

  // The backend is down: the controller's message in red, acknowledged, and the button usable.
  publish(withError("authErrorNetwork"));
  // An error answer shows the translated text in red and is acknowledged once with
  // AuthMessageConsumed, so the message is not shown again. It also ends the busy state, and a new
  // click sends a second request.
  pumpFor(30ms);
  EXPECT_TRUE(overlay->snackBarIsError());
  EXPECT_EQ(overlay->snackBarText(), "No internet connection. Please check your network.");
  EXPECT_EQ(countAuth<auth::AuthMessageConsumed>(), 1u);
  EXPECT_TRUE(page.signInButton().get_sensitive());
  EXPECT_FALSE(page.signInButton().busy());
  page.signInButton().clicked();
  pumpFor(30ms);
  EXPECT_EQ(countAuth<auth::LoginRequested>(), 2u);
}

// The three cases cover a known error key that is translated, unknown text shown verbatim (the
// trailing space kept) and an info key shown in the success colour. Each is logged with its raw
// code under "Auth error: " or "Auth info: ".
TEST_F(SignInPageTest, MessagesAreShownInTheirColourLoggedAndAcknowledged) {
  open<LoginPage>(flow->makeLogin());
  struct Case {
    AuthState state;
    std::string text;
    bool error;
    std::string logLine;
  };
  const Case cases[] = {
      {withError("authErrorInvalidCredentials"), "Invalid email or password.", true,
       "Auth error: authErrorInvalidCredentials"},
      {withError("Database exploded "), "Database exploded ", true,
       "Auth error: Database exploded "},
      {withInfo("passwordResetSent"), "Password reset link sent. Please check your email.", false,
       "Auth info: passwordResetSent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    authEvents.clear();
    logs.clear();
    publish(c.state);
    pumpFor(30ms);
    EXPECT_EQ(overlay->snackBarText(), c.text);
    EXPECT_EQ(overlay->snackBarIsError(), c.error);
    // Every message here is either error-coloured or success-coloured, never both and never
    // neither.
    EXPECT_EQ(overlay->snackBarIsSuccess(), !c.error);
    EXPECT_EQ(countAuth<auth::AuthMessageConsumed>(), 1u);
    EXPECT_NE(std::find(logs.begin(), logs.end(), c.logLine), logs.end());
  }
}

// The field starts masked with a bullet. The eye button toggles visibility and swaps its tooltip
// between show and hide.
TEST_F(SignInPageTest, PasswordHiddenUntilTheEyeShowsItAndNeverLogged) {
  auto& page = open<LoginPage>(flow->makeLogin());
  auto& entry = page.passwordField().entry();
  EXPECT_FALSE(entry.get_visibility());
  EXPECT_EQ(entry.get_invisible_char(), U'•');
  EXPECT_EQ(page.passwordField().eye().get_tooltip_text(), "Show password");
  page.passwordField().eye().clicked();
  EXPECT_TRUE(entry.get_visibility());
  EXPECT_EQ(page.passwordField().eye().get_tooltip_text(), "Hide password");

  page.emailField().entry().set_text("ana@example.com");
  entry.set_text("hunter2-secret");
  page.signInButton().clicked();
  publish(loading());
  publish(withError("authErrorInvalidCredentials"));
  pumpFor(30ms);
  // The password is typed, sent, then answered with a loading state and an error. No log line may
  // contain any part of "hunter2-secret" through that whole path.
  for (const auto& line : logs) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

// 10 × 1024 = 10240 characters go into each field. The request must carry the email at full
// length, with no cut-off.
TEST_F(SignInPageTest, TenKilobytesPastedIntoAFieldIsTakenWhole) {
  auto& page = open<LoginPage>(flow->makeLogin());
  const std::string big(10 * 1024, 'a');
  page.emailField().entry().set_text(big);
  page.passwordField().entry().set_text(big);
  pumpFor(30ms);
  page.signInButton().clicked();
  pumpFor(30ms);
  ASSERT_EQ(countAuth<auth::LoginRequested>(), 1u);
  EXPECT_EQ(std::get<auth::LoginRequested>(authEvents[0]).email.size(), big.size());
}

// The first page sits alone on the navigator, so it has no arrow. The second is pushed over it, so
// its arrow shows, and clicking the arrow pops back to the first.
TEST_F(SignInPageTest, BackArrowOnlyWhenThereIsAScreenBelow) {
  auto& alone = open<LoginPage>(flow->makeLogin());
  EXPECT_FALSE(alone.backArrow().get_visible());
  auto& over = open<LoginPage>(flow->makeLogin());
  EXPECT_TRUE(over.backArrow().get_visible());
  over.backArrow().clicked();
  pumpFor(30ms);
  EXPECT_EQ(navigator->top(), &alone);
}

// Focus moves only once the window is mapped and active, so both waits come first. Each forward
// Tab from the email entry must land on the next control in the listed order.
TEST_F(SignInPageTest, TabVisitsTheControlsInReadingOrder) {
  auto& page = open<LoginPage>(flow->makeLogin());
  ASSERT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(window->gobj())));
  ASSERT_TRUE(vantrel_test::waitActive(window->gobj()));
  page.emailField().entry().grab_focus();
  std::vector<Gtk::Widget*> order{&page.passwordField().entry(),
                                  &page.passwordField().eye(),
                                  &page.forgotLink(),
                                  &page.signInButton(),
                                  &page.googleButton(),
                                  &page.appleButton(),
                                  &page.signUpLink(),
                                  &page.exploreButton()};
  for (auto* expected : order) {
    window->child_focus(Gtk::DIR_TAB_FORWARD);
    EXPECT_EQ(window->get_focus(), expected);
  }
}

// A padded address sends its trimmed form. A blank address sends nothing. Cancel sends nothing
// even with a valid address. The dialog closes in every case, and from this screen it ignores the
// address already typed in the form.
TEST_F(SignInPageTest, ResetDialogSendsTheTrimmedAddressOnlyWhenThereIsOne) {
  auto& page = open<LoginPage>(flow->makeLogin());
  page.emailField().entry().set_text("typed@example.com");
  struct Case {
    const char* typed;
    bool send;
    bool cancel;
  };
  for (const Case& c : {Case{"  ana@example.com ", true, false}, Case{"   ", false, false},
                        Case{"ana@example.com", false, true}}) {
    SCOPED_TRACE(c.typed);
    authEvents.clear();
    page.forgotLink().clicked();
    pumpFor(30ms);
    // The dialog is reached through the overlay's current content. A failed cast means some other
    // dialog, or none, is open.
    auto* dialog = dynamic_cast<ResetPasswordDialog*>(overlay->dialogContent());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title().get_text(), "Forgot Password?");
    // From the sign-in screen the field starts empty.
    EXPECT_EQ(dialog->emailField().entry().get_text(), "");
    dialog->emailField().entry().set_text(c.typed);
    (c.cancel ? dialog->cancelButton() : dialog->sendButton()).clicked();
    pumpFor(30ms);
    EXPECT_FALSE(overlay->dialogOpen());
    if (c.send) {
      ASSERT_EQ(authEvents.size(), 1u);
      EXPECT_EQ(std::get<auth::ResetPasswordRequested>(authEvents[0]).email, "ana@example.com");
    } else {
      EXPECT_TRUE(authEvents.empty());
    }
  }
}

// A browser sign-in shows a wait panel, disables the other provider button and can be cancelled.
// The controller learns of the cancel through browserCancels.
TEST_F(SignInPageTest, BrowserSignInWaitsCancellablyAndEndsWithItsMessage) {
  auto& page = open<LoginPage>(flow->makeLogin());
  page.googleButton().clicked();
  pumpFor(30ms);
  EXPECT_EQ(countAuth<auth::GoogleLoginRequested>(), 1u);
  EXPECT_TRUE(page.waitingForBrowser());
  EXPECT_TRUE(page.browserWait().get_visible());
  EXPECT_FALSE(page.appleButton().get_sensitive());

  // Called off by the listener: the form comes back and the controller is told.
  page.cancelWaitButton().clicked();
  pumpFor(30ms);
  EXPECT_EQ(browserCancels, 1);
  EXPECT_FALSE(page.browserWait().get_visible());

  // Apple, then the wait runs out: the time-out text comes back as the controller's message.
  publish(auth::AuthState::signedOut());
  // The signed-out state published just before this clears the earlier attempt, so the Apple
  // request starts fresh. A loading state keeps the wait panel up.
  page.appleButton().clicked();
  pumpFor(30ms);
  EXPECT_EQ(countAuth<auth::AppleLoginRequested>(), 1u);
  publish(loading());
  pumpFor(30ms);
  EXPECT_TRUE(page.browserWait().get_visible());
  // Plain error text ends the wait, hides the panel and is shown verbatim in red.
  publish(withError("Sign-in timed out. Please try again."));
  pumpFor(30ms);
  EXPECT_FALSE(page.waitingForBrowser());
  EXPECT_FALSE(page.browserWait().get_visible());
  EXPECT_EQ(overlay->snackBarText(), "Sign-in timed out. Please try again.");
  EXPECT_TRUE(overlay->snackBarIsError());
}

// Changing the locale relabels the open page in place, without reopening it or losing its state.
TEST_F(SignInPageTest, TextsFollowTheLanguageAtOnce) {
  auto& page = open<LoginPage>(flow->makeLogin());
  EXPECT_EQ(page.headline().get_text(), "Your Personal AI-Powered\nNews Aggregator");
  setLocale(Locale::ukrainian());
  pumpFor(30ms);
  EXPECT_EQ(page.headline().get_text(), "Ваш персональний\nновинний агрегатор на AI");
  EXPECT_EQ(page.signInButton().text(), "Увійти");
  EXPECT_EQ(page.noAccountLabel().get_text(), "Немає облікового запису? ");
  // The language switch leaves the provider button enabled.
  EXPECT_EQ(page.googleButton().get_sensitive(), true);
}

// --- registration --------------------------------------------------------------------------

using RegisterPageTest = AccountUiTest;

// Sign-up is enabled only with both boxes ticked, whatever the fields hold. When disabled the
// button is dimmed to 0.45 opacity.
TEST_F(RegisterPageTest, SignUpWaitsForBothAgreementsWhateverTheFieldsHold) {
  auto& page = open<RegisterPage>(flow->makeRegister());
  page.emailField().entry().set_text("ana@example.com");
  page.passwordField().entry().set_text("secret1");
  struct Case {
    bool terms, privacy, enabled;
  };
  for (const Case& c : {Case{false, false, false}, Case{true, false, false},
                        Case{false, true, false}, Case{true, true, true}}) {
    page.termsBox().set_active(c.terms);
    page.privacyBox().set_active(c.privacy);
    EXPECT_EQ(page.signUpButton().get_sensitive(), c.enabled) << c.terms << c.privacy;
    EXPECT_NEAR(page.signUpButton().get_opacity(), c.enabled ? 1.0 : 0.45, 0.01);
  }
  // The guard holds even when the button is pressed another way.
  page.termsBox().set_active(false);
  // Calling signUp() directly, bypassing the disabled button, still sends nothing while the terms
  // box is unticked.
  page.signUp();
  EXPECT_TRUE(authEvents.empty());
}

// The checks are: blank fields, then a minimum of 6 characters counted as characters, not bytes.
// So "пароль" (six letters, twelve UTF-8 bytes) passes while "12345" fails. A valid request
// carries an empty name and the trimmed email.
TEST_F(RegisterPageTest, FieldChecksAndTheRequest) {
  auto& page = open<RegisterPage>(flow->makeRegister());
  page.termsBox().set_active(true);
  page.privacyBox().set_active(true);
  struct Case {
    const char* email;
    const char* password;
    const char* snack;  // nullptr: sent
  };
  const Case cases[] = {
      {"  ", "secret1", "Please fill in all fields."},
      {"ana@example.com", "", "Please fill in all fields."},
      {"ana@example.com", "12345", "Password must be at least 6 characters long."},
      {"ana@example.com", "пароль", nullptr},  // six characters, twelve bytes
      {" ana@example.com ", "123456", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + " / " + c.password);
    authEvents.clear();
    page.emailField().entry().set_text(c.email);
    page.passwordField().entry().set_text(c.password);
    page.signUpButton().clicked();
    pumpFor(30ms);
    if (c.snack) {
      EXPECT_TRUE(authEvents.empty());
      EXPECT_EQ(overlay->snackBarText(), c.snack);
      continue;
    }
    ASSERT_EQ(authEvents.size(), 1u);
    const auto& request = std::get<auth::SignUpRequested>(authEvents[0]);
    EXPECT_EQ(request.name, "");
    EXPECT_EQ(request.email, "ana@example.com");
    EXPECT_EQ(request.password, c.password);
    // Answered, so the next case may send again.
    publish(loading());
    // Each sent request is answered with loading and then an error, which clears the page's
    // in-flight guard so the next case can send. The error also shows that authErrorEmailInUse
    // maps to its sentence.
    publish(withError("authErrorEmailInUse"));
    pumpFor(30ms);
    EXPECT_EQ(overlay->snackBarText(), "An account with this email already exists.");
  }
}

// A link opens its address only when that address is in openable. The first click, made before
// openable is set, opens nothing.
TEST_F(RegisterPageTest, AgreementLinksOpenTheWebsiteOnlyWhenTheSystemCan) {
  auto& page = open<RegisterPage>(flow->makeRegister());
  EXPECT_EQ(page.termsLead().get_text(), "I agree to the ");
  EXPECT_EQ(page.termsLink().text(), "Terms of Service");
  page.termsLink().clicked();
  EXPECT_TRUE(opened.empty());
  openable = {"https://vantrel.example/#terms", "https://vantrel.example/#privacy"};
  page.termsLink().clicked();
  page.privacyLink().clicked();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://vantrel.example/#terms",
                                              "https://vantrel.example/#privacy"}));
  // The link is not the box: opening the terms does not tick it.
  EXPECT_FALSE(page.termsBox().get_active());
}

// Unlike from the sign-in screen, the reset dialog here starts filled with the form's address,
// trimmed. Sending it unchanged emits that address.
TEST_F(RegisterPageTest, ResetDialogStartsWithTheFormsAddressTrimmed) {
  auto& page = open<RegisterPage>(flow->makeRegister());
  page.emailField().entry().set_text("  ana@example.com  ");
  page.forgotLink().clicked();
  pumpFor(30ms);
  auto* dialog = dynamic_cast<ResetPasswordDialog*>(overlay->dialogContent());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->emailField().entry().get_text(), "ana@example.com");
  dialog->sendButton().clicked();
  pumpFor(30ms);
  ASSERT_EQ(authEvents.size(), 1u);
  EXPECT_EQ(std::get<auth::ResetPasswordRequested>(authEvents[0]).email, "ana@example.com");
}

// confirmationPending replaces the registration form with the inbox screen, so the depth stays 2:
// sign-in plus inbox. The inbox screen receives the trimmed address. Its back button returns to
// the sign-in screen.
TEST_F(RegisterPageTest, ConfirmationNeededReplacesTheFormWithTheInboxScreen) {
  auto& login = open<LoginPage>(flow->makeLogin());
  login.signUpLink().clicked();
  pumpFor(30ms);
  auto* page = top<RegisterPage>();
  ASSERT_NE(page, nullptr);
  page->emailField().entry().set_text("  new@example.com ");
  page->passwordField().entry().set_text("secret1");
  page->termsBox().set_active(true);
  page->privacyBox().set_active(true);
  page->signUpButton().clicked();
  publish(loading());
  publish(AuthState::confirmationPending());
  pumpFor(30ms);
  auto* inbox = top<CheckYourInboxPage>();
  ASSERT_NE(inbox, nullptr);
  EXPECT_EQ(inbox->email(), "new@example.com");
  EXPECT_EQ(inbox->addressLabel().get_text(), "new@example.com");
  EXPECT_EQ(navigator->depth(), 2u);  // the registration form was replaced, not covered
  // Both screens acknowledged the message; neither showed it as a snack bar of its own colour.
  EXPECT_EQ(countAuth<auth::AuthMessageConsumed>(), 2u);
  // Both the replaced form and the inbox screen acknowledged the message, which is why two
  // AuthMessageConsumed events were counted.
  inbox->backButton().clicked();
  pumpFor(30ms);
  EXPECT_EQ(navigator->top(), &login);
}

// With two pages stacked, each page acknowledges and logs the same message once. That gives two
// AuthMessageConsumed events and two identical log lines, while one snack bar shows the text.
TEST_F(RegisterPageTest, StackedSignInAndRegistrationEachShowAndAcknowledgeAMessage) {
  open<LoginPage>(flow->makeLogin());
  open<RegisterPage>(flow->makeRegister());
  publish(withError("authErrorRateLimit"));
  pumpFor(30ms);
  EXPECT_EQ(countAuth<auth::AuthMessageConsumed>(), 2u);
  EXPECT_EQ(overlay->snackBarText(), "Too many attempts. Please try again later.");
  EXPECT_TRUE(overlay->snackBarIsError());
  EXPECT_EQ(std::count(logs.begin(), logs.end(), "Auth error: authErrorRateLimit"), 2);

  // The events are cleared so the count that follows reflects only the info message.
  authEvents.clear();
  publish(withInfo("passwordResetSent"));
  pumpFor(30ms);
  EXPECT_EQ(countAuth<auth::AuthMessageConsumed>(), 2u);
  EXPECT_TRUE(overlay->snackBarIsSuccess());
}

// --- check your inbox ----------------------------------------------------------------------

using InboxPageTest = AccountUiTest;

// The mailto link opens only when openable accepts it. A click without a handler does nothing.
TEST_F(InboxPageTest, OpenEmailAppOnlyWhenAMailProgramCanTakeTheLink) {
  auto& page = open<CheckYourInboxPage>(flow->makeInbox("ana@example.com"));
  EXPECT_EQ(page.title().get_text(), "Check your inbox");
  page.openMailButton().clicked();
  EXPECT_TRUE(opened.empty());
  openable = {"mailto:ana@example.com"};
  page.openMailButton().clicked();
  EXPECT_EQ(opened, std::vector<std::string>{"mailto:ana@example.com"});
}

// A resend records the address and shows the busy ring until resendAnswer completes. A second
// press while sending is ignored.
TEST_F(InboxPageTest, ResendShowsItsStateAndBothOutcomes) {
  auto& page = open<CheckYourInboxPage>(flow->makeInbox("ana@example.com"));
  page.resendButton().clicked();
  pumpFor(30ms);
  EXPECT_EQ(resent, std::vector<std::string>{"ana@example.com"});
  EXPECT_TRUE(page.sending());
  EXPECT_TRUE(page.resendButton().busy());
  page.resendButton().clicked();  // pressed again while sending: nothing
  pumpFor(30ms);
  EXPECT_EQ(resent.size(), 1u);
  resendAnswer->complete();
  // The wait is bounded at 3 s. The assert fails if sending never ends.
  ASSERT_TRUE(pumpUntil([&] { return !page.sending(); }, 3s));
  EXPECT_EQ(overlay->snackBarText(), "Verification email sent. Check your inbox.");
  EXPECT_FALSE(page.resendButton().busy());

  // No waiting period; a failure shows the error's own text.
  resendAnswer = std::make_shared<engine::Completer<void>>();
  // resendAnswer is replaced before this click, so the second resend awaits a fresh, uncompleted
  // answer. Its failure text, from the exception, is shown in red, and the button becomes usable
  // again with no waiting period.
  page.resendButton().clicked();
  resendAnswer->completeError(std::make_exception_ptr(
      std::runtime_error("For security purposes, you can only request this after 4 seconds.")));
  ASSERT_TRUE(pumpUntil([&] { return !page.sending(); }, 3s));
  EXPECT_EQ(overlay->snackBarText(),
            "For security purposes, you can only request this after 4 seconds.");
  EXPECT_TRUE(overlay->snackBarIsError());
  EXPECT_TRUE(page.resendButton().get_sensitive());
}

}  // namespace
}  // namespace vantrel::account_test
