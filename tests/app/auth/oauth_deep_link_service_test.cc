// The OAuth redirect listener on a virtual-time loop, with a scripted auth service and a fake
// deep-link facility: which links count as redirects, the pause before the exchange, the two-minute
// limit, one wait at a time, and what reaches the log.

#include "app/core/services/oauth_deep_link_service.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/data/backend/auth_exception.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "engine/timing.h"
#include "tests/app/auth/fake_auth_repository.h"
#include "tests/support/task_outcome.h"

namespace {

using engine::Millis;
using engine::testing::FakeLoop;
using engine::testing::LogCapture;
using vantrel::AuthChangeEvent;
using vantrel::AuthException;
using vantrel::OAuthDeepLinkService;
using vantrel::testing::makeSession;
using vantrel::testing::makeUser;
namespace links = vantrel::oauth_links;

// Scripted session source: hasSession reports a flag the test sets, listen forwards to a stream
// the test pushes auth states into, and sessionFromLink records the link, spends 5 ms of virtual
// time, then fails or succeeds as the failures queue says. Together with the service's 80 ms
// pause, that puts a finished exchange at 85 ms after a link arrives, which the timing tests count
// on.
class FakeSessionSource final : public vantrel::OAuthSessionSource {
 public:
  // What hasSession returns. Tests set it directly to stand for a restored session, and each
  // successful exchange sets it too.
  bool session = false;
  // Tests add AuthState values here, and the service's subscription made through listen receives
  // them once the loop runs.
  engine::ReplayStream<vantrel::AuthState> events;
  // Every link handed to sessionFromLink, in call order. It is recorded before the delay, so a
  // test sees an exchange as soon as it starts, even before it finishes.
  std::vector<std::string> exchanged;
  // Outcomes of the next exchanges, in order (null: success); none left: success. A success
  // signs in.
  std::deque<std::exception_ptr> failures;

  bool hasSession() const override { return session; }
  engine::Subscription listen(std::function<void(const vantrel::AuthState&)> fn) override {
    return events.listen(std::move(fn));
  }
  // The exchange is the only step that takes time in this source, and that time is exactly 5 ms.
  // An outcome decided here is therefore visible 5 ms after the exchange starts.
  engine::Task<void> sessionFromLink(std::string link) override {
    exchanged.push_back(link);
    co_await engine::delay(Millis(5));  // a round trip to the service
    // A null entry is used up and counts as success, so a test can script "succeed, then fail".
    // With the queue empty, every exchange succeeds.
    if (!failures.empty()) {
      auto e = failures.front();
      failures.pop_front();
      if (e) std::rethrow_exception(e);
    }
    // Success sets the session flag, so later callbacks and waits see a session.
    // ASecondInitializeDoesNothing relies on this to skip its second exchange.
    session = true;
  }
};

// Deep-link facility: initialLink returns whatever the test put in initial, on every call, and
// deliver feeds the same stream that links() returns, so delivered links reach the service's
// subscription.
class FakeAppLinks final : public engine::AppLinks {
 public:
  std::optional<std::string> initial;
  engine::Stream<std::string> stream;
  std::optional<std::string> initialLink() const override { return initial; }
  engine::Stream<std::string>& links() override { return stream; }
  void deliver(const std::string& uri) override { stream.add(uri); }
};

using Outcome = vantrel_test::TaskOutcome<void>;

// A failure as the tests compare it: an AuthException's message with its status code.
std::string described(const Outcome& out) {
  // errorAs yields a pointer only when the outcome failed with an AuthException. For
  // AuthException("denied", "403") the result is "denied [403]". Any other outcome falls back to
  // message(), which the tests expect to be "" on success.
  if (const auto* e = out.errorAs<AuthException>()) {
    return e->message() + " [" + e->statusCode() + "]";
  }
  return out.message();
}

// Built fresh in each test: a virtual-time loop, a log capture, the two fakes, and the service,
// which receives the session source and a factory for the deep-link facility.
struct Fixture {
  FakeLoop loop;
  LogCapture logs;
  std::shared_ptr<FakeSessionSource> auth = std::make_shared<FakeSessionSource>();
  std::shared_ptr<FakeAppLinks> appLinks = std::make_shared<FakeAppLinks>();
  // Read each time the factory runs, so a test can flip it between two initialize attempts and the
  // second attempt sees the new value.
  bool facilityRegistered = true;
  std::shared_ptr<OAuthDeepLinkService> service =
      std::make_shared<OAuthDeepLinkService>(auth, [this]() -> std::shared_ptr<engine::AppLinks> {
        return facilityRegistered ? appLinks : nullptr;
      });

