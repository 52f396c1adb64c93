/*
 * Drives the article reader page through its ports. Each test builds a feed item from an ItemSpec,
 * opens a FeedDetailsPage in a window, and checks what the page reports back through the recorded
 * callbacks and the RecordingLauncher. Time moves only when a test calls the FakeLoop's advance or
 * runUntilIdle, so the read-mark timer and link opening are stepped by hand. The fixture's Streams
 * are how a test tells the page that the language, profile, playback or saved state changed: first
 * change the plain field, then add to the matching stream. The last three tests call
 * CinematicBanner's composition and its recent-compositions cache directly, without the fixture.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/features/desktop/presentation/desktop_main_screen.h"
#include "app/features/feed/presentation/pages/feed_details_page.h"
#include "engine/completer.h"
#include "engine/testing/fake_loop.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

using engine::Millis;

// An opener that records what reaches it and answers as told: at once, or when the test says.
class RecordingLauncher : public engine::UrlLauncher {
 public:
  // Result of launch when hold is false. It is false by default, so every opening fails unless a
  // test sets it.
  bool succeeds = false;
  // When set, launch waits on pending, so the test decides when the opening ends and with what
  // result.
  bool hold = false;
  std::vector<std::string> opened;
  engine::Completer<bool> pending;

  engine::Task<bool> launch(std::string url) override {
    opened.push_back(url);
    // The url is recorded before the wait, so opened already shows a held request while it is
    // still in flight.
    if (hold) co_return co_await pending.future();
    co_return succeeds;
  }
  // Answers yes for every URL. Any link that never shows up in opened was therefore held back by
  // the page itself.
  bool canLaunch(const std::string&) const override { return true; }
};

// The defaults describe a regular article with a full text, a source name and URL, and a primary
// category. Tests override only the fields they check, using designated initializers.
struct ItemSpec {
  std::string id = "a1";
  std::string title = "Rivers rise across the north";
  std::string description = "Short summary.";
  std::optional<std::string> fullArticle = std::string("The full text of the story.");
  std::string sourceName = "Reuters";
  std::optional<std::string> sourceUrl = std::string("https://reuters.example/story");
  std::string category = "World News";
  std::vector<std::string> categories = {};
  std::vector<ArticleSource> sources = {};
  bool original = false;
  std::string imageUrl = "";
};

// For originals it tags the article and writes up to three sources into the numbered name/URL
// slots. Otherwise it copies the single source name and URL.
FeedItemPtr makeItem(const ItemSpec& s) {
  Article a;
  a.id = s.id;
  a.title = s.title;
  a.summary = s.description;
  a.fullArticle = s.fullArticle;
  a.categories = s.categories;
  // An empty imageUrl leaves the article's picture unset, so the default spec has no image.
  if (!s.imageUrl.empty()) a.imageUrl = s.imageUrl;
  // Every item gets an English audio URL derived from its id; for example, id a1 gives a path
  // ending in a1.m4a.
  a.audioUrlEn = "https://media.example/" + s.id + ".m4a";
  if (s.original) {
    a.tags = {"original"};
    // Each pair points at one name/URL field pair, so the n-th source lands in the n-th slot. The
    // bound on slots.size() drops any source after the third.
    const std::vector<std::pair<std::optional<std::string>*, std::optional<std::string>*>> slots = {
        {&a.sourceName, &a.sourceUrl},
        {&a.sourceName2, &a.sourceUrl2},
        {&a.sourceName3, &a.sourceUrl3}};
    for (size_t i = 0; i < s.sources.size() && i < slots.size(); ++i) {
      *slots[i].first = s.sources[i].name;
      *slots[i].second = s.sources[i].url;
    }
  } else {
    a.sourceName = s.sourceName;
    a.sourceUrl = s.sourceUrl;
  }
  // built is dereferenced without a check, so fromArticle must succeed for every spec these tests
  // pass.
  auto built = FeedItem::fromArticle(a, "en");
  auto item = std::make_shared<FeedItem>(*built);
  // An empty spec list clears whatever categories the built item holds. The chips can then only
  // come from the primary category set on the next line.
  if (s.categories.empty()) item->categories.clear();
  item->category = s.category;
  return item;
}

class ReaderTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
    // A new loop for each test, so a timer left over from one test never fires in the next.
    loop = std::make_unique<engine::testing::FakeLoop>();
    launcher = std::make_shared<RecordingLauncher>();
  }
  void TearDown() override {
    // The window goes first, then the page it held. runUntilIdle then runs whatever the page
    // scheduled while being destroyed, before the loop itself is freed.
    window.reset();
    page.reset();
    loop->runUntilIdle();
    loop.reset();
    UiTest::TearDown();
  }

  // Each lambda reads the fixture's fields at call time. Each listen hook turns a Stream<int>
  // event into a call with no arguments, so the int a test adds is ignored.
  FeedPagePorts feedPorts() {
    return FeedPagePorts{
        .texts = [this]() -> const AppLocalizations& { return lookupAppLocalizations(language); },
        .listenLanguage =
            [this](auto fn) { return languageChanged.listen([fn](const int&) { fn(); }); },
        .profileFilters =
            [this] {
              // Only subscribed varies here; it decides which chips come first and are
              // highlighted.
              return FeedProfileFilters{subscribed, std::nullopt};
            },
        .listenProfile =
            [this](auto fn) { return profileChanged.listen([fn](const int&) { fn(); }); },
        .playback = [this] { return playback; },
        .listenPlayback =
            [this](auto fn) { return playbackChanged.listen([fn](const int&) { fn(); }); },
        .sendPlayback = [this](PlaybackEvent e) { sent.push_back(std::move(e)); },
        .isSaved = [this](const std::string& id) { return saved.count(id) > 0; },
        .listenSaved = [this](auto fn) { return savedChanged.listen([fn](const int&) { fn(); }); },
        .toggleSaved = [this](const FeedItemPtr& i) { toggled.push_back(i->id); },
        .share = [this](const FeedItemPtr& i) { shared.push_back(i->id); },
        .selection = nullptr,
        .openReader = {},
    };
  }

  // Wraps feedPorts with the launcher and counters, so messages, closes, readLoads and marked
  // record every call the page makes.
  FeedDetailsPorts ports() {
    return FeedDetailsPorts{
        .feed = feedPorts(),
        .urlLauncher = launcher,
        .showMessage = [this](const std::string& m) { messages.push_back(m); },
        .close = [this] { ++closes; },
        .miniPlayer = {},
        .ensureReadLoaded = [this] { ++readLoads; },
        .markRead = [this](const std::string& id) { marked.push_back(id); },
    };
  }

  // Replaces any page and window already open, so a second open in one test destroys the first
  // page and invalidates references to it. The width defaults to 630 and the height is fixed at
  // 900.
  FeedDetailsPage& open(const ItemSpec& item, bool desktop = true, int width = 630) {
    page = std::make_unique<FeedDetailsPage>(makeItem(item), desktop, ports());
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(width, 900);
    window->add(*page);
    window->show_all();
    vantrel_test::syncDisplay();
    return *page;
  }

  // Outputs the page produces: sent, toggled, shared, messages and marked collect calls, and
  // closes and readLoads count them.
  std::unique_ptr<engine::testing::FakeLoop> loop;
  std::shared_ptr<RecordingLauncher> launcher;
  std::unique_ptr<FeedDetailsPage> page;
  std::unique_ptr<Gtk::Window> window;
  std::string language = "en";
  std::vector<std::string> subscribed;
  PlaybackState playback;
  std::set<std::string> saved;
  engine::Stream<int> languageChanged, profileChanged, playbackChanged, savedChanged;
  std::vector<PlaybackEvent> sent;
  std::vector<std::string> toggled, shared, messages, marked;
  int closes = 0, readLoads = 0;
};

// The mark lands at exactly 10000 ms: at 9999 ms marked is empty, and one more millisecond adds
// the id. A further 60 s adds nothing, so the timer fires once. The first page is destroyed at 9
// s, and 14 s in total pass without a mark.
TEST_F(ReaderTest, ReadMarkComesAfterTenSecondsOnceAndNotWhenClosedEarlier) {
  open({.id = "early"}, /*desktop=*/false);
  // Opening asks once for the read marks to be loaded.
  EXPECT_EQ(readLoads, 1);
  loop->advance(Millis(9000));
  page.reset();  // closed after 9 s
  loop->advance(Millis(5000));
  EXPECT_TRUE(marked.empty());

  open({.id = "stays"}, /*desktop=*/false);
  loop->advance(Millis(9999));
  EXPECT_TRUE(marked.empty());
  loop->advance(Millis(1));
  EXPECT_EQ(marked, (std::vector<std::string>{"stays"}));
  loop->advance(Millis(60000));
  EXPECT_EQ(marked, (std::vector<std::string>{"stays"}));
  EXPECT_FALSE(page->readTimerPending());
}

