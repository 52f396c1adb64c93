/*
 * AccountUiTest hands AccountFlow an AccountPorts table whose lambdas read and write the fixture's
 * own fields. A test sets a field such as auth or profile and calls publish to push it through the
 * matching stream. It then reads the recorder vectors and counters to see what the pages sent. The
 * flow gets the same MemoryOnboardingChoices object through the onboarding port, so a test can
 * flip failSaves or read saves at any point. TearDown empties the navigator first, then destroys
 * the window before the navigator, overlay and flow.
 */
#pragma once
// The account screens over fake controllers: plain states the test sets and publishes, and
// recorders of every event the screens send. The pages run on a real navigator and overlay in a
// real window, so routing and snack bars are what a listener would see.

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/common_widgets/app_overlay.h"
#include "app/core/navigation/navigator.h"
#include "app/features/auth/presentation/pages/account_flow.h"
#include "engine/completer.h"
#include "engine/log.h"
#include "tests/support/ui_test.h"

namespace vantrel::account_test {

using namespace std::chrono_literals;
using vantrel_test::pumpFor;
using vantrel_test::pumpUntil;

// The guest's stored choices, in memory; a save can be made to fail.
class MemoryOnboardingChoices : public OnboardingChoices {
 public:
  std::optional<std::string> region, language;
  std::set<std::string> categories;
  bool setupCompleted = false;
  bool failSaves = false;
  // Each successful save appends one entry in call order. saveSetupCompleted adds nothing here,
  // and a failed save leaves both the stored field and this log as they were.
  std::vector<std::string> saves;  // "region=Europe", "language=uk", "categories=3"