  // The destructor body runs before the members are destroyed, so detached tasks are cancelled
  // while the fakes and the service still exist.
  ~Fixture() { engine::cancelDetachedTasks(); }

  // runUntilIdle drives the task as far as it goes without time passing. The returned outcome can
  // then be checked after later loop.advance calls.
  std::shared_ptr<Outcome> start(engine::Task<void> task) {
    auto out = vantrel_test::start(std::move(task));
    loop.runUntilIdle();
    return out;
  }
  // The 1000 ms covers a start-up link's 80 ms pause plus the 5 ms exchange. An ASSERT failure
  // here returns only from this helper, not from the test that called it.
  void initialize() {
    auto out = start(service->initialize());
    loop.advance(Millis(1000));
    ASSERT_TRUE(out->done);
    ASSERT_FALSE(out->error) << described(*out);
  }
  std::shared_ptr<Outcome> waitForSession() { return start(service->waitForSession()); }
  // Delivering alone only queues the link. runUntilIdle lets the service read and log it, but the
  // 80 ms pause still needs loop.advance.
  void open(const std::string& link) {
    appLinks->deliver(link);
    loop.runUntilIdle();
  }
};

// ---- reading links ----------------------------------------------------------------------------

TEST(OAuthLinks, NormalizeDecodesOnlyUpperCaseEscapesOfQuerySeparators) {
  // Each case pairs a raw link with what normalize must return.
  struct Case {
    const char* link;
    const char* expected;
  };
  // Only upper-case escaped separators trigger decoding, and a decoding failure leaves the input
  // unchanged instead of half-decoded.
  const Case cases[] = {
      {"vantrel://login-callback%3Fcode%3Dab12", "vantrel://login-callback?code=ab12"},
      {"vantrel://login-callback?code%3Dx%26state%3Dy", "vantrel://login-callback?code=x&state=y"},
      // The whole text is decoded once, other escapes included.
      {"vantrel://login-callback%3Fnext%3D%2Fhome", "vantrel://login-callback?next=/home"},
      // Lower-case escapes do not trigger decoding.
      {"vantrel://login-callback%3fcode%3dab12", "vantrel://login-callback%3fcode%3dab12"},
      // No trigger, nothing decoded.
      {"vantrel://login-callback?code=a%2Bb", "vantrel://login-callback?code=a%2Bb"},
      // Decoding fails (bad escape, invalid UTF-8): the text stays as it was.
      {"vantrel://login-callback%3Fcode%3D%zz", "vantrel://login-callback%3Fcode%3D%zz"},
      {"vantrel://login-callback%3Fcode%3D%FF", "vantrel://login-callback%3Fcode%3D%FF"},
      {"vantrel://login-callback%3Fcode%3D%4", "vantrel://login-callback%3Fcode%3D%4"},
  };
  // Streaming the link into the expectation names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(links::normalize(c.link), c.expected) << c.link;
}

// A link counts as a callback when it carries our scheme, or has login-callback as its host or
// final path part, and also has a result key (code, error, error_description, or a fragment
// access_token) matched as a whole key. "state" alone and "codes" do not qualify, and the scheme
// and host are matched regardless of case.
TEST(OAuthLinks, CallbackNeedsOurAddressAndAResultKey) {
  struct Case {
    const char* link;
    bool callback;
  };
  const Case cases[] = {
      {"vantrel://login-callback?code=abc", true},
      {"vantrel://login-callback", false},
      {"vantrel://login-callback?state=1", false},
      {"vantrel://login-callback#access_token=t&refresh_token=r", true},
      {"vantrel://login-callback?error", true},  // a key without a value counts
      {"vantrel://login-callback?error_description=denied", true},
      {"vantrel://somewhere-else?code=1", true},  // the scheme alone qualifies
      {"https://auth.example.com/cb/login-callback?error=access_denied", true},
      {"https://login-callback?code=1", true},
      {"https://example.com/other?code=1", false},
      {"https://example.com/login-callback?codes=1", false},
      {"VANTREL://LOGIN-CALLBACK?code=1", true},
  };
  // Each link goes through normalize, then parse, then isAuthCallback, in the order the service
  // applies them to incoming links.
  for (const auto& c : cases) {
    EXPECT_EQ(links::isAuthCallback(links::parse(links::normalize(c.link))), c.callback) << c.link;
  }
  // Upper-case escapes are decoded into a real query holding a code. Lower-case ones are left as
  // they are, so the text stays inside the host and there is no result key.
  EXPECT_TRUE(links::isAuthCallback(
      links::parse(links::normalize("vantrel://login-callback%3Fcode%3Dab"))));
  EXPECT_FALSE(links::isAuthCallback(
      links::parse(links::normalize("vantrel://login-callback%3fcode%3dab"))));
}

// parse throws invalid_argument on a bad escape. Its message must not repeat the link, because the
// link can hold an authorization code.
TEST(OAuthLinks, UnreadableTextIsRejectedWithoutQuotingIt) {
  try {
    links::parse("vantrel://login-callback?code=secret%zz");
    FAIL() << "parsed";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos);
  }
}