// Each selection waits 5 s, under the ten-second mark, so none of one, two or three is marked.
// Selecting three again and waiting 5 s more marks it only if its timer kept counting from the
// earlier selection.
TEST_F(ReaderTest, QuickSelectionsInTheColumnMarkOnlyTheArticleLeftOpen) {
  // Only reader is filled in. It builds a desktop-mode page wired to the fixture's ports, so its
  // marks land in marked.
  DesktopMainScreen::Pages pages{
      .saved = {},
      .segments = {},
      .feed = {},
      .originals = {},
      .reader = [this](const FeedItemPtr& item) -> std::unique_ptr<Gtk::Widget> {
        return std::make_unique<FeedDetailsPage>(item, true, ports());
      },
      .dock = {},
  };
  Gtk::Window frame;
  frame.set_default_size(1400, 900);
  DesktopMainScreen screen(lookupAppLocalizations("en"), std::move(pages));
  frame.add(screen);
  frame.show_all();
  vantrel_test::syncDisplay();
  for (const char* id : {"one", "two", "three"}) {
    screen.selection().select(makeItem({.id = id}));
    loop->advance(Millis(5000));
  }
  EXPECT_TRUE(marked.empty());
  // Re-selecting the article on show keeps its reader and its timer.
  screen.selection().select(makeItem({.id = "three"}));
  loop->advance(Millis(5000));
  EXPECT_EQ(marked, (std::vector<std::string>{"three"}));
  // The column's current reader is in desktop mode and has no back button.
  auto* reader = dynamic_cast<FeedDetailsPage*>(screen.readerWidget());
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->desktopMode());
  EXPECT_EQ(reader->backButton(), nullptr);
}