  engine::Task<std::optional<std::string>> getRegion() override { co_return region; }
  engine::Task<std::optional<std::string>> getLanguage() override { co_return language; }
  engine::Task<std::vector<std::string>> getCategories() override {
    co_return std::vector<std::string>(categories.begin(), categories.end());
  }
  engine::Task<bool> isSetupCompleted() override { co_return setupCompleted; }
  engine::Task<void> saveRegion(std::string value) override {
    // The throw comes before the assignment, so with failSaves set the stored value is untouched
    // and nothing is logged.
    if (failSaves) throw std::runtime_error("disk full");
    region = value;
    saves.push_back("region=" + value);
    co_return;
  }
  engine::Task<void> saveLanguage(std::string value) override {
    if (failSaves) throw std::runtime_error("disk full");
    language = value;
    saves.push_back("language=" + value);
    co_return;
  }
  engine::Task<void> saveCategories(std::vector<std::string> list) override {
    // The list is folded into a set first, so duplicates collapse and the logged count is of
    // distinct names: {"Sports", "Sports", "Science"} logs "categories=2".
    std::set<std::string> value(list.begin(), list.end());
    if (failSaves) throw std::runtime_error("disk full");
    categories = value;
    saves.push_back("categories=" + std::to_string(value.size()));
    co_return;
  }
  // This save ignores failSaves, so marking setup complete still succeeds when the other saves are
  // set to fail.
  engine::Task<void> saveSetupCompleted() override {
    setupCompleted = true;
    co_return;
  }
};

// Stands in for the main screen on the navigator.
class FakeMainScreen : public Gtk::Label {
 public:
  FakeMainScreen() : Gtk::Label("main screen") {}
};

class AccountUiTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
#ifdef VANTREL_TEST_BUNDLE_DATA_DIR
    g_setenv("VANTREL_DATA_DIR", VANTREL_TEST_BUNDLE_DATA_DIR, TRUE);
#endif
    // Every log line written during the test is kept in logs. TearDown clears the sink, since this
    // lambda captures the fixture.
    engine::setLogSink([this](std::string_view line) { logs.emplace_back(line); });
    choices = std::make_shared<MemoryOnboardingChoices>();
    // Each port closes over this, so it reads the fixture's fields at call time. Changing auth or
    // locale directly affects the next read, but listeners hear only changes made through publish
    // or setLocale.
    AccountPorts ports{
        .authState = [this] { return auth; },
        .listenAuth = [this](auto fn) { return authStream.listen(std::move(fn)); },
        .sendAuth = [this](auth::AuthEvent e) { authEvents.push_back(std::move(e)); },
        .profileState = [this] { return profile; },
        .listenProfile = [this](auto fn) { return profileStream.listen(std::move(fn)); },
        .sendProfile = [this](ProfileEvent e) { profileEvents.push_back(std::move(e)); },
        .locale = [this] { return locale; },
        .listenLanguage = [this](auto fn) { return languageStream.listen(std::move(fn)); },
        .setLanguage =
            [this](const Locale& l) {
              // The requested code is recorded before the locale changes. setLocale then notifies
              // language listeners, so a page that asks for a language sees its own change come
              // back as an event.
              languageSets.push_back(l.languageCode());
              setLocale(l);
            },
        .cutPlayback = [this] { ++playbackCuts; },
        .canOpenUrl = [this](const std::string& url) { return openable.count(url) > 0; },
        .openUrl = [this](const std::string& url) { opened.push_back(url); },
        .resendConfirmation = [this](std::string email) -> engine::Task<void> {
          resent.push_back(email);
          // The completer is copied into the coroutine before the await. The resend stays pending
          // until the test completes that completer, and replacing resendAnswer later does not
          // release a resend that is already waiting.
          auto wait = resendAnswer;
          co_await wait->future();
        },
        .onboarding = choices,
        .markOnboardingSeen = [this]() -> engine::Task<void> {
          // The call is counted before the possible throw, so markSeenCalls counts attempts,
          // failed ones included.
          ++markSeenCalls;
          if (markSeenFails) throw std::runtime_error("preference file is read-only");
          co_return;
        },
        .websiteUrl = "https://vantrel.example",
        .cancelBrowserSignIn = [this] { ++browserCancels; },
    };
    overlay = std::make_unique<AppOverlay>();
    navigator = std::make_unique<Navigator>();
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(1400, 900);
    overlay->setContent(*navigator);
    window->add(*overlay);
    // The two lambdas give the flow a factory for the main screen, counted in mainScreensMade, and
    // a test that recognises that screen on the stack by its FakeMainScreen type.
    flow = std::make_unique<AccountFlow>(
        std::move(ports), *navigator, *overlay,
        [this] {
          ++mainScreensMade;
          return std::make_unique<FakeMainScreen>();
        },
        [](const Gtk::Widget& page) {
          return dynamic_cast<const FakeMainScreen*>(&page) != nullptr;
        });
    window->show_all();
  }

  void TearDown() override {
    // Every page is replaced by a plain label and the loop is pumped for 50 ms while the fields
    // the pages read still exist. Only then are the widgets destroyed.
    navigator->pushAndRemoveAll(std::make_unique<Gtk::Label>("end"), PageTransition::none);
    pumpFor(50ms);
    window.reset();
    navigator.reset();
    overlay.reset();
    flow.reset();
    engine::setLogSink(nullptr);
    UiTest::TearDown();
  }

  template <class Page>
  Page& open(std::unique_ptr<Gtk::Widget> page) {
    // The type is checked and a raw pointer kept before ownership moves to the navigator. The push
    // uses no transition and the 30 ms pump lets the page settle before the test uses it.
    auto* raw = dynamic_cast<Page*>(page.get());
    EXPECT_NE(raw, nullptr);
    navigator->push(std::move(page), PageTransition::none);
    pumpFor(30ms);
    return *raw;
  }

  template <class Page>
  Page* top() {
    // Null when the top page is not a Page.
    return dynamic_cast<Page*>(navigator->top());
  }

  void publish(auth::AuthState state) {
    // The state is stored before it is added to the stream, so a listener that reads authState
    // during its callback sees the new value.
    auth = std::move(state);
    authStream.add(auth);
  }
  void publish(ProfileState state) {
    profile = std::move(state);
    profileStream.add(profile);
  }
  void setLocale(const Locale& l) {
    locale = l;
    languageStream.add(locale);
  }

  template <class E>
  size_t countAuth() const {
    // Counts the recorded auth events whose variant holds E, in any order.
    size_t n = 0;
    for (const auto& e : authEvents) n += std::holds_alternative<E>(e) ? 1 : 0;
    return n;
  }
  template <class E>
  std::vector<E> profileSent() const {
    // Copies every recorded profile event of type E, keeping the order in which they were sent.
    std::vector<E> out;
    for (const auto& e : profileEvents) {
      if (const auto* x = std::get_if<E>(&e)) out.push_back(*x);
    }
    return out;
  }

  auth::AuthState auth = auth::AuthState::signedOut();
  engine::Stream<auth::AuthState> authStream;
  std::vector<auth::AuthEvent> authEvents;
  ProfileState profile;
  engine::Stream<ProfileState> profileStream;
  std::vector<ProfileEvent> profileEvents;
  Locale locale = Locale::english();
  engine::Stream<Locale> languageStream;
  std::vector<std::string> languageSets;
  int playbackCuts = 0;
  std::set<std::string> openable;
  std::vector<std::string> opened;
  std::vector<std::string> resent;
  // One completer is shared by every resend, so completing it releases all waiting resends at
  // once.
  std::shared_ptr<engine::Completer<void>> resendAnswer =
      std::make_shared<engine::Completer<void>>();
  std::shared_ptr<MemoryOnboardingChoices> choices;
  int markSeenCalls = 0;
  bool markSeenFails = false;
  int browserCancels = 0;
  int mainScreensMade = 0;
  std::vector<std::string> logs;

  std::unique_ptr<Gtk::Window> window;
  // Made once the display is open.
  std::unique_ptr<AppOverlay> overlay;
  std::unique_ptr<Navigator> navigator;
  std::unique_ptr<AccountFlow> flow;
};

}  // namespace vantrel::account_test