// ---- handling links ---------------------------------------------------------------------------

TEST(OAuthDeepLinkService, ACallbackIsExchangedAfterThePauseAndFinishesTheWait) {
  // This test covers the normal path: the logged link stops before the query, the exchange starts
  // only after an 80 ms pause with the decoded link, and the wait ends once the 5 ms exchange
  // finishes.
  Fixture f;
  f.initialize();
  auto wait = f.waitForSession();
  f.open("vantrel://login-callback%3Fcode%3Dsecret-code-123");
  EXPECT_TRUE(f.logs.contains("[OAuth] incoming link: vantrel://login-callback"));
  // At 79 ms the pause has not run out. One more millisecond makes 80, when the exchange starts.
  f.loop.advance(Millis(79));
  EXPECT_TRUE(f.auth->exchanged.empty()) << "waits 80 ms first";
  f.loop.advance(Millis(1));
  EXPECT_EQ(f.auth->exchanged,
            std::vector<std::string>{"vantrel://login-callback?code=secret-code-123"});
  // The exchange has started but its 5 ms delay has not passed, so the wait is still open until 85
  // ms.
  EXPECT_FALSE(wait->done);
  f.loop.advance(Millis(5));
  EXPECT_TRUE(wait->done);
  EXPECT_FALSE(wait->error);
  EXPECT_FALSE(f.service->hasPendingWait());
  // The code from the link must appear in no log line, not even in the incoming-link line.
  for (const auto& line : f.logs.lines()) {
    EXPECT_EQ(line.find("secret-code"), std::string::npos) << line;
  }
}