// With Sports subscribed, its chip comes first and is the only one highlighted, although the
// article lists it second.
TEST_F(ReaderTest, RegularArticleShowsChipsSourceRowAndTheFullStoryLink) {
  subscribed = {"Sports"};
  auto& r = open({.categories = {"World News", "Sports"}});
  EXPECT_EQ(r.sourceLabelText(), "Reuters");
  EXPECT_EQ(r.rowSourceText(), "Reuters");
  // The last space becomes a no-break space, U+00A0, which keeps the final two words on one line.
  EXPECT_EQ(r.titleText(), "Rivers rise across the\u00A0north");
  EXPECT_EQ(r.bodyText(), "The full text of the story.");
  EXPECT_TRUE(r.chipsShown());
  EXPECT_EQ(r.chipLabels(), (std::vector<std::string>{"Sports", "World News"}));
  EXPECT_EQ(r.chipHighlights(), (std::vector<bool>{true, false}));
  EXPECT_TRUE(r.linkRowShown());
  EXPECT_EQ(r.linkRowText(), "Read full story at Reuters");
  EXPECT_FALSE(r.sourcesShown());
  // In desktop mode the bottom space is a fixed 32. Page mode uses the playback-dependent values
  // checked further down.
  EXPECT_EQ(r.bottomSpace(), 32);
  // Desktop mode shows the banner and no header image; page mode does the reverse.
  ASSERT_NE(r.banner(), nullptr);
  EXPECT_EQ(r.headerImage(), nullptr);

  // The interface language follows: headline, link text and chip labels.
  language = "uk";
  // The value added does not matter; the listen adapter only triggers a refresh.
  languageChanged.add(0);
  EXPECT_EQ(r.linkRowText(), "Прочитати повну історію на Reuters");
  EXPECT_EQ(r.chipLabels().size(), 2u);
  // Chip labels are translated, so the first one is no longer the English name.
  EXPECT_NE(r.chipLabels()[0], "Sports");
  // The profile's subscriptions reorder the chips.
  language = "en";
  languageChanged.add(0);
  // Back in English with no subscriptions, the chips keep the article's own order and none is
  // highlighted.
  subscribed = {};
  profileChanged.add(0);
  EXPECT_EQ(r.chipLabels(), (std::vector<std::string>{"World News", "Sports"}));
  EXPECT_EQ(r.chipHighlights(), (std::vector<bool>{false, false}));

  // clicked only starts the launch; runUntilIdle lets the coroutine reach the launcher.
  r.linkRow().clicked();
  loop->runUntilIdle();
  EXPECT_EQ(launcher->opened, (std::vector<std::string>{"https://reuters.example/story"}));
}

