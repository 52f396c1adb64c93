/*
 * Tests the saved digest page through SavedPagePorts built from the fixture's plain fields: state,
 * playback, listened and signedIn are read on each call. One changed stream serves the auth,
 * saved, playback and listened hooks, and languageChanged drives the language. What the page sends
 * is collected in savedSent and playbackSent, and sentOf picks out one event type from savedSent.
 * Time is real here, so waits run through pumpFor and pumpUntil on the main loop. The page sits
 * inside a real AppOverlay, which hosts the day picker dialog and the snack bar.
 */
#include "app/features/saved/presentation/pages/saved_page.h"

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/l10n/date_format.h"
#include "app/features/saved/presentation/saved_digest.h"
#include "digest_shots.h"
#include "tests/support/loop_pump.h"
#include "tests/support/ui_test.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using std::chrono::hours;
using vantrel_test::pumpUntil;
using Ids = std::vector<std::string>;

// A savedAt of nullopt makes an item with no save time, which the day filter never shows.
FeedItemPtr article(const std::string& id, std::optional<engine::WallTime> savedAt) {
  Article a;
  a.id = id;
  a.title = "Story " + id;
  a.summary = "About " + id;
  a.sourceName = "Daily Planet";
  auto item = std::make_shared<FeedItem>(*FeedItem::fromArticle(a, "en"));
  item->savedAt = savedAt;
  return item;
}

// The category decides the segment card's icon, for example a globe for events and an emoji for
// horoscope.
FeedItemPtr segmentItem(const std::string& id, const std::string& category,
                        engine::WallTime savedAt) {
  DailySegment s;
  s.id = id;
  s.category = category;
  s.title = "Segment " + id;
  s.savedAt = savedAt;
  return FeedItem::fromSegment(s);
}

Ids idsOf(const std::vector<FeedItemPtr>& items) {
  Ids out;
  for (const auto& i : items) out.push_back(i->id);
  return out;
}

// The page over plain values standing in for the authentication, language, saved and playback
// controllers and the listened marks; the overlay is the real one, for the day picker.
class SavedPageTest : public vantrel_test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Gtk::Main::init_gtkmm_internals();
    // Taken once, so every item's save time and the page's idea of today refer to the same
    // instant.
    now = engine::now();
    overlay = std::make_unique<AppOverlay>();
  }
  void TearDown() override {
    // The window goes first, then the page, then the overlay that was the page's parent.
    window.reset();
    page.reset();
    overlay.reset();
    UiTest::TearDown();
  }

  void makePage() {
    SavedPagePorts ports{
        .texts = [this]() -> const AppLocalizations& { return lookupAppLocalizations(language); },
        .listenLanguage =
            [this](auto fn) { return languageChanged.listen([fn](const int&) { fn(); }); },
        .signedIn = [this] { return signedIn; },
        .listenAuth = [this](auto fn) { return changed.listen([fn](const int&) { fn(); }); },
        .saved = [this]() -> const SavedState& { return state; },
        .listenSaved = [this](auto fn) { return changed.listen([fn](const int&) { fn(); }); },
        .sendSaved = [this](SavedEvent e) { savedSent.push_back(std::move(e)); },
        .playback = [this] { return playback; },
        .listenPlayback = [this](auto fn) { return changed.listen([fn](const int&) { fn(); }); },
        .sendPlayback = [this](PlaybackEvent e) { playbackSent.push_back(std::move(e)); },
        .listened = [this]() -> const IdSet& { return listened; },
        .listenListened = [this](auto fn) { return changed.listen([fn](const int&) { fn(); }); },
        .loadListened = [this] { ++listenedLoads; },
        .startRadio = [this]() -> std::optional<std::string> {
          // Counts each start and returns radioMessage. When a message is set, the page shows it
          // in the overlay's snack bar.
          ++radioStarts;
          return radioMessage;
        },
        .overlay = overlay.get(),
        .share = [this](const FeedItemPtr& i) { shared.push_back(i->id); },
        .selection = &selection,
        .openReader = {},
        .openLogin = [this] { ++loginOpened; },
        .mixSelector = {},
    };
    page = std::make_unique<SavedPage>(std::move(ports));
    // The page is the overlay's content, and the window holds the overlay.
    overlay->setContent(*page);
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(420, 880);
    window->add(*overlay);
    window->show_all();
    vantrel_test::syncDisplay();
  }

  // savedIds mirrors the items. Other SavedLoaded fields, such as the filter, keep their defaults
  // until a test edits them through loaded() and fires changed again.
  void load(std::vector<FeedItemPtr> items, QueueMixMode mode = QueueMixMode::asAdded) {
    SavedLoaded loaded;
    loaded.savedItems = std::move(items);
    for (const auto& i : loaded.savedItems) loaded.savedIds.insert(i->id);
    loaded.queueMixMode = mode;
    state = loaded;
    changed.add(1);
  }
  // std::get throws bad_variant_access unless state holds SavedLoaded, so call this only after
  // load.
  SavedLoaded& loaded() { return std::get<SavedLoaded>(state); }
  // As a click does: on a page whose last change has been laid out and drawn (the dialog takes a
  // picture of it).
  void openPicker() {
    vantrel_test::pumpFor(120ms);
    page->datePill().clicked();
  }

  template <class E>
  std::vector<E> sentOf() const {
    std::vector<E> out;
    for (const auto& e : savedSent) {
      if (auto* x = std::get_if<E>(&e)) out.push_back(*x);
    }
    return out;
  }

  engine::WallTime now;
  std::unique_ptr<AppOverlay> overlay;
  std::unique_ptr<SavedPage> page;
  std::unique_ptr<Gtk::Window> window;
  std::string language = "en";
  bool signedIn = true;
  SavedState state = SavedInitial{};
  PlaybackState playback;
  IdSet listened;
  engine::Stream<int> languageChanged, changed;
  std::vector<SavedEvent> savedSent;
  std::vector<PlaybackEvent> playbackSent;
  std::optional<std::string> radioMessage;
  int radioStarts = 0, loginOpened = 0, listenedLoads = 0;
  std::vector<std::string> shared;
  DesktopArticleSelection selection;
};