// Three kinds of non-callback: a foreign address carrying a code key, our address with no result
// key, and lower-case escapes that never become a query.
TEST(OAuthDeepLinkService, LinksThatAreNoCallbackAreLoggedAndIgnored) {
  Fixture f;
  f.initialize();
  auto wait = f.waitForSession();
  f.open("https://example.com/news/42?code=zzz");
  f.open("vantrel://login-callback");
  f.open("vantrel://login-callback%3fcode%3dsecret-ab");
  // 1000 ms is far past the 80 ms pause, so a scheduled exchange would have run by now.
  f.loop.advance(Millis(1000));
  EXPECT_TRUE(f.auth->exchanged.empty());
  EXPECT_FALSE(wait->done);
  // Links that are ignored are still logged, again cut before the query.
  EXPECT_TRUE(f.logs.contains("[OAuth] incoming link: https://example.com/news/42"));
  // Left undecoded, the escaped query sits in the host; the log stops before it.
  EXPECT_EQ(f.logs.lines().back(), "[OAuth] incoming link: vantrel://login-callback");
}

// A session that appears after the wait starts makes a later callback end the wait successfully
// without calling sessionFromLink.
TEST(OAuthDeepLinkService, ACallbackWhileASessionExistsFinishesWithoutExchange) {
  Fixture f;
  f.initialize();
  auto wait = f.waitForSession();
  f.auth->session = true;  // e.g. restored meanwhile
  f.open("vantrel://login-callback?code=abc");
  f.loop.advance(Millis(100));
  EXPECT_TRUE(f.auth->exchanged.empty());
  EXPECT_TRUE(wait->done);
  EXPECT_FALSE(wait->error);
}

// The AuthException arguments are message, status code and code. The wait fails with that very
// error, and the log line starts with the message followed by a line break, so only that prefix is
// compared.
TEST(OAuthDeepLinkService, ARefusedRedirectFailsTheWaitWithTheServiceError) {
  Fixture f;
  f.initialize();
  auto wait = f.waitForSession();
  f.auth->failures.push_back(
      std::make_exception_ptr(AuthException("The user denied access", "403", "access_denied")));
  f.open("https://auth.example.com/cb/login-callback?error=access_denied");
  f.loop.advance(Millis(100));
  ASSERT_TRUE(wait->done);
  EXPECT_EQ(described(*wait), "The user denied access [403]");
  EXPECT_TRUE(f.logs.containsPrefix(
      "[OAuth] Failed to get a session from the link: The user denied access\n"));
  EXPECT_FALSE(f.service->hasPendingWait());
}

// Without a pending wait, a callback is still exchanged and leaves a session behind.
TEST(OAuthDeepLinkService, ACallbackWithNobodyWaitingStillBuildsTheSession) {
  Fixture f;
  f.initialize();
  f.open("vantrel://login-callback?code=abc");
  f.loop.advance(Millis(100));
  EXPECT_EQ(f.auth->exchanged.size(), 1u);
  EXPECT_TRUE(f.auth->session);
}

// Neither a token refresh carrying a session nor a signedIn event without one ends the wait. Only
// signedIn together with a session does.
TEST(OAuthDeepLinkService, OnlyASignedInEventWithASessionFinishesTheWait) {
  Fixture f;
  f.initialize();
  auto wait = f.waitForSession();
  f.auth->events.add({AuthChangeEvent::tokenRefreshed, makeSession(makeUser("u1"))});
  f.auth->events.add({AuthChangeEvent::signedIn, std::nullopt});
  // Added events reach the service's listener only when the loop runs.
  f.loop.runUntilIdle();
  EXPECT_FALSE(wait->done);
  f.auth->events.add({AuthChangeEvent::signedIn, makeSession(makeUser("u1"))});
  f.loop.runUntilIdle();
  EXPECT_TRUE(wait->done);
  EXPECT_FALSE(wait->error);
}

// ---- waiting ----------------------------------------------------------------------------------