TEST_F(ReaderTest, ChipsAreTrimmedDeduplicatedIgnoringCaseAndSubscribedFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> categories;
    std::string primary;
    std::set<std::string> subscribed;
    std::vector<std::string> labels;
    std::vector<bool> highlights;
  };
  // The first case shows trimming and case folding: Sports, "sports " and the empty entry become
  // one Sports chip, and the primary category is not added while listed categories remain. The
  // fourth case shows the fallback to the primary category when the list is empty.
  const std::vector<Case> cases = {
      {"one chip for repeats", {"Sports", "sports ", ""}, "World News", {}, {"Sports"}, {false}},
      {"subscribed first",
       {"World News", "Sports"},
       "World News",
       {"Sports"},
       {"Sports", "World News"},
       {true, false}},
      {"subscriptions compared loosely",
       {"World News", "Sports"},
       "",
       {" SPORTS "},
       {"Sports", "World News"},
       {true, false}},
      {"primary category when none listed", {}, "Sports", {}, {"Sports"}, {false}},
      {"nothing left shows nothing", {" ", ""}, "", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before open, so the page reads these subscriptions when it builds its chips.
    subscribed.assign(c.subscribed.begin(), c.subscribed.end());
    // Every case opens a new page, which replaces the previous one.
    auto& r = open({.category = c.primary, .categories = c.categories});
    EXPECT_EQ(r.chipLabels(), c.labels);
    EXPECT_EQ(r.chipHighlights(), c.highlights);
    EXPECT_EQ(r.chipsShown(), !c.labels.empty());
  }
}

TEST_F(ReaderTest, OriginalShowsItsSourcesInsteadOfChipsAndLink) {
  auto& r = open({.categories = {"Sports"},
                  .sources = {{"Ministry of Water", "https://water.example/report"},
                              {"Local archive", ""},
                              {"Field notes", "https://notes.example/1"}},
                  .original = true});
  // An original shows a fixed house label instead of any source's name.
  EXPECT_EQ(r.sourceLabelText(), "Vantrel Original");
  EXPECT_FALSE(r.chipsShown());
  EXPECT_FALSE(r.linkRowShown());
  ASSERT_TRUE(r.sourcesShown());
  EXPECT_EQ(r.sourcesHeading(), "Sources");
  // The pills follow the order of sources. The one with an empty URL is a plain widget, not a
  // button.
  const auto pills = r.sourcePills();
  ASSERT_EQ(pills.size(), 3u);
  EXPECT_NE(dynamic_cast<Gtk::Button*>(pills[0]), nullptr);
  EXPECT_EQ(dynamic_cast<Gtk::Button*>(pills[1]), nullptr) << "a source without a link is inert";
  // The pills are clicked third then first, and opened keeps that order, so each click launches
  // its own pill's URL.
  dynamic_cast<Gtk::Button*>(pills[2])->clicked();
  dynamic_cast<Gtk::Button*>(pills[0])->clicked();
  loop->runUntilIdle();
  EXPECT_EQ(launcher->opened,
            (std::vector<std::string>{"https://notes.example/1", "https://water.example/report"}));
  // kSourcePillMaxWidth caps every pill, whether or not it has a link.
  for (auto* pill : pills) EXPECT_LE(pill->get_allocated_width(), kSourcePillMaxWidth);
}

