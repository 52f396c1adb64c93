/*
 * Drives ShareSheetSession against in-memory fakes of every service it uses, on a FakeLoop, so
 * coroutines run only when a test pumps the loop. The fixture fills the ShareServices bundle from
 * the fakes and two lambdas. captureCard records each render and can throw or be held on a
 * Completer. instagramStories counts offers and always declines. open() makes a fresh session and
 * attaches callbacks that count closes and record busy states. Tests call open() again whenever
 * they need a new sheet, because the fakes and recorders outlive each session. Each test taps a
 * target, pumps the loop, then checks the fakes, notices, log and close count.
 */
#include "app/features/feed/presentation/share/share_sheet_session.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <stdexcept>

#include "engine/completer.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "share_support.h"

namespace vantrel {
namespace {

using engine::testing::FakeLoop;
using engine::testing::LogCapture;

// Opens nothing; answers each address with its scripted result (false when unscripted) and
// records the order of the attempts.
class ScriptedOpener : public engine::UrlLauncher {
 public:
  std::map<std::string, bool> results;
  std::vector<std::string> opened;
  // Records the address before looking it up, so a failed attempt still shows in opened and the
  // order tests can see each fallback tried after it.
  engine::Task<bool> launch(std::string url) override {
    opened.push_back(url);
    auto it = results.find(url);
    co_return it != results.end() && it->second;
  }
  // Reports every address as launchable, so in these tests the outcome of an attempt comes only
  // from the scripted launch result.
  bool canLaunch(const std::string&) const override { return true; }
};

// Keeps each text set on it, in order, so a test can check what was copied and also that nothing
// was.
class RecordingClipboard : public engine::Clipboard {
 public:
  std::vector<std::string> texts;
  engine::Task<void> setText(std::string text) override {
    texts.push_back(std::move(text));
    co_return;
  }
};

// Gallery whose access is a plain flag. requestAccess counts the request and sets access to
// grantOnRequest, so a refusal leaves access false for any later session too. putImage throws
// before recording when failPut is set, so a failed save leaves put unchanged.
class FakeGallery : public engine::PhotoGallery {
 public:
  bool access = true;
  bool grantOnRequest = false;
  bool failPut = false;
  int requests = 0;
  std::vector<std::filesystem::path> put;
  engine::Task<bool> hasAccess() override { co_return access; }
  engine::Task<bool> requestAccess() override {
    ++requests;
    access = grantOnRequest;
    co_return access;
  }
  engine::Task<std::filesystem::path> putImage(std::filesystem::path file) override {
    if (failPut) throw std::runtime_error("disk full");
    put.push_back(file);
    co_return file;
  }
};

// Records each request and the loop's monotonic time when it arrived, then throws if fail is set.
// A failing request is still kept, so a test can see that it was attempted.
class FakeSystemShare : public engine::SystemShare {
 public:
  bool fail = false;
  std::vector<Request> requests;
  std::vector<engine::MonoTime> times;
  engine::Task<void> share(Request request) override {
    requests.push_back(request);
    times.push_back(engine::Loop::current().monotonicNow());
    if (fail) throw std::runtime_error("no handler");
    co_return;
  }
};

class ShareSheetSessionTest : public ::testing::Test {
 protected:
  // The services are filled before open(), because the session receives them when it is
  // constructed.
  void SetUp() override {
    services.urls = opener;
    services.clipboard = clipboard;
    services.gallery = gallery;
    services.systemShare = systemShare;
    services.instagramStories = [this](std::filesystem::path) -> engine::Task<bool> {
      ++instagramOffers;
      co_return false;
    };
    // Records "title/language" for each render, then throws captureError if it is set, else waits
    // on capture when holdCapture is set. With neither set it returns the fixed card path at once.
    // Example: the fixture item in "es" records "Rain & wind/es".
    services.captureCard = [this](FeedItemPtr item,
                                  std::string language) -> engine::Task<std::filesystem::path> {
      captures.push_back(item->title + "/" + language);
      if (captureError) throw std::runtime_error(*captureError);
      if (holdCapture) co_await capture.future();
      co_return std::filesystem::path("/cards/share_card.png");
    };
    open();
  }