TEST_F(SavedPageTest, SignedOutListenersSeeOnlyTheLoginViewEvenWithALoadedDigest) {
  signedIn = false;
  makePage();
  load({article("a", now)});
  // The login view wins even though a digest is loaded.
  EXPECT_EQ(page->pageName(), "login");
  EXPECT_EQ(page->loginView().messageText(), "Log in to see your saved articles");
  page->loginView().loginButton().clicked();
  EXPECT_EQ(loginOpened, 1);
  // Signing in and firing changed shows the main page with the loaded cards.
  signedIn = true;
  changed.add(1);
  EXPECT_EQ(page->pageName(), "main");
  EXPECT_EQ(page->cardIds(), Ids{"a"});
}

TEST_F(SavedPageTest, StartsAfterTheFirstFrameAndShowsEachState) {
  makePage();
  // Loading is sent only after the page's first frame, so the test pumps until an event arrives
  // instead of checking right after makePage.
  ASSERT_TRUE(pumpUntil([&] { return !savedSent.empty(); }, 2s));
  // The listened marks are loaded once, together with the first load.
  EXPECT_EQ(listenedLoads, 1);
  ASSERT_EQ(sentOf<LoadSavedItems>().size(), 1u);
  EXPECT_EQ(sentOf<LoadSavedItems>()[0].languageCode, "en");
  // The body stays "initial" while state is still SavedInitial.
  EXPECT_EQ(page->bodyName(), "initial");

  state = SavedLoading{};
  changed.add(1);
  EXPECT_EQ(page->bodyName(), "loading");
  state = SavedError{"Could not load saved articles."};
  changed.add(1);
  EXPECT_EQ(page->bodyName(), "error");
  EXPECT_EQ(page->errorText(), "Could not load saved articles.");
  EXPECT_EQ(page->tryAgainButton().get_label(), "Try Again");
  page->tryAgainButton().clicked();
  // Try Again sends a second LoadSavedItems.
  EXPECT_EQ(sentOf<LoadSavedItems>().size(), 2u);

  // Nothing for the day: only the prompt, no banner.
  load({});
  EXPECT_EQ(page->bodyName(), "loaded");
  EXPECT_TRUE(page->curatePromptShown());
  EXPECT_FALSE(page->bannerShown());

  // Refresh keeps its spinner 800 ms.
  page->refresh();
  EXPECT_EQ(sentOf<LoadSavedItems>().size(), 3u);
  EXPECT_TRUE(page->refreshing());
  // At 500 ms the spinner is still on; within 2 s more it turns off.
  vantrel_test::pumpFor(500ms);
  EXPECT_TRUE(page->refreshing());
  EXPECT_TRUE(pumpUntil([&] { return !page->refreshing(); }, 2s));
}