TEST_F(ReaderTest, LongSourceNamesAndLongCyrillicTitlesWrapInsideTheColumn) {
  std::string title;
  while (g_utf8_strlen(title.c_str(), -1) < 300) title += "Рішення уряду щодо ";
  const std::string longName(200, 'N');
  auto& r = open(
      {.title = title,
       .sources = {{longName, "https://a.example"}, {longName, ""}, {"Short", "https://b.example"}},
       .original = true},
      true, 420);
  const int room = r.scroller().get_allocated_width();
  for (auto* pill : r.sourcePills()) EXPECT_LE(pill->get_allocated_width(), kSourcePillMaxWidth);
  int x = 0, y = 0;
  auto& content = r.content();
  for (auto* pill : r.sourcePills()) {
    // Coordinates are taken relative to content, so the pill's right edge, x plus its width, must
    // stay within the scroller's width.
    ASSERT_TRUE(pill->translate_coordinates(content, 0, 0, x, y));
    EXPECT_LE(x + pill->get_allocated_width(), room) << "a pill runs past the column";
  }
  // The headline wraps onto many lines and its whole text is laid out (no ellipsis, no clip).
  Gtk::Label* titleLabel = nullptr;
  // Walks the widget tree depth first, looking for the label whose text equals the title. A later
  // match overwrites an earlier one.
  std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& w) {
    if (auto* l = dynamic_cast<Gtk::Label*>(&w); l && l->get_text() == r.titleText())
      titleLabel = l;
    if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
      for (auto* child : c->get_children()) find(*child);
    }
  };
  find(content);
  ASSERT_NE(titleLabel, nullptr);
  EXPECT_LE(titleLabel->get_allocated_width(), room);
  auto layout = titleLabel->get_layout();
  // More than four lines and no ellipsis means the whole title was wrapped rather than cut.
  EXPECT_GT(layout->get_line_count(), 4);
  EXPECT_FALSE(layout->is_ellipsized());
  int lw = 0, lh = 0;
  layout->get_pixel_size(lw, lh);
  // The laid-out text fits inside the label's allocated height, so no line is clipped.
  EXPECT_LE(lh, titleLabel->get_allocated_height());
}

TEST_F(ReaderTest, LinksThatMayNotLeaveTheAppNeverReachTheOpener) {
  struct Case {
    const char* name;
    std::string url;
    std::vector<std::string> opened;
    std::vector<std::string> messages;
  };
  // A valid scheme and host followed by 10 KiB of path. Only its length sets it apart from an
  // accepted link.
  const std::string huge = "https://example.com/" + std::string(10 * 1024, 'a');
  // Only a blank link gets a message; every other rejected link is dropped silently. The last case
  // shows outer spaces and the newline are trimmed before the opener sees the link, and that a
  // failed opening (succeeds is false) produces the failure message.
  const std::vector<Case> cases = {
      {"blank", "   ", {}, {"No source link available."}},
      {"javascript", "javascript:alert(1)", {}, {}},
      {"file", "file:///etc/passwd", {}, {}},
      {"spaces inside", "https://example.com/a b", {}, {}},
      {"not a URI", "not a link", {}, {}},
      {"no host", "https:///path", {}, {}},
      {"ten kilobytes", huge, {}, {}},
      {"trimmed web link, opener fails",
       "  https://example.com/story \n",
       {"https://example.com/story"},
       {"Could not open the link."}},
  };
  open({});
  // One page serves every case. opened and messages are cleared so each case sees only its own
  // results.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    launcher->opened.clear();
    messages.clear();
    // Calls openLink directly, without going through the link row.
    page->openLink(c.url);
    loop->runUntilIdle();
    EXPECT_EQ(launcher->opened, c.opened);
    EXPECT_EQ(messages, c.messages);
  }
  // An opener that succeeds shows nothing.
  launcher->succeeds = true;
  messages.clear();
  page->openLink("http://example.com/");
  loop->runUntilIdle();
  EXPECT_TRUE(messages.empty());
}

TEST_F(ReaderTest, AFailureAfterTheReaderHasGoneShowsNoMessage) {
  // The launch will wait on pending. The page is destroyed during the wait, and the later failure
  // must not reach showMessage.
  launcher->hold = true;
  open({.sourceUrl = std::string("https://example.com/slow")});
  page->linkRow().clicked();
  loop->runUntilIdle();
  ASSERT_EQ(launcher->opened.size(), 1u);
  window.reset();
  page.reset();
  // Resumes the held coroutine; runUntilIdle runs whatever continuation the page left behind.
  launcher->pending.complete(false);
  loop->runUntilIdle();
  EXPECT_TRUE(messages.empty());
}

