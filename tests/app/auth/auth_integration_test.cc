// The authentication controller and the OAuth redirect listener end to end against private local
// backends (vantrel_test_backend): sign-up that waits for the mailed confirmation, e-mail sign-in
// and sign-out, and a provider sign-in through the stand-in consent page whose redirect link
// reaches the program the way a second launch hands it over — over the session bus (this binary
// runs under dbus-run-session).

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <regex>
#include <string>
#include <thread>

#include "app/core/services/oauth_deep_link_service.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/session_storage.h"
#include "app/data/repositories/app_repository.h"
#include "app/features/auth/presentation/bloc/auth_bloc.h"
#include "engine/glib_loop.h"
#include "engine/preferences.h"
#include "engine/testing/log_capture.h"
#include "local_backend_harness.h"
#include "plugins/app_links_plugin.h"
#include "plugins/link_handover.h"
#include "tests/support/loop_pump.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using local_backend::testing::adminQuery;
using local_backend::testing::Gateway;
using local_backend::testing::LocalBackend;
using local_backend::testing::request;
using vantrel::BackendClient;
using vantrel::auth::AuthBloc;
using vantrel::auth::AuthState;
using vantrel::auth::AuthStatus;
using vantrel_test::pumpFor;
using vantrel_test::pumpUntil;
namespace ev = vantrel::auth;

namespace {

std::string uniqueEmail(const std::string& tag) {
  static std::mt19937_64 rng{std::random_device{}()};
  return "auth-" + tag + "-" + std::to_string(rng() % 1000000000) + "@example.com";
}

// A second launch's hand-over, made from another thread while this one serves the running
// instance's main context.
bool handOverAsSecondLaunch(const std::string& link) {
  auto result = std::async(std::launch::async, [link] { return plugins::handOverLink(link); });
  pumpUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            30s);
  return result.get();
}

// Drives the stand-in provider's consent page like a browser (continue with an address, or
// cancel) and returns the redirect it ends in.
std::string consent(const std::string& authorizeUrl, const std::string& action,
                    const std::string& email = "") {
  const auto start = request("GET", authorizeUrl);
  EXPECT_EQ(start.status, 302) << start.body;
  const auto page = request("GET", start.header("location"));
  EXPECT_EQ(page.status, 200) << page.body;
  std::smatch m;
  std::string formAction, state;
  if (std::regex_search(page.body, m, std::regex("<form method=\"post\" action=\"([^\"]+)\""))) {
    formAction = m[1];
  }
  if (std::regex_search(page.body, m, std::regex("name=\"state\" value=\"([^\"]+)\""))) {
    state = m[1];
  }
  const std::string origin = authorizeUrl.substr(0, authorizeUrl.find("/auth/v1"));
  char* e = g_uri_escape_string(email.c_str(), nullptr, FALSE);
  char* s = g_uri_escape_string(state.c_str(), nullptr, FALSE);
  const auto done = request("POST", origin + formAction, {},
                            std::string("state=") + s + "&email=" + e + "&action=" + action,
                            "application/x-www-form-urlencoded");
  g_free(e);
  g_free(s);
  EXPECT_EQ(done.status, 302) << done.body;
  return done.header("location");
}

class AuthIntegrationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::GLibLoop::install();
    LocalBackend::configure({.cacheMs = 0});
  }

  void SetUp() override {
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    backend_ = LocalBackend::instance(LocalBackend::kBoth);
    ASSERT_NE(backend_, nullptr) << LocalBackend::error();
    char tmpl[] = "/tmp/vantrel-auth-it-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }

  // The app's pieces over one backend: the process-wide client, a repository that records the
  // address it would open in the browser, the redirect listener on a links facility fed by the
  // session-bus hand-over, and the controller.
  void start(const Gateway& gw) {
    gw_ = &gw;
    vantrel::BackendClientOptions options;
    options.storage = std::make_shared<vantrel::FileSessionStorage>(dir_ / "session.json");
    options.autoRefresh = false;
    BackendClient::initialize(gw.baseUrl, gw.anonKey, options);

    appLinks_ = std::make_shared<plugins::AppLinksPlugin>(std::nullopt, nullptr);
    handover_ = std::make_unique<plugins::LinkHandoverService>(
        [links = appLinks_](const std::string& link) { links->deliver(link); });
    ASSERT_TRUE(pumpUntil([&] { return handover_->ownsName(); }, 30s)) << "no session bus name";

    oauth_ = std::make_shared<vantrel::OAuthDeepLinkService>(
        vantrel::backendOAuthSessionSource(),
        [links = appLinks_]() -> std::shared_ptr<engine::AppLinks> { return links; });
    bool initialized = false;
    engine::spawn(
        [](std::shared_ptr<vantrel::OAuthDeepLinkService> s, bool* done) -> engine::Task<void> {
          co_await s->initialize();
          *done = true;
        }(oauth_, &initialized));
    ASSERT_TRUE(pumpUntil([&] { return initialized; }, 30s));

    vantrel::AppRepositoryDependencies deps;
    deps.preferences = [this]() -> engine::Task<std::shared_ptr<engine::PreferenceStore>> {
      co_return co_await engine::PreferenceStore::open(dir_ / "preferences.json");
    };
    deps.openBrowser = [this](std::string url) -> engine::Task<bool> {
      opened_.push_back(url);
      co_return true;
    };
    deps.oauthWaiter = oauth_;
    repo_ = std::make_shared<vantrel::AppRepository>(std::move(deps));
    bloc_ =
        std::make_unique<AuthBloc>(repo_, &BackendClient::instance().auth().onAuthStateChange());
    sub_ = bloc_->listen([this](const AuthState& s) { states_.push_back(s.status); });
    // The stored session (none) is announced once the client has looked.
    BackendClient::instance().auth().start();
    ASSERT_TRUE(
        pumpUntil([] { return BackendClient::instance().auth().ready().isCompleted(); }, 30s));
  }

  void TearDown() override {
    sub_.cancel();
    if (bloc_) bloc_->close();
    bloc_.reset();
    repo_.reset();
    handover_.reset();
    engine::cancelDetachedTasks();
    BackendClient::reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Sends the event and waits until the controller settles on a status other than loading.
  const AuthState& send(ev::AuthEvent event) {
    const size_t before = states_.size();
    bloc_->add(std::move(event));
    EXPECT_TRUE(pumpUntil(
        [&] { return states_.size() > before && states_.back() != AuthStatus::loading; }, 30s))
        << "the controller did not settle";
    return bloc_->state();
  }

  std::optional<std::string> profileName(const std::string& userId) {
    auto rows = adminQuery(
        *gw_, "select coalesce(full_name, '') from public.profiles where id = $1", {userId});
    if (rows.empty()) return std::nullopt;
    return rows[0][0];
  }

  LocalBackend* backend_ = nullptr;
  const Gateway* gw_ = nullptr;
  fs::path dir_;
  std::shared_ptr<plugins::AppLinksPlugin> appLinks_;
  std::unique_ptr<plugins::LinkHandoverService> handover_;
  std::shared_ptr<vantrel::OAuthDeepLinkService> oauth_;
  std::shared_ptr<vantrel::AppRepository> repo_;
  std::unique_ptr<AuthBloc> bloc_;
  engine::Subscription sub_;
  std::vector<AuthStatus> states_;
  std::vector<std::string> opened_;
};

TEST_F(AuthIntegrationTest, SignUpWaitsForTheMailedConfirmationThenSignsIn) {
  start(backend_->mailing());
  const std::string email = uniqueEmail("confirm");

  const AuthState& pending =
      send(ev::SignUpRequested{"  Ann Lee ", " " + email + " ", "secret-123"});
  EXPECT_EQ(pending, AuthState::confirmationPending());

  // Not confirmed yet: the sign-in is refused with its own message.
  EXPECT_EQ(send(ev::LoginRequested{email, "secret-123"}).errorMessage,
            "authErrorEmailNotConfirmed");
  send(ev::AuthMessageConsumed{});

  const auto mails = local_backend::testing::outbox(*gw_, email);
  ASSERT_FALSE(mails.empty());
  const std::string link = mails[0].value("link", "");
  ASSERT_FALSE(link.empty()) << mails.dump();
  const auto opened = request("GET", link);
  EXPECT_GE(opened.status, 300) << opened.body;
  EXPECT_LT(opened.status, 400) << opened.body;

  const AuthState& in = send(ev::LoginRequested{email, "secret-123"});
  ASSERT_EQ(in.status, AuthStatus::authenticated) << in.errorMessage.value_or("");
  ASSERT_TRUE(in.user);
  EXPECT_EQ(in.user->email, email);
  // The profile row is made for the new user, with the name given at sign-up.
  const std::string id = in.user->id;
  EXPECT_TRUE(pumpUntil([&] { return profileName(id).has_value(); }, 30s));
  EXPECT_EQ(profileName(id), "Ann Lee");
}

TEST_F(AuthIntegrationTest, WrongPasswordSignOutAndSignInAgain) {
  start(backend_->confirming());
  const std::string email = uniqueEmail("again");
  const AuthState& up = send(ev::SignUpRequested{"", email, "secret-123"});
  ASSERT_EQ(up.status, AuthStatus::authenticated) << up.errorMessage.value_or("");
  // The session event signs in first; the sign-up handler still writes the profile, and signing
  // out under it would leave that write without a session.
  const std::string id = up.user->id;
  ASSERT_TRUE(pumpUntil([&] { return profileName(id).has_value(); }, 30s));
  pumpFor(500ms);

  EXPECT_EQ(send(ev::LogoutRequested{}), AuthState::signedOut());
  EXPECT_FALSE(BackendClient::instance().auth().currentSession());
  pumpFor(300ms);  // the service's own signed-out event follows the handler's state

  const AuthState& wrong = send(ev::LoginRequested{email, "not-the-password"});
  EXPECT_EQ(wrong.status, AuthStatus::error);
  EXPECT_EQ(wrong.errorMessage, "authErrorInvalidCredentials");
  send(ev::AuthMessageConsumed{});

  const AuthState& in = send(ev::LoginRequested{"  " + email, "secret-123"});
  ASSERT_EQ(in.status, AuthStatus::authenticated) << in.errorMessage.value_or("");
  EXPECT_EQ(in.user->email, email);
  EXPECT_TRUE(pumpUntil([&] { return profileName(in.user->id).has_value(); }, 30s));
}

TEST_F(AuthIntegrationTest, GoogleSignInCompletesWithTheRedirectHandedOverByASecondLaunch) {
  start(backend_->confirming());
  engine::testing::LogCapture log;
  const std::string email = uniqueEmail("google");
  bloc_->add(ev::GoogleLoginRequested{});
  ASSERT_TRUE(pumpUntil([&] { return !opened_.empty(); }, 30s));
  EXPECT_EQ(bloc_->state().status, AuthStatus::loading);
  EXPECT_TRUE(oauth_->hasPendingWait()) << "the wait exists before the browser opens";

  const std::string link = consent(opened_[0], "continue", email);
  ASSERT_EQ(link.rfind("vantrel://login-callback?code=", 0), 0u) << link;
  ASSERT_TRUE(handOverAsSecondLaunch(link));

  // Settled once the sign-in handler itself has seen the session (the session event may sign in
  // a moment earlier).
  ASSERT_TRUE(pumpUntil(
      [&] {
        return log.containsPrefix("[AuthBloc] User authenticated: ") ||
               bloc_->state().status == AuthStatus::error;
      },
      30s));
  const AuthState& in = bloc_->state();
  ASSERT_EQ(in.status, AuthStatus::authenticated) << in.errorMessage.value_or("");
  EXPECT_EQ(in.user->email, email);
  EXPECT_FALSE(oauth_->hasPendingWait());
  EXPECT_TRUE(log.contains("[OAuth] incoming link: vantrel://login-callback"));
  EXPECT_TRUE(log.contains("[AuthBloc] User authenticated: " + in.user->id));
  const std::string code = link.substr(std::string("vantrel://login-callback?code=").size());
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find(code), std::string::npos) << "the code is logged: " << line;
  }
  EXPECT_TRUE(pumpUntil([&] { return profileName(in.user->id).has_value(); }, 30s));
}

TEST_F(AuthIntegrationTest, ACancelledConsentFailsTheSignInWithTheServiceError) {
  start(backend_->confirming());
  engine::testing::LogCapture log;
  bloc_->add(ev::AppleLoginRequested{});
  ASSERT_TRUE(pumpUntil([&] { return !opened_.empty(); }, 30s));

  const std::string link = consent(opened_[0], "cancel");
  ASSERT_EQ(link.rfind("vantrel://login-callback?error=", 0), 0u) << link;
  ASSERT_TRUE(handOverAsSecondLaunch(link));

  ASSERT_TRUE(pumpUntil([&] { return bloc_->state().status != AuthStatus::loading; }, 30s));
  EXPECT_EQ(bloc_->state().status, AuthStatus::error);
  EXPECT_EQ(bloc_->state().errorMessage, "The sign-in was cancelled");
  EXPECT_FALSE(bloc_->state().user);
  EXPECT_TRUE(log.containsPrefix(
      "[OAuth] Failed to get a session from the link: The sign-in was cancelled"));
  EXPECT_FALSE(BackendClient::instance().auth().currentSession());
}

}  // namespace