TEST_F(SavedPageTest, TheDayFilterShowsOnlyThatDaysItemsAndThePillNamesTheDay) {
  const auto yesterday = now - hours(24);
  makePage();
  load({article("old", yesterday), article("new", now), article("unsaved", std::nullopt),
        segmentItem("seg", "events", now)});
  // The default filter is today, so both items saved at now show, in load order.
  EXPECT_EQ(page->cardIds(), (Ids{"new", "seg"})) << "yesterday's and untimed items stay hidden";
  EXPECT_EQ(page->datePill().labelText(), "Today");
  EXPECT_EQ(page->headerText(), "My Curated Digest");

  // Edits go through loaded() and take effect only when changed fires.
  loaded().currentFilter = SavedFilter::dateSelection;
  loaded().selectedDate = yesterday;
  changed.add(1);
  EXPECT_EQ(page->cardIds(), Ids{"old"});
  // Any day other than today is labelled with the MMM d pattern, for example "Mar 4".
  EXPECT_EQ(page->datePill().labelText(), formatLocalDatePattern(yesterday, "MMM d", "en"));
  EXPECT_NE(page->datePill().labelText(), "Today");
}

TEST_F(SavedPageTest, PickingADaySendsTheFilterAndTodayIsTheTodayFilter) {
  makePage();
  load({article("a", now)});
  // A chosen date older than the window opens the picker on the first day it allows.
  loaded().currentFilter = SavedFilter::dateSelection;
  // Twenty days back, older than the 14-day window the dialog allows.
  loaded().selectedDate = now - hours(24 * 20);
  changed.add(1);

  openPicker();
  ASSERT_TRUE(overlay->dialogOpen());
  auto* dialog = dynamic_cast<DigestCalendarDialog*>(overlay->dialogContent());
  ASSERT_TRUE(dialog);
  // The window's first day is now minus kWindowSeconds, and the dialog opens on it.
  const CalendarDay first = CalendarDay::of(now - std::chrono::seconds(SavedBloc::kWindowSeconds));
  EXPECT_EQ(dialog->selectedDay(), first);
  EXPECT_EQ(dialog->lastDay(), CalendarDay::of(now));
  EXPECT_EQ(dialog->noteText(),
            "Saved digest stories and radio history are preserved for the last 14 days");
  // Days outside the window are moved back into it rather than refused.
  dialog->select(CalendarDay::of(now + hours(24 * 3)));
  EXPECT_EQ(dialog->selectedDay(), CalendarDay::of(now));
  dialog->okButton().clicked();
  ASSERT_TRUE(pumpUntil([&] { return !sentOf<ChangeSavedFilter>().empty(); }, 2s));
  // Choosing today sends the today filter without a date.
  const auto today = sentOf<ChangeSavedFilter>()[0];
  EXPECT_EQ(today.filter, SavedFilter::today);
  EXPECT_FALSE(today.date.has_value());

  openPicker();
  dialog = dynamic_cast<DigestCalendarDialog*>(overlay->dialogContent());
  ASSERT_TRUE(dialog);
  dialog->select(CalendarDay::of(now - hours(48)));
  dialog->okButton().clicked();
  ASSERT_TRUE(pumpUntil([&] { return sentOf<ChangeSavedFilter>().size() == 2; }, 2s));
  const auto other = sentOf<ChangeSavedFilter>()[1];
  // Any other day sends dateSelection together with that day.
  EXPECT_EQ(other.filter, SavedFilter::dateSelection);
  ASSERT_TRUE(other.date.has_value());
  EXPECT_EQ(CalendarDay::of(*other.date), CalendarDay::of(now - hours(48)));

  // Cancel sends nothing.
  openPicker();
  dynamic_cast<DigestCalendarDialog*>(overlay->dialogContent())->cancelButton().clicked();
  vantrel_test::pumpFor(50ms);
  // Still two: cancel closes the dialog and sends no filter.
  EXPECT_EQ(sentOf<ChangeSavedFilter>().size(), 2u);
  EXPECT_FALSE(overlay->dialogOpen());
}