  // Replaces the session with a new one on the same item, language "es", services and scope, and
  // marks the sheet as shown before attaching.
  void open() {
    session = std::make_shared<ShareSheetSession>(item, "es", services, scope,
                                                  [this](ShareNotice n) { notices.push_back(n); });
    shown = true;
    // close counts and clears shown. origin gives a fixed rectangle whose second value, 400, the
    // share-via test expects as origin y. busyChanged reads session->busy() at each change, so it
    // records the state entered.
    session->attach({
        .close =
            [this] {
              ++closes;
              shown = false;
            },
        .origin =
            [] {
              return engine::SystemShare::Origin{10, 400, 440, 380};
            },
        .busyChanged = [this] { busyChanges.push_back(session->busy()); },
    });
  }

  // Every target the sheet offers, by name, for the exclusivity tests.
  void tapAll() {
    session->openX();
    session->openThreads();
    session->openTelegram();
    session->openWhatsApp();
    session->openMessages();
    session->openMail();
    session->copyLink();
    session->saveToPhotos();
    session->shareMore();
    session->openFacebook();
  }

  // Declared first, so it is destroyed after every member below that runs on it, including the
  // scope and the session.
  FakeLoop loop;
  LogCapture log;
  FeedItemPtr item = share_test::articleItem("Rain & wind", "Storm warning");
  std::shared_ptr<ScriptedOpener> opener = std::make_shared<ScriptedOpener>();
  std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
  std::shared_ptr<FakeGallery> gallery = std::make_shared<FakeGallery>();
  std::shared_ptr<FakeSystemShare> systemShare = std::make_shared<FakeSystemShare>();
  ShareServices services;
  engine::TaskScope scope;
  std::shared_ptr<ShareSheetSession> session;
  std::vector<ShareNotice> notices;
  std::vector<ShareBusy> busyChanges;
  std::vector<std::string> captures;
  std::optional<std::string> captureError;
  bool holdCapture = false;
  // Completed by a test to let renders held under holdCapture continue.
  engine::Completer<void> capture;
  int instagramOffers = 0;
  int closes = 0;
  bool shown = false;
};

// attempts is how many addresses are tried, in order. It is 1 when the app opens or the channel
// has no fallback, and 2 otherwise. tryAgain is expected only when no attempt succeeds. Example:
// telegram with both addresses failing tries its app address, then its web fallback, and posts
// tryAgain.
TEST_F(ShareSheetSessionTest, ChannelsTryTheAppThenTheWebInOrder) {
  struct Case {
    std::function<void(ShareSheetSession&)> tap;
    ShareChannel channel;
    bool appOpens, webOpens;
    size_t attempts;
    bool tryAgain;
  };
  const std::vector<Case> cases = {
      {[](auto& s) { s.openX(); }, ShareChannel::x, true, false, 1, false},
      {[](auto& s) { s.openThreads(); }, ShareChannel::threads, false, true, 2, false},
      {[](auto& s) { s.openTelegram(); }, ShareChannel::telegram, false, true, 2, false},
      {[](auto& s) { s.openTelegram(); }, ShareChannel::telegram, false, false, 2, true},
      {[](auto& s) { s.openWhatsApp(); }, ShareChannel::whatsapp, false, false, 2, true},
      {[](auto& s) { s.openMessages(); }, ShareChannel::messages, false, false, 1, true},
      {[](auto& s) { s.openMail(); }, ShareChannel::mail, false, false, 1, true},
      {[](auto& s) { s.openMail(); }, ShareChannel::mail, true, false, 1, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    // Reset per case because the fakes and recorders are shared by every case, while open() gives
    // each case a new session.
    opener->opened.clear();
    opener->results.clear();
    notices.clear();
    closes = 0;
    open();
    const auto addresses = channelAddresses(c.channel, *item);
    opener->results[addresses.address] = c.appOpens;
    for (const auto& f : addresses.fallbacks) opener->results[f] = c.webOpens;
    c.tap(*session);
    EXPECT_EQ(closes, 1) << "the sheet closes before anything opens";
    loop.runUntilIdle();
    std::vector<std::string> expected{addresses.address};
    expected.insert(expected.end(), addresses.fallbacks.begin(), addresses.fallbacks.end());
    // Cuts the full address list down to the attempts expected. For example, X opening in the app
    // leaves only its primary address.
    expected.resize(c.attempts);
    EXPECT_EQ(opener->opened, expected);
    EXPECT_EQ(notices,
              c.tryAgain ? std::vector{ShareNotice::tryAgain} : std::vector<ShareNotice>{});
  }
  // Failed launches end in a notice and never in a log line.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ShareSheetSessionTest, CopyLinkPutsTitleAndSiteOnTheClipboardAndCloses) {
  session->copyLink();
  loop.runUntilIdle();
  // The clipboard gets copyLinkText of the item exactly once, and the sheet closes with
  // linkCopied.
  EXPECT_EQ(clipboard->texts, std::vector<std::string>{copyLinkText(*item)});
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(notices, std::vector{ShareNotice::linkCopied});
}

TEST_F(ShareSheetSessionTest, SaveRendersOnceWhileBusyAndEveryOtherTargetWaits) {
  // Holds the render so the save stays busy while tapAll sends a second Save and every other
  // target. None of them may render again, launch, copy, share or close the sheet.
  holdCapture = true;
  session->saveToPhotos();
  EXPECT_EQ(session->busy(), ShareBusy::save);
  tapAll();  // a second Save and every other target while the card renders
  loop.runUntilIdle();
  EXPECT_EQ(captures, std::vector<std::string>{"Rain & wind/es"});
  EXPECT_TRUE(opener->opened.empty());
  EXPECT_TRUE(clipboard->texts.empty());
  EXPECT_TRUE(systemShare->requests.empty());
  EXPECT_EQ(closes, 0);

  // Releasing the render lets the save finish: the card goes to the gallery and the sheet closes
  // with savedToPhotos. busyChanges holds just the one change into save.
  capture.complete();
  loop.runUntilIdle();
  EXPECT_EQ(gallery->put, std::vector<std::filesystem::path>{"/cards/share_card.png"});
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(notices, std::vector{ShareNotice::savedToPhotos});
  EXPECT_EQ(busyChanges, std::vector{ShareBusy::save});
}

TEST_F(ShareSheetSessionTest, GalleryAccessIsAskedForAndARefusalClosesWithTryAgain) {
  // With access false and grantOnRequest false, access is asked for once and refused, so nothing
  // is stored and the sheet closes with tryAgain, without a log line.
  gallery->access = false;
  session->saveToPhotos();
  loop.runUntilIdle();
  EXPECT_EQ(gallery->requests, 1);
  EXPECT_TRUE(gallery->put.empty());
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(notices, std::vector{ShareNotice::tryAgain});
  EXPECT_TRUE(log.lines().empty());

  // Granted when asked: saved.
  gallery->grantOnRequest = true;
  notices.clear();
  // A new session is needed because the first one closed. requests reaching 2 shows the second
  // session asks again, since the refusal left access false.
  open();
  session->saveToPhotos();
  loop.runUntilIdle();
  EXPECT_EQ(gallery->requests, 2);
  EXPECT_EQ(gallery->put.size(), 1u);
  EXPECT_EQ(notices, std::vector{ShareNotice::savedToPhotos});
}

TEST_F(ShareSheetSessionTest, FailuresWhileTheSheetIsShownMakeItUsableAgain) {
  // Each failure happens while the sheet is still shown. It must be logged with its tag and
  // message, clear the busy state, leave the sheet open and post tryAgain. The two save cases
  // cover a failing render and a failing gallery write.
  struct Case {
    std::string tag;
    std::function<void()> arrange;
    std::function<void(ShareSheetSession&)> tap;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"save", [this] { captureError = "boom"; }, [](auto& s) { s.saveToPhotos(); }, "boom"},
      {"save", [this] { gallery->failPut = true; }, [](auto& s) { s.saveToPhotos(); }, "disk full"},
      {"more", [this] { captureError = "no fonts"; }, [](auto& s) { s.shareMore(); }, "no fonts"},
      {"facebook", [this] { captureError = "late"; }, [](auto& s) { s.openFacebook(); }, "late"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag + " " + c.error);
    captureError.reset();
    gallery->failPut = false;
    notices.clear();
    closes = 0;
    log.clear();
    open();
    c.arrange();
    c.tap(*session);
    loop.runUntilIdle();
    // Log format "[ShareHub] <tag> failed: <error>", for example "[ShareHub] save failed: disk
    // full".
    EXPECT_EQ(log.lines(), std::vector<std::string>{"[ShareHub] " + c.tag + " failed: " + c.error});
    EXPECT_EQ(session->busy(), ShareBusy::none);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(notices, std::vector{ShareNotice::tryAgain});
  }
}

TEST_F(ShareSheetSessionTest, ShareViaHandsThePictureOnAfterTheSheetCloses) {
  // shareMore closes the sheet, offers the card to instagramStories, which declines, and then
  // hands the card to the system share. runAll lets the fake clock pass kShareDelay, so the delay
  // can be measured exactly.
  session->shareMore();
  EXPECT_EQ(session->busy(), ShareBusy::more);
  const auto start = loop.monotonicNow();
  loop.runAll();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(instagramOffers, 1);
  ASSERT_EQ(systemShare->requests.size(), 1u);
  const auto& request = systemShare->requests[0];
  ASSERT_EQ(request.files.size(), 1u);
  EXPECT_EQ(request.files[0].path, "/cards/share_card.png");
  EXPECT_EQ(request.files[0].mimeType, "image/png");
  EXPECT_EQ(request.text, viralShareText(*item));
  EXPECT_EQ(request.subject, "Rain & wind");
  ASSERT_TRUE(request.origin);
  // The origin comes from the attach callback's rectangle, whose second value is 400.
  EXPECT_EQ(request.origin->y, 400);
  // The request arrives exactly kShareDelay after the tap, on the loop's clock.
  EXPECT_EQ(systemShare->times[0] - start, ShareSheetSession::kShareDelay);
  EXPECT_TRUE(notices.empty());
}

TEST_F(ShareSheetSessionTest, ASystemShareFailureAfterClosingIsOnlyLogged) {
  // A failure after the sheet has closed is logged under the more tag and raises no notice.
  systemShare->fail = true;
  session->shareMore();
  loop.runAll();
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[ShareHub] more failed: no handler"});
  EXPECT_TRUE(notices.empty());
}

TEST_F(ShareSheetSessionTest, FacebookSharesThePictureThenOpensTheSharer) {
  // The social path renders the card, shares it through the system share, then opens the sharer
  // address, and never offers the card to instagramStories.
  session->openFacebook();
  EXPECT_EQ(session->busy(), ShareBusy::social);
  loop.runUntilIdle();
  EXPECT_EQ(closes, 1);
  ASSERT_EQ(systemShare->requests.size(), 1u);
  EXPECT_EQ(opener->opened, std::vector<std::string>{facebookSharerAddress(*item)});
  EXPECT_EQ(instagramOffers, 0);
}

TEST_F(ShareSheetSessionTest, ASheetDismissedWhileRenderingDoesNothingMore) {
  // Opens a session for each of the three targets that render a card, taps it, then dismisses it
  // with sheetClosed while the held render waits. After release all three renders have run, yet
  // none may save, share, open, post a notice or call close.
  holdCapture = true;
  for (auto tap : {&ShareSheetSession::saveToPhotos, &ShareSheetSession::shareMore,
                   &ShareSheetSession::openFacebook}) {
    open();
    ((*session).*tap)();
    session->sheetClosed();  // Escape while the card renders
  }
  capture.complete();
  loop.runAll();
  EXPECT_EQ(captures.size(), 3u);
  EXPECT_TRUE(gallery->put.empty());
  EXPECT_TRUE(systemShare->requests.empty());
  EXPECT_TRUE(opener->opened.empty());
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(closes, 0);
}

}  // namespace
}  // namespace vantrel