TEST_F(ReaderTest, AnItemWithoutPictureTextOrSourceShowsItsFallbacks) {
  auto& r = open({.title = "",
                  .description = "",
                  .fullArticle = std::nullopt,
                  .sourceName = " ",
                  .sourceUrl = std::nullopt,
                  .category = ""});
  ASSERT_NE(r.banner(), nullptr);
  // The spec has no image URL, so the banner stays in its fallback phase at its fixed height.
  EXPECT_EQ(r.banner()->phase(), CinematicBanner::Phase::fallback);
  EXPECT_EQ(r.banner()->get_allocated_height(), CinematicBanner::kHeight);
  // The placeholder title gets the same no-break space before its last word.
  EXPECT_EQ(r.titleText(), "Untitled\u00A0story");
  EXPECT_EQ(r.sourceLabelText(), "Vantrel");
  EXPECT_FALSE(r.linkRowShown());
  EXPECT_FALSE(r.sourcesShown());

  // Without a full text the description is the body.
  auto& d = open({.description = "Only the summary.", .fullArticle = std::nullopt});
  EXPECT_EQ(d.bodyText(), "Only the summary.");
}

TEST_F(ReaderTest, PageModeBottomSpaceFollowsThePlaybackStatus) {
  // Stopped and completed give 120. Preparing, playing and paused give 200.
  const std::vector<std::pair<PlaybackStatus, int>> cases = {
      {PlaybackStatus::stopped, 120},   {PlaybackStatus::preparing, 200},
      {PlaybackStatus::playing, 200},   {PlaybackStatus::paused, 200},
      {PlaybackStatus::completed, 120},
  };
  auto& r = open({}, /*desktop=*/false);
  ASSERT_NE(r.headerImage(), nullptr);
  EXPECT_EQ(r.banner(), nullptr);
  // The header image is named image_ followed by the item id.
  EXPECT_EQ(r.headerImage()->get_name(), "image_a1");
  for (const auto& [status, space] : cases) {
    SCOPED_TRACE(toString(status));
    playback.status = status;
    playbackChanged.add(0);
    EXPECT_EQ(r.bottomSpace(), space);
  }
}

TEST_F(ReaderTest, PageModeClosesOnlyOnAQuickSwipeToTheRight) {
  struct Case {
    double vx, vy;
    bool closes;
  };
  // Only fast rightward swipes close. 601 across with 40 down closes, but exactly 600 does not.
  // Leftward swipes never close. 700 across with 1500 down does not close either.
  const std::vector<Case> cases = {
      {900, 0, true},   {601, 40, true},   {600, 0, false},    {450, 0, false},
      {-900, 0, false}, {-2000, 0, false}, {700, 1500, false},
  };
  auto& r = open({}, /*desktop=*/false);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.vx) + "," + std::to_string(c.vy));
    // Reset for each case, so a case that closes counts exactly once.
    closes = 0;
    r.onSwipe(c.vx, c.vy);
    EXPECT_EQ(closes, c.closes ? 1 : 0);
  }
  closes = 0;
  ASSERT_NE(r.backButton(), nullptr);
  EXPECT_EQ(r.backButton()->get_tooltip_text(), "Back");
  r.backButton()->clicked();
  EXPECT_EQ(closes, 1);
  // The column has nothing to close.
  auto& d = open({});
  d.onSwipe(2000, 0);
  EXPECT_EQ(closes, 1);
}

TEST_F(ReaderTest, PageModeActionsActLikeTheFeedCard) {
  auto& r = open({}, /*desktop=*/false);
  ASSERT_NE(r.digestButton(), nullptr);
  EXPECT_EQ(r.digestButton()->labelText(), "+Digest");
  EXPECT_EQ(r.listenButton()->labelText(), "Listen");
  r.digestButton()->clicked();
  r.shareButton()->clicked();
  // Digest and Share go straight to the feed ports with the item id; the page itself changes
  // nothing.
  EXPECT_EQ(toggled, (std::vector<std::string>{"a1"}));
  EXPECT_EQ(shared, (std::vector<std::string>{"a1"}));

  r.listenButton()->clicked();
  ASSERT_EQ(sent.size(), 1u);
  const auto& play = std::get<PlayArticleTts>(sent[0]);
  // The subtitle joins the source name and a fixed label with a bullet.
  EXPECT_EQ(play.subtitle, "Reuters • Vantrel");
  EXPECT_EQ(play.languageCode, "en");

  // This article paused: Listen resumes it; playing: it pauses and reads "Playing".
  playback.status = PlaybackStatus::paused;
  // title and feedItem are copied from the play event, so the page treats the paused playback as
  // this article's.
  playback.title = play.title;
  playback.feedItem = play.feedItem;
  playbackChanged.add(0);
  // Saving a1 changes the digest label from +Digest to In Digest.
  saved = {"a1"};
  savedChanged.add(0);
  EXPECT_EQ(r.digestButton()->labelText(), "In Digest");
  r.listenButton()->clicked();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<ResumePlayback>(sent[1]));
  playback.status = PlaybackStatus::playing;
  playbackChanged.add(0);
  EXPECT_EQ(r.listenButton()->labelText(), "Playing");
  r.listenButton()->clicked();
  EXPECT_TRUE(std::holds_alternative<PausePlayback>(sent.at(2)));
}