TEST_F(SavedPageTest, PlayAllCountsTheUnlistenedAndQueuesThem) {
  makePage();
  load({article("a", now), article("b", now), article("c", now), article("d", now),
        article("e", now)});
  listened = IdSet({"b", "d"});
  changed.add(1);
  // The count is the unlistened items, 5 minus 2.
  EXPECT_EQ(page->banner().lineText(), "3 stories • back-to-back");
  // Listened cards sink below the unlistened ones, and each group keeps load order.
  EXPECT_EQ(page->cardIds(), (Ids{"a", "c", "e", "b", "d"})) << "listened ones at the bottom";
  page->banner().clicked();
  ASSERT_EQ(playbackSent.size(), 1u);
  auto play = std::get<PlaySavedQueue>(playbackSent[0]);
  // The queue holds only the unlistened items, starting at the first.
  EXPECT_EQ(idsOf(play.items), (Ids{"a", "c", "e"}));
  EXPECT_EQ(play.startIndex, 0);
  EXPECT_EQ(play.languageCode, "en");
  EXPECT_EQ(play.mixMode, QueueMixMode::asAdded);

  listened = IdSet({"a", "b", "c", "d", "e"});
  changed.add(1);
  // With everything listened, the count and the queue fall back to all five items.
  EXPECT_EQ(page->banner().lineText(), "5 stories • back-to-back");
  page->banner().clicked();
  play = std::get<PlaySavedQueue>(playbackSent.back());
  EXPECT_EQ(idsOf(play.items), (Ids{"a", "b", "c", "d", "e"}));

  // A queue that plays shows pause and is paused; a paused one resumes.
  playback.isDigestQueueActive = true;
  playback.status = PlaybackStatus::playing;
  changed.add(1);
  EXPECT_TRUE(page->banner().showsPause());
  page->banner().clicked();
  EXPECT_EQ(playbackSent.back(), PlaybackEvent(PausePlayback{}));
  playback.status = PlaybackStatus::paused;
  changed.add(1);
  EXPECT_FALSE(page->banner().showsPause());
  page->banner().clicked();
  EXPECT_EQ(playbackSent.back(), PlaybackEvent(ResumePlayback{}));
}

TEST_F(SavedPageTest, AsAddedCardsMoveByDropAndByKeyboardOtherMixesDoNot) {
  makePage();
  load({article("a", now), article("b", now), article("c", now)});
  ASSERT_TRUE(page->reorderable());
  // dropCard(id, slot) inserts before the card at that slot; c into slot 0 gives c, a, b. Each
  // move is sent twice, to the saved port and as UpdateSavedQueueOrder with the same items. Sent
  // events don't update state, so every drop starts from a, b, c.
  page->dropCard("c", 0);
  ASSERT_EQ(sentOf<ReorderDigestQueue>().size(), 1u);
  ASSERT_EQ(playbackSent.size(), 1u);
  EXPECT_EQ(idsOf(sentOf<ReorderDigestQueue>()[0].items), (Ids{"c", "a", "b"}));
  EXPECT_EQ(std::get<UpdateSavedQueueOrder>(playbackSent[0]).items,
            sentOf<ReorderDigestQueue>()[0].items);

  // At its own place (before itself or before the next card): nothing.
  page->dropCard("b", 1);
  page->dropCard("b", 2);
  EXPECT_EQ(sentOf<ReorderDigestQueue>().size(), 1u);
  // To the end.
  page->dropCard("a", 3);
  EXPECT_EQ(idsOf(sentOf<ReorderDigestQueue>().back().items), (Ids{"b", "c", "a"}));

  // Alt+Up on the focused card's button moves it up by one; Alt+Down at the bottom does nothing.
  ASSERT_TRUE(vantrel_test::waitViewable(GTK_WIDGET(window->gobj())));
  // The key goes to the window, which hands it to the focused button; it bubbles up to the card.
  auto key = [&](const std::string& id, guint keyval) {
    // Focus goes to a button inside the card; the key press bubbles from it up to the card.
    page->card(id)->listenButton().grab_focus();
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window->get_window()->gobj()));
    event->key.keyval = keyval;
    // Alt, which GDK reports as MOD1.
    event->key.state = GDK_MOD1_MASK;
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(GTK_WIDGET(window->gobj()), event);
    gdk_event_free(event);
  };
  // b moves up one place, from a, b, c to b, a, c.
  key("b", GDK_KEY_Up);
  EXPECT_EQ(idsOf(sentOf<ReorderDigestQueue>().back().items), (Ids{"b", "a", "c"}));
  const auto before = sentOf<ReorderDigestQueue>().size();
  // c is already last, so Alt+Down sends nothing.
  key("c", GDK_KEY_Down);
  EXPECT_EQ(sentOf<ReorderDigestQueue>().size(), before);

  // The random mix turns off both dropping and keyboard moves.
  loaded().queueMixMode = QueueMixMode::random;
  loaded().mixSeed = 7;
  changed.add(1);
  EXPECT_FALSE(page->reorderable());
  page->dropCard("c", 0);
  key("b", GDK_KEY_Up);
  EXPECT_EQ(sentOf<ReorderDigestQueue>().size(), before);
}

