/*
 * Tests the segments page over a scripted FakeAppRepository. The fixture builds the page from a
 * ports struct of lambdas that read and record its own fields, then shows it in a window. Each
 * test scripts the repository's answers, pumps the main loop until the page body reaches a named
 * state, and checks sections, cards and buttons. Controller changes are simulated by editing a
 * field (language, playback, saved, signedIn) and firing languageChanged or changed, which the
 * page hears through its listen ports. Sent playback events, toggled ids and login opens pile up
 * in fields for the assertions.
 */
#include "app/features/segments/presentation/pages/segments_page.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/fake_app_repository.h"
#include "app/core/l10n/date_format.h"
#include "digest_shots.h"
#include "tests/support/loop_pump.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using vantrel::testing::FakeAppRepository;

using vantrel_test::pumpUntil;

// Summary and body are derived from the id so cards can be matched by text: id "bi" gives "Summary
// of bi" and "Body of bi". The publish date is the current engine time, which the page's date
// subtitle is also checked against.
DailySegment seg(std::string id, std::string category, std::string subcategory,
                 std::string title = "Title") {
  DailySegment s;
  s.id = std::move(id);
  s.category = std::move(category);
  s.subcategory = std::move(subcategory);
  s.title = std::move(title);
  s.summaryShort = "Summary of " + s.id;
  s.contentBody = "Body of " + s.id;
  s.publishDate = engine::now();
  return s;
}

// The page with its own controller over a scripted repository; the language, playback, saved and
// sign-in controllers are plain values here.
class SegmentsPageTest : public vantrel_test::UiTest {
 protected:
  // gtkmm's internals are initialised after the base fixture and before any widget is built.
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
  }
  // The window goes first. It holds the page as its child, so destroying it detaches the page
  // before the unique_ptr deletes it.
  void TearDown() override {
    window.reset();
    page.reset();
    UiTest::TearDown();
  }

  // Every listen port adapts an int stream to a no-argument callback. listenPlayback and
  // listenSaved share the one changed stream, so a single changed.add(1) makes the page re-read
  // both playback and saved state. texts resolves the current language field on each call, so
  // setting language and firing languageChanged is enough to relabel.
  void makePage(int width = 420) {
    SegmentsPagePorts ports{
        .texts = [this]() -> const AppLocalizations& { return lookupAppLocalizations(language); },
        .listenLanguage =
            [this](auto fn) { return languageChanged.listen([fn](const int&) { fn(); }); },
        .playback = [this] { return playback; },
        .listenPlayback = [this](auto fn) { return changed.listen([fn](const int&) { fn(); }); },
        .sendPlayback = [this](PlaybackEvent e) { sent.push_back(std::move(e)); },
        .isSaved = [this](const std::string& id) { return saved.count(id) > 0; },
        .listenSaved = [this](auto fn) { return changed.listen([fn](const int&) { fn(); }); },
        .toggleSavedSegment = [this](const DailySegment& s) { toggled.push_back(s.id); },
        .signedIn = [this] { return signedIn; },
        .openLogin = [this] { ++loginOpened; },
        .repository = &repo,
    };
    page = std::make_unique<SegmentsPage>(std::move(ports));
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(width, 860);
    window->add(*page);
    window->show_all();
  }

  // Returns false after 60 s rather than hanging, so ASSERT_TRUE fails cleanly when the body never
  // reaches that state.
  bool showing(const std::string& name) {
    return pumpUntil([&] { return page->bodyName() == name; }, 60s);
  }
  std::vector<std::string> sectionTitles() {
    std::vector<std::string> out;
    for (auto* c : page->carousels()) out.push_back(c->titleText());
    return out;
  }

  FakeAppRepository repo;
  std::unique_ptr<SegmentsPage> page;
  std::unique_ptr<Gtk::Window> window;
  std::string language = "en";
  // languageChanged feeds only the language port; changed feeds both the playback and the saved
  // ports.
  engine::Stream<int> languageChanged, changed;
  PlaybackState playback;
  std::set<std::string> saved;
  bool signedIn = true;
  int loginOpened = 0;
  std::vector<PlaybackEvent> sent;
  std::vector<std::string> toggled;
};