TEST_F(ReaderTest, TheKeyboardScrollsTheFocusedReader) {
  std::string body;
  // 200 sentences, enough for the content to be taller than two screens.
  for (int i = 0; i < 200; ++i)
    body += "A long paragraph of the story, line " + std::to_string(i) + ". ";
  auto& r = open({.fullArticle = body});
  // Key events need a viewable window to be delivered.
  ASSERT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(window->gobj())));
  auto adj = r.scroller().get_vadjustment();
  ASSERT_GT(adj->get_upper(), adj->get_page_size() * 2);
  // Focus goes inside the reader so that its key handling receives the presses.
  r.content().grab_focus();
  // Builds a raw key press on the window's GdkWindow, with the default seat's keyboard as the
  // device, and dispatches it through the window. gdk_event_free releases the reference taken on
  // the window.
  auto press = [&](guint key) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = static_cast<GdkWindow*>(g_object_ref(window->get_window()->gobj()));
    event->key.keyval = key;
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(window->gobj()), event);
    gdk_event_free(event);
  };
  press(GDK_KEY_Page_Down);
  EXPECT_GT(adj->get_value(), 0.0);
  press(GDK_KEY_End);
  // End scrolls to the largest value, upper minus page_size.
  EXPECT_DOUBLE_EQ(adj->get_value(), adj->get_upper() - adj->get_page_size());
  press(GDK_KEY_Home);
  EXPECT_DOUBLE_EQ(adj->get_value(), 0.0);
}

// A white picture comes out as the shade (40 % → 20 % → 60 % black) under 8 % more of film; a
// sharp black-and-white edge comes out softened.
TEST(CinematicBannerCompose, ShadeFilmAndBlurAreApplied) {
  const int w = 100, h = 200;
  // A uniform white 100×200 picture with 4 bytes a pixel and a stride of w*4.
  CinematicBanner::Pixels white{w, h, w * 4, std::vector<std::uint8_t>(w * 4 * h, 0xFF)};
  const auto out = CinematicBanner::compose(white, w, h);
  // Reads the third byte of pixel (x, y).
  auto red = [&](const CinematicBanner::Pixels& p, int x, int y) {
    return static_cast<int>(p.data[y * p.stride + x * 4 + 2]);
  };
  // t is the row centre as a fraction of the height. The shade falls from 0.4 at the top to 0.2 at
  // the middle, then rises to 0.6 at the bottom. For y=150: t=0.7525, shade=0.402, expected
  // 255·0.598·0.92 ≈ 140.
  auto expected = [&](int y) {
    const double t = (y + 0.5) / h;
    const double shade = t < 0.5 ? 0.4 - 0.4 * t : 0.2 + 0.8 * (t - 0.5);
    return 255 * (1 - shade) * (1 - 0.08);
  };
  for (int y : {12, 60, 100, 150, 188}) {
    SCOPED_TRACE(y);
    // A tolerance of 4 allows for rounding in the composed bytes.
    EXPECT_NEAR(red(out, 50, y), expected(y), 4);
  }

  // The left half is opaque black and the right half opaque white, with a stride of 400 bytes for
  // 100 pixels.
  CinematicBanner::Pixels edge{100, 60, 400, std::vector<std::uint8_t>(400 * 60, 0)};
  for (int y = 0; y < 60; ++y) {
    for (int x = 50; x < 100; ++x) {
      for (int c = 0; c < 4; ++c) edge.data[y * 400 + x * 4 + c] = 0xFF;
    }
    for (int x = 0; x < 50; ++x) edge.data[y * 400 + x * 4 + 3] = 0xFF;  // opaque black
  }
  const auto soft = CinematicBanner::compose(edge, 100, 60);
  EXPECT_GT(red(soft, 49, 30), 5) << "the dark side next to the edge picks up light";
  EXPECT_LT(red(soft, 50, 30), red(soft, 90, 30)) << "the light side next to the edge is dimmed";
}