TEST(OAuthDeepLinkService, AWaitGivesUpAfterTwoMinutes) {
  // The time limit is 120000 ms. One millisecond before it the wait is open; at the limit it fails
  // with the time-out error and nothing stays stored.
  Fixture f;
  f.initialize();
  auto wait = f.waitForSession();
  EXPECT_TRUE(f.service->hasPendingWait());
  f.loop.advance(Millis(119'999));
  EXPECT_FALSE(wait->done);
  f.loop.advance(Millis(1));
  ASSERT_TRUE(wait->done);
  EXPECT_EQ(described(*wait), "Sign-in timed out. Please try again. [timeout]");
  EXPECT_FALSE(f.service->hasPendingWait());
}

// No initialize is needed here: when a session exists, waitForSession finishes during its first
// run and stores no wait.
TEST(OAuthDeepLinkService, WithASessionTheWaitReturnsAtOnceAndStoresNothing) {
  Fixture f;
  f.auth->session = true;
  auto wait = f.waitForSession();
  EXPECT_TRUE(wait->done);
  EXPECT_FALSE(wait->error);
  EXPECT_FALSE(f.service->hasPendingWait());
}

// The first wait starts at 0 and the second at 60000. The first times out on its own at 120000,
// while the second, stored one would only run out at 180000 and is ended by the callback instead.
TEST(OAuthDeepLinkService, ASecondWaitReplacesTheFirstAndOutlivesItsTimeOut) {
  Fixture f;
  f.initialize();
  auto first = f.waitForSession();
  f.loop.advance(Millis(60'000));
  auto second = f.waitForSession();
  f.loop.advance(Millis(60'000));
  // The first wait is no longer the stored one: it runs out on its own...
  ASSERT_TRUE(first->done);
  EXPECT_EQ(described(*first), "Sign-in timed out. Please try again. [timeout]");
  // ...without taking the second one with it.
  EXPECT_TRUE(f.service->hasPendingWait());
  f.open("vantrel://login-callback?code=abc");
  f.loop.advance(Millis(100));
  ASSERT_TRUE(second->done);
  EXPECT_FALSE(second->error) << described(*second);
}

// A wait started at 0 is replaced by one started at 30000. A single callback must end both with
// the same result, whether the exchange succeeds or fails.
TEST(OAuthDeepLinkService, ARedirectForTheRetriedSignInAlsoEndsTheReplacedWait) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "accepted");
    Fixture f;
    f.initialize();
    auto abandoned = f.waitForSession();
    f.loop.advance(Millis(30'000));
    auto retried = f.waitForSession();
    if (refused) {
      f.auth->failures.push_back(std::make_exception_ptr(AuthException("denied", "403")));
    }
    f.open("vantrel://login-callback?code=abc");
    f.loop.advance(Millis(100));
    ASSERT_TRUE(abandoned->done);
    ASSERT_TRUE(retried->done);
    // A successful outcome is described as "", so both outcomes compare equal in the accepted
    // case.
    EXPECT_EQ(described(*abandoned), refused ? "denied [403]" : "");
    EXPECT_EQ(described(*retried), refused ? "denied [403]" : "");
    // Once the shared result is delivered, no wait stays stored.
    EXPECT_FALSE(f.service->hasPendingWait());
    // Nothing is left to fire later.
    f.loop.advance(Millis(200'000));
    // 200000 ms passes both the 120000 and 150000 time limits. The outcome is still unchanged, so
    // no time-out was left to overwrite it.
    EXPECT_EQ(described(*abandoned), refused ? "denied [403]" : "");
  }
}

// Both identical links are delivered together, so both pauses end at 80 ms and both exchanges
// start. The first uses the null entry and succeeds at 85 ms; the second uses the error entry and
// fails after the wait has already finished.
TEST(OAuthDeepLinkService, OverlappingCallbacksFinishTheWaitOnce) {
  Fixture f;
  f.initialize();
  auto wait = f.waitForSession();
  f.auth->failures.push_back(nullptr);
  f.auth->failures.push_back(std::make_exception_ptr(AuthException("code already used", "400")));
  f.open("vantrel://login-callback?code=abc");
  f.open("vantrel://login-callback?code=abc");
  f.loop.advance(Millis(100));
  ASSERT_TRUE(wait->done);
  // The second exchange (which fails) came after the first had already finished the wait.
  EXPECT_FALSE(wait->error) << described(*wait);
}

// ---- initialising -----------------------------------------------------------------------------

TEST(OAuthDeepLinkService, TheStartUpLinkIsHandledBeforeInitializeCompletes) {
  // The wait is stored before initialize runs. initialize handles the start-up link itself, pause
  // and exchange included, before it completes at 85 ms.
  Fixture f;
  f.appLinks->initial = "vantrel://login-callback?code=first";
  auto wait = f.waitForSession();
  auto init = f.start(f.service->initialize());
  f.loop.advance(Millis(80));
  // At 80 ms the exchange has only just started, so initialize is still waiting on it.
  EXPECT_FALSE(init->done) << "the exchange is still running";
  f.loop.advance(Millis(5));
  EXPECT_TRUE(init->done);
  EXPECT_TRUE(wait->done);
  EXPECT_EQ(f.auth->exchanged.size(), 1u);
}

// The start-up link is exchanged once, and each stream keeps a single listener, so the second call
// neither reads the link again nor subscribes again.
TEST(OAuthDeepLinkService, ASecondInitializeDoesNothing) {
  Fixture f;
  f.appLinks->initial = "vantrel://login-callback?code=first";
  f.initialize();
  f.initialize();
  EXPECT_EQ(f.auth->exchanged.size(), 1u);
  EXPECT_EQ(f.appLinks->stream.listenerCount(), 1u);
  EXPECT_EQ(f.auth->events.listenerCount(), 1u);
  // The first exchange left a session behind, so this callback is not exchanged.
  f.open("vantrel://login-callback?code=again");
  f.loop.advance(Millis(100));
  EXPECT_EQ(f.auth->exchanged.size(), 1u) << "a session exists now";
}

// A start-up link that cannot be read is logged with the parser's generic message, which never
// contains the link, and initialize still starts listening.
TEST(OAuthDeepLinkService, AnUnreadableStartUpLinkIsLoggedAndInitializeGoesOn) {
  Fixture f;
  f.appLinks->initial = "vantrel://login-callback?code=secret%zz";
  f.initialize();
  EXPECT_TRUE(
      f.logs.contains("[OAuth] Failed to read the initial link: the link is not a valid URI"));
  EXPECT_TRUE(f.service->isListening());
}

// An unreadable link that arrives later escapes the stream handler and reaches the uncaught-error
// hook with the same generic message.
TEST(OAuthDeepLinkService, AnUnreadableLaterLinkReachesTheErrorHook) {
  Fixture f;
  std::vector<std::string> uncaught;
  auto previous = engine::setUncaughtErrorHook(
      [&](std::exception_ptr e) { uncaught.push_back(engine::describeException(e)); });
  f.initialize();
  f.open("vantrel://login-callback?code=secret%zz");
  // The previous hook is put back before the assertion runs.
  engine::setUncaughtErrorHook(previous);
  EXPECT_EQ(uncaught, std::vector<std::string>{"the link is not a valid URI"});
}

// With the factory returning nullptr, initialize fails and listening stays off. The factory is
// called again on the next attempt, so the retry succeeds once the facility is registered.
TEST(OAuthDeepLinkService, WithoutADeepLinkFacilityInitializeFailsAndCanBeRetried) {
  Fixture f;
  f.facilityRegistered = false;
  auto init = f.start(f.service->initialize());
  ASSERT_TRUE(init->done);
  EXPECT_EQ(described(*init), "no deep-link facility is registered");
  EXPECT_FALSE(f.service->isListening());
  f.facilityRegistered = true;
  f.initialize();
  EXPECT_TRUE(f.service->isListening());
}

}  // namespace