TEST_F(SegmentsPageTest, LoadsInTheAppLanguageAndShowsTheFiveSectionsInOrder) {
  // Six segments in an order unlike the sections'. "Births " has a capital and a trailing space
  // yet still fills "Notable Figures of the Day", so category matching tolerates both.
  repo.segments.thenReturn(
      {seg("ev", "events", ""), seg("x", "weather", ""), seg("bi", "Births ", "science"),
       seg("ho", "holidays", ""), seg("hs", "horoscope", "leo"), seg("sp", "spiritual", "quote")},
      30);
  makePage();
  // Checked before any pumping: until the answer arrives the body is "loading".
  EXPECT_EQ(page->bodyName(), "loading");
  ASSERT_TRUE(showing("loaded"));
  ASSERT_EQ(repo.callsTo("getDailySegments").size(), 1u);
  EXPECT_EQ(repo.callsTo("getDailySegments")[0].languageCode, "en");
  EXPECT_EQ(page->headingText(), "Segments");
  EXPECT_EQ(page->subtitleText(), formatLocalDatePattern(engine::now(), "EEEE, MMM d", "en"));
  // The unknown category has no section.
  EXPECT_EQ(sectionTitles(),
            (std::vector<std::string>{"Daily Wisdom & Spiritual", "Daily Horoscope",
                                      "Holidays & Traditions", "Notable Figures of the Day",
                                      "World Breakthroughs & Events"}));
  // The weather segment gets no card, since its category has no section.
  EXPECT_EQ(page->card("x"), nullptr);
  ASSERT_TRUE(page->card("bi"));
  // The badge shows the subcategory capitalised, "science" becoming "Science".
  EXPECT_EQ(page->card("bi")->badgeText(), "Science");
  EXPECT_EQ(page->card("bi")->bodyText(), "Summary of bi");
}

// Given in the order pisces, ophiuchus, aries, the cards come back with aries first and the
// unknown sign last. The title becomes the sign's name, "Aries", not the segment's title "Aries
// day".
TEST_F(SegmentsPageTest, AnOnlyHoroscopeDayShowsOneSectionWithSignsAndTheStandInBadge) {
  repo.segments.thenReturn({seg("p", "horoscope", "pisces", "Pisces day"),
                            seg("o", "horoscope", "ophiuchus", "Thirteenth"),
                            seg("a", "horoscope", "aries", "Aries day")});
  makePage();
  ASSERT_TRUE(showing("loaded"));
  EXPECT_EQ(sectionTitles(), std::vector<std::string>{"Daily Horoscope"});
  const auto cards = page->carousels()[0]->cards();
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0]->segment().id, "a");
  EXPECT_EQ(cards[0]->badgeText(), "♈");
  EXPECT_EQ(cards[0]->titleText(), "Aries");
  EXPECT_TRUE(cards[0]->symbolBadge());
  EXPECT_EQ(cards[2]->segment().id, "o");
  // Ophiuchus has no zodiac symbol of its own, so it gets the generic "✦" badge.
  EXPECT_EQ(cards[2]->badgeText(), "✦");
}

// The first click sends PlayArticleTts. The test then sets a playback state whose title and feed
// item match that request, so the page treats this card as the one playing.
TEST_F(SegmentsPageTest, ListenTogglesWithThePlaybackState) {
  repo.segments.thenReturn({seg("sp", "spiritual", "quote", "Patience")});
  makePage();
  ASSERT_TRUE(showing("loaded"));
  auto& listen = page->card("sp")->buttons().listenButton();
  EXPECT_EQ(listen.labelText(), "Listen");
  listen.clicked();
  ASSERT_EQ(sent.size(), 1u);
  const auto play = std::get<PlayArticleTts>(sent[0]);
  EXPECT_EQ(play.subtitle, "Vantrel • Segments");
  EXPECT_EQ(play.text, "Body of sp");
  EXPECT_EQ(play.languageCode, "en");

  playback.status = PlaybackStatus::playing;
  playback.title = play.title;
  playback.feedItem = play.feedItem;
  changed.add(1);
  EXPECT_EQ(page->card("sp")->buttons().listenButton().labelText(), "Playing");
  page->card("sp")->buttons().listenButton().clicked();
  // While playing, the same button pauses instead of starting again.
  EXPECT_EQ(sent.back(), PlaybackEvent(PausePlayback{}));

  playback.status = PlaybackStatus::paused;
  changed.add(1);
  EXPECT_EQ(page->card("sp")->buttons().listenButton().labelText(), "Listen");
  page->card("sp")->buttons().listenButton().clicked();
  // Paused with the same item still named, a click resumes rather than sending a new
  // PlayArticleTts.
  EXPECT_EQ(sent.back(), PlaybackEvent(ResumePlayback{}));
}