// An opaque picture covers the box, so leaving out the hidden backdrop changes no pixel; a picture
// with see-through pixels keeps it. pixelsOf() tells the two apart.
TEST(CinematicBannerCompose, OpaquePicturesSkipOnlyTheHiddenBackdrop) {
  // Pixbuf needs the gtkmm wrappers set up, even without a fixture.
  Gtk::Main::init_gtkmm_internals();
  const int w = 160, h = 90;
  // An RGBA gradient in which every alpha byte is 255.
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, w, h);
  for (int y = 0; y < h; ++y) {
    guint8* row = pixbuf->get_pixels() + y * pixbuf->get_rowstride();
    for (int x = 0; x < w; ++x) {
      row[x * 4 + 0] = static_cast<guint8>(x * 255 / w);
      row[x * 4 + 1] = static_cast<guint8>(y * 255 / h);
      row[x * 4 + 2] = static_cast<guint8>((x * y) & 0xFF);
      row[x * 4 + 3] = 255;
    }
  }
  auto opaque = CinematicBanner::pixelsOf(pixbuf);
  ASSERT_TRUE(opaque.opaque);
  // The same pixels with opaque forced off, so compose also draws the backdrop. The results must
  // be equal byte for byte.
  auto withBackdrop = opaque;
  withBackdrop.opaque = false;
  // The box sizes differ in aspect from the 160×90 picture: wider, larger, and taller.
  for (auto [bw, bh] : {std::pair{120, 60}, std::pair{200, 80}, std::pair{90, 120}}) {
    SCOPED_TRACE(std::to_string(bw) + "x" + std::to_string(bh));
    EXPECT_EQ(CinematicBanner::compose(opaque, bw, bh).data,
              CinematicBanner::compose(withBackdrop, bw, bh).data);
  }

  // The first pixel's alpha goes to zero, which is enough to clear the opaque flag.
  pixbuf->get_pixels()[3] = 0;  // one see-through pixel
  EXPECT_FALSE(CinematicBanner::pixelsOf(pixbuf).opaque);
  // A picture without an alpha channel counts as opaque.
  auto rgb = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, w, h);
  rgb->fill(0x336699ff);
  EXPECT_TRUE(CinematicBanner::pixelsOf(rgb).opaque);
}

// The banners' recent compositions are found by picture and size only, and the least recently used
// goes first once kKept are held.
TEST(CinematicBannerRecent, KeepsTheLastCompositionsPerPictureAndSize) {
  Gtk::Main::init_gtkmm_internals();
  // A single shared instance that outlives tests, so it is cleared before and after this one.
  auto& recent = CinematicBanner::Recent::instance();
  recent.clear();
  auto picture = [] { return Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 8, 8); };
  auto surface = [](int w, int h) {
    return Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  };
  // Two distinct pixbufs of the same size. A miss on second shows that lookup goes by the picture
  // object.
  const auto first = picture(), second = picture();
  const auto wide = surface(630, 300);
  recent.keep(first, wide);
  EXPECT_EQ(recent.find(first, 630, 300), wide);
  EXPECT_FALSE(recent.find(first, 400, 300)) << "another size";
  EXPECT_FALSE(recent.find(second, 630, 300)) << "another picture";
  // Filling up: the first one, looked at again, stays; the one least recently used goes.
  const auto narrow = surface(400, 300);
  recent.keep(second, narrow);
  // Fills the cache to kKept entries: first, second and kKept−2 new pictures.
  for (size_t i = 2; i < CinematicBanner::Recent::kKept; ++i) recent.keep(picture(), wide);
  // Looking up first makes it recently used, which leaves second as the least recently used entry.
  EXPECT_EQ(recent.find(first, 630, 300), wide);
  // One more entry evicts second and leaves the size at kKept.
  recent.keep(picture(), wide);
  EXPECT_EQ(recent.size(), CinematicBanner::Recent::kKept);
  EXPECT_FALSE(recent.find(second, 400, 300));
  EXPECT_EQ(recent.find(first, 630, 300), wide);
  recent.clear();
}

}  // namespace
}  // namespace vantrel