TEST_F(SavedPageTest, AFinishedArticleMovesDownDimsAndLosesItsRemoveButton) {
  makePage();
  load({article("a", now), article("b", now)});
  EXPECT_EQ(page->cardIds(), (Ids{"a", "b"}));
  EXPECT_TRUE(page->card("a")->removeShown());
  // An unlistened card is fully opaque and has a remove button.
  EXPECT_EQ(page->card("a")->targetOpacity(), 1.0);
  page->card("a")->removeButton().clicked();
  ASSERT_EQ(sentOf<ToggleSaved>().size(), 1u);
  EXPECT_EQ(sentOf<ToggleSaved>()[0].item->id, "a");

  listened = IdSet({"a"});
  changed.add(1);
  // Once listened, a moves below b, loses its remove button and targets kListenedOpacity.
  EXPECT_EQ(page->cardIds(), (Ids{"b", "a"}));
  EXPECT_FALSE(page->card("a")->removeShown());
  EXPECT_EQ(page->card("a")->targetOpacity(), SavedItemCard::kListenedOpacity);
  EXPECT_TRUE(pumpUntil([&] { return page->card("a")->get_opacity() < 0.46; }, 2s))
      << "the card fades down on screen";
}

TEST_F(SavedPageTest, CardsShowTheirKindAndReadSelectsTheArticle) {
  makePage();
  load({segmentItem("ev", "events", now), segmentItem("hs", "horoscope", now), article("a", now)});
  auto* events = page->card("ev");
  ASSERT_TRUE(events && events->segmentIcon());
  EXPECT_TRUE(events->segmentIcon()->globeShown());
  // A horoscope segment shows an emoji instead of the globe.
  EXPECT_EQ(page->card("hs")->segmentIcon()->emojiText(), "🔮");
  EXPECT_EQ(events->sourceText(), "Vantrel • today");
  // Segments have no read button and no description.
  EXPECT_FALSE(events->readShown());
  EXPECT_EQ(events->descriptionText(), "");

  auto* story = page->card("a");
  ASSERT_TRUE(story->picture());
  EXPECT_TRUE(story->readShown());
  EXPECT_EQ(story->descriptionText(), "About a");
  // rfind with position 0 tests for a prefix: the source name, then the rest of the line.
  EXPECT_EQ(story->sourceText().rfind("Daily Planet  •  ", 0), 0u);
  story->readButton().clicked();
  // Read selects the article in the shared selection rather than opening a page.
  EXPECT_EQ(selection.selectedId(), "a");
  story->shareButton().clicked();
  EXPECT_EQ(shared, Ids{"a"});
  EXPECT_EQ(story->shareButton().get_tooltip_text(), "Share");

  story->listenButton().clicked();
  ASSERT_EQ(playbackSent.size(), 1u);
  EXPECT_EQ(std::get<PlayArticleTts>(playbackSent[0]).feedItem->id, "a");
}