// Signed out, the digest button opens sign-in and saves nothing. Signed in, it only asks for a
// toggle. Its label follows isSaved after changed fires, not the click itself.
TEST_F(SegmentsPageTest, DigestNeedsAnAccountAndFollowsTheSavedIds) {
  repo.segments.thenReturn({seg("hs", "horoscope", "leo")});
  signedIn = false;
  makePage();
  ASSERT_TRUE(showing("loaded"));
  auto& digest = page->card("hs")->buttons().digestButton();
  EXPECT_EQ(digest.labelText(), "+Digest");
  digest.clicked();
  EXPECT_EQ(loginOpened, 1);
  EXPECT_TRUE(toggled.empty()) << "signed out: nothing is saved";

  signedIn = true;
  digest.clicked();
  EXPECT_EQ(toggled, std::vector<std::string>{"hs"});
  saved.insert("hs");
  changed.add(1);
  EXPECT_EQ(page->card("hs")->buttons().digestButton().labelText(), "✓ Digest");
  // Still 1: signed in, the second click never opened the login page again.
  EXPECT_EQ(loginOpened, 1);
}

TEST_F(SegmentsPageTest, ErrorOffersTryAgainWhichReloadsWithItsSpinner) {
  // The first call fails and the second returns an empty list, so the page goes error, then retry,
  // then the empty state.
  repo.segments.thenFail("offline").thenReturn({}, 20);
  makePage();
  ASSERT_TRUE(showing("error"));
  EXPECT_EQ(page->errorText(), "Could not load daily segments.");
  EXPECT_EQ(page->tryAgainButton().get_label(), "Try Again");
  page->tryAgainButton().clicked();
  // Refreshing turns true at once on the click, before the reload answers.
  EXPECT_TRUE(page->refreshing());
  ASSERT_TRUE(showing("empty"));
  EXPECT_EQ(page->emptyText(), "No daily segments yet. Check back soon.");
  // The spinner stays its 700 ms even though the answer came at once.
  EXPECT_TRUE(page->refreshing());
  EXPECT_TRUE(pumpUntil([&] { return !page->refreshing(); }, 60s));
  // Two calls in all: the initial load and the one retry.
  EXPECT_EQ(repo.segments.callCount(), 2);
}

// The two scripted answers carry different ids, so a card with "ev-es" proves the second load was
// shown.
TEST_F(SegmentsPageTest, ALanguageChangeReloadsInTheNewLanguageAndRelabels) {
  repo.segments.thenReturn({seg("ev", "events", "")}).thenReturn({seg("ev-es", "events", "")});
  makePage();
  ASSERT_TRUE(showing("loaded"));
  language = "es";
  languageChanged.add(1);
  ASSERT_TRUE(pumpUntil([&] { return page->card("ev-es") != nullptr; }, 60s));
  const auto calls = repo.callsTo("getDailySegments");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].languageCode, "es");
  EXPECT_EQ(page->headingText(), "Segmentos");
  EXPECT_EQ(sectionTitles(), std::vector<std::string>{"Avances y eventos mundiales"});
  EXPECT_EQ(page->card("ev-es")->buttons().listenButton().labelText(), "Escuchar");
  // The same language again loads nothing more.
  languageChanged.add(1);
  // Leaves time for any reload to start before the calls are counted again.
  vantrel_test::pumpFor(50ms);
  EXPECT_EQ(repo.callsTo("getDailySegments").size(), 2u);
}

TEST_F(SegmentsPageTest, CardsLeaveRoomForTheNextOneAndTheWheelScrollsTheRow) {
  struct Case {
    int available, expected;
  };
  // Each case gives available space and expected card width: 400 gives 372 and 228 gives 200. 210
  // also gives 200, not 182. 150, below 200, gives all 150.
  for (const Case& c : {Case{400, 372}, Case{228, 200}, Case{210, 200}, Case{150, 150}}) {
    EXPECT_EQ(SegmentCarousel::cardWidthFor(c.available), c.expected) << c.available;
  }

  repo.segments.thenReturn({seg("a", "horoscope", "aries"), seg("b", "horoscope", "taurus"),
                            seg("c", "horoscope", "gemini")});
  makePage(420);
  ASSERT_TRUE(showing("loaded"));
  auto* carousel = page->carousels()[0];
  // The window must be viewable before any allocation means anything.
  ASSERT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(window->gobj())));
  // The row is the scroller less the 16 px margins at both ends.
  auto rowWidth = [&] { return carousel->scroller().get_allocated_width() - 32; };
  // Waits up to 3 s for layout to settle. The rowWidth() > 300 check rejects early, tiny
  // allocations made before the 420 px window is sized.
  ASSERT_TRUE(pumpUntil(
      [&] {
        return rowWidth() > 300 && carousel->cardWidth() == rowWidth() - SegmentCarousel::kPeek &&
               carousel->cards()[0]->get_allocated_width() == carousel->cardWidth();
      },
      3s));
  EXPECT_EQ(carousel->cards()[0]->get_allocated_height(), SegmentCarouselCard::kHeight);
  // The second card starts inside the visible row: it peeks in.
  int x = 0, y = 0;
  ASSERT_TRUE(carousel->cards()[1]->translate_coordinates(carousel->scroller(), 0, 0, x, y));
  // 16 px margin plus one card plus spacing. Being less than the scroller width means the second
  // card is partly visible.
  EXPECT_EQ(x, 16 + carousel->cardWidth() + SegmentCarousel::kSpacing);
  EXPECT_LT(x, carousel->scroller().get_allocated_width());

  auto adj = carousel->scroller().get_hadjustment();
  EXPECT_EQ(adj->get_value(), 0.0);
  // A synthetic vertical wheel event is sent to the scroller. The window is ref'd because
  // gdk_event_free releases the event's window.
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  event->scroll.window = GDK_WINDOW(g_object_ref(carousel->scroller().get_window()->gobj()));
  event->scroll.direction = GDK_SCROLL_DOWN;
  gtk_widget_event(GTK_WIDGET(carousel->scroller().gobj()), event);
  gdk_event_free(event);
  EXPECT_GT(adj->get_value(), 0.0) << "a plain wheel turn over the row moves it sideways";
}

// Builds one day per language and saves a screenshot of each. Ids combine kind, language and sign,
// so the first horoscope card in English is "h-enaries".
TEST_F(SegmentsPageTest, ScreenshotsInEnglishAndSpanish) {
  digest_shots::DarkTheme theme;
  auto day = [](const char* lang) {
    std::vector<DailySegment> out;
    for (const char* sign : {"aries", "taurus", "gemini"}) {
      auto s = seg(std::string("h-") + lang + sign, "horoscope", sign);
      s.summaryShort = std::string(lang) == "es" ? "Un buen día para empezar algo nuevo con calma."
                                                 : "A good day to start something new, calmly.";
      out.push_back(s);
    }
    auto wisdom = seg(std::string("s-") + lang, "spiritual", "quote",
                      std::string(lang) == "es" ? "La paciencia" : "On patience");
    wisdom.summaryShort = std::string(lang) == "es" ? "Lo que crece despacio dura más."
                                                    : "What grows slowly lasts longer.";
    out.push_back(wisdom);
    auto births = seg(std::string("b-") + lang, "births", "science", "Marie Curie");
    out.push_back(births);
    auto events = seg(std::string("e-") + lang, "events", "",
                      std::string(lang) == "es" ? "Llegada a la Luna" : "Moon landing");
    out.push_back(events);
    return out;
  };
  repo.segments.thenReturn(day("en")).thenReturn(day("es"));
  makePage(380);
  // The height is set again to 900, over makePage's 860, before the first shot.
  window->set_default_size(380, 900);
  ASSERT_TRUE(showing("loaded"));
  // One saved id shows a checked digest button in the English shot.
  saved.insert("h-enaries");
  changed.add(1);
  digest_shots::save(*window, "digest-segments-en");
  language = "es";
  languageChanged.add(1);
  // The Spanish card "s-es" appearing shows the second answer has been rendered.
  ASSERT_TRUE(pumpUntil([&] { return page->card("s-es") != nullptr; }, 60s));
  EXPECT_EQ(page->headingText(), "Segmentos");
  digest_shots::save(*window, "digest-segments-es");
}

}  // namespace
}  // namespace vantrel