TEST_F(SavedPageTest, TheRadioCardStartsFeedRadioOrPausesItOnAir) {
  makePage();
  load({});
  EXPECT_EQ(page->radioCard().buttonText(), "Start Radio Stream");
  // Paused feed radio is not on air: a tap starts it anew.
  playback.isFeedRadioActive = true;
  playback.status = PlaybackStatus::paused;
  changed.add(1);
  page->radioCard().button().clicked();
  EXPECT_EQ(radioStarts, 1);
  EXPECT_TRUE(playbackSent.empty());

  playback.status = PlaybackStatus::playing;
  changed.add(1);
  // Only while playing does the button read Stop, and tapping it pauses.
  EXPECT_EQ(page->radioCard().buttonText(), "Stop");
  page->radioCard().button().clicked();
  EXPECT_EQ(radioStarts, 1);
  EXPECT_EQ(playbackSent, std::vector<PlaybackEvent>{PausePlayback{}});

  // Playback is reset to its defaults, so the tap starts the radio, and the returned message
  // appears in the snack bar.
  playback = {};
  radioMessage = "No narrated stories are available in your feed right now.";
  changed.add(1);
  page->radioCard().button().clicked();
  EXPECT_TRUE(overlay->snackBarVisible());
  EXPECT_EQ(overlay->snackBarText(), *radioMessage);

  // The live dot swings between 0.35 and 1.0, 900 ms each way.
  EXPECT_DOUBLE_EQ(InstantRadioCard::dotOpacityAt(0), 0.35);
  EXPECT_DOUBLE_EQ(InstantRadioCard::dotOpacityAt(900), 1.0);
  EXPECT_DOUBLE_EQ(InstantRadioCard::dotOpacityAt(1800), 0.35);
  EXPECT_GT(InstantRadioCard::dotOpacityAt(450), 0.35);
  EXPECT_LT(InstantRadioCard::dotOpacityAt(450), 1.0);
}

TEST_F(SavedPageTest, ALanguageChangeReloadsTheDigestAndRelabels) {
  makePage();
  load({segmentItem("ev", "events", now)});
  language = "uk";
  // A language change sends a new load in that language and relabels every text at once.
  languageChanged.add(1);
  ASSERT_FALSE(sentOf<LoadSavedItems>().empty());
  EXPECT_EQ(sentOf<LoadSavedItems>().back().languageCode, "uk");
  EXPECT_EQ(page->headerText(), "Мій персональний дайджест");
  EXPECT_EQ(page->datePill().labelText(), "Сьогодні");
  EXPECT_EQ(page->banner().lineText(), "1 історій • одна за одною");
  EXPECT_EQ(page->card("ev")->sourceText(), "Vantrel • сьогодні");
  EXPECT_EQ(page->radioCard().buttonText(), "Увімкнути радіоефір");
}

TEST_F(SavedPageTest, Screenshots) {
  digest_shots::DarkTheme theme;
  makePage();
  // Narrower than the 420 px the page opens at.
  window->resize(380, 900);
  load({});
  digest_shots::save(*window, "digest-empty");

  // One card leaves most of the column free; the list still packs from the top.
  load({article("a", now)});
  vantrel_test::pumpFor(300ms);
  // The list packs from the top: no part of it takes the room the column has to spare.
  EXPECT_LT(page->banner().get_allocated_height(), 100);
  int x = 0, y = 0, bannerY = 0;
  ASSERT_TRUE(page->banner().translate_coordinates(page->scroller(), 0, 0, x, bannerY));
  ASSERT_TRUE(page->card("a")->translate_coordinates(page->scroller(), 0, 0, x, y));
  // The gap between the banner's bottom and the first card stays under 24 px.
  EXPECT_LT(y - (bannerY + page->banner().get_allocated_height()), 24)
      << "the first card follows the banner";

  load({article("a", now), segmentItem("hs", "horoscope", now), article("b", now),
        segmentItem("ev", "events", now)});
  listened = IdSet({"b"});
  playback.isFeedRadioActive = true;
  playback.status = PlaybackStatus::playing;
  changed.add(1);
  EXPECT_EQ(page->radioCard().buttonText(), "Stop");
  EXPECT_EQ(page->cardIds().back(), "b");
  // Waits for b's fade, so the screenshot shows the card dimmed.
  ASSERT_TRUE(pumpUntil([&] { return page->card("b")->get_opacity() < 0.46; }, 2s));
  digest_shots::save(*window, "digest-items-radio-on-air");

  openPicker();
  ASSERT_TRUE(overlay->dialogOpen());
  digest_shots::save(*window, "digest-day-picker");
  // The dialog is closed before teardown frees the overlay.
  overlay->closeDialog();
}

}  // namespace
}  // namespace vantrel
