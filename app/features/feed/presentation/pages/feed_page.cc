#include "app/features/feed/presentation/pages/feed_page.h"

#include <glib.h>
#include <unistd.h>

#include <time.h>

#include <cstdio>

#include "app/core/utils/article_listen_progress.h"
#include "app/data/models/app_regions.h"
#include "engine/log.h"
#include "engine/task.h"

namespace vantrel {

namespace {

// Benchmarks: VANTREL_EXIT_AFTER_FEED_PAINTED=1 ends the process as soon as the first frame that
// shows feed cards has been painted, so that a whole start, from exec to the feed on screen, can
// be timed. It ends at once, without the orderly shutdown: taking the whole desktop down would
// otherwise count as part of the start.
[[noreturn]] void endAfterFeedPainted() {
  engine::log("[Feed] First cards painted");
  // What the start cost the UI thread and the whole process, which a busy machine changes far
  // less than the wall time.
  timespec ui{}, process{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ui);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
  auto ms = [](const timespec& t) { return t.tv_sec * 1000.0 + t.tv_nsec / 1e6; };
  std::printf("[Bench] ui_thread_cpu_ms=%.1f process_cpu_ms=%.1f\n", ms(ui), ms(process));
  fflush(stdout);
  _exit(0);
}

void exitAfterFeedPainted(Gtk::Widget& firstCard) {
  static bool watching = false;
  if (watching || g_strcmp0(g_getenv("VANTREL_EXIT_AFTER_FEED_PAINTED"), "1") != 0) return;
  watching = true;
  firstCard.signal_draw().connect(
      [&firstCard](const Cairo::RefPtr<Cairo::Context>&) {
        static bool drawn = false;
        if (drawn) return false;
        drawn = true;
        if (auto clock = firstCard.get_frame_clock()) {
          g_signal_connect(clock->gobj(), "after-paint",
                           G_CALLBACK(+[](GdkFrameClock*, gpointer) { endAfterFeedPainted(); }),
                           nullptr);
        } else {
          Glib::signal_idle().connect_once([] { endAfterFeedPainted(); }, Glib::PRIORITY_HIGH);
        }
        return false;
      },
      true);
}

std::vector<std::string> regionList(const std::optional<std::string>& region) {
  auto normalized = AppRegions::normalize(region);
  if (!normalized) return {};
  return {*normalized};
}

}  // namespace

FeedPage::FeedPage(FeedBloc& feed, FeedPagePorts ports)
    : feed_(feed),
      ports_(std::move(ports)),
      loader_(std::string(ports_.texts().feedCurating())),
      chips_([this](std::optional<std::string> category) {
        feed_.add(FilterFeedByCategory{std::move(category)});
      }) {
  get_style_context()->add_class("vt-feed-page");
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(150);

  add(blank_, "initial");
  add(loader_, "loading");
  error_.set_line_wrap(true);
  error_.set_justify(Gtk::JUSTIFY_CENTER);
  error_.get_style_context()->add_class("vt-body-large");
  errorBox_.set_valign(Gtk::ALIGN_CENTER);
  errorBox_.set_margin_start(24);
  errorBox_.set_margin_end(24);
  errorBox_.set_spacing(16);
  errorBox_.pack_start(error_, false, false);
  errorRetry_.get_style_context()->add_class("vt-accent-button");
  errorRetry_.set_halign(Gtk::ALIGN_CENTER);
  errorRetry_.signal_clicked().connect([this] { refresh(); });
  errorBox_.pack_start(errorRetry_, false, false);
  add(errorBox_, "error");

  // The refresh control sits at the end of the chip row.
  auto* icon = Gtk::manage(new Gtk::Image());
  icon->set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  refreshIcon_.add(*icon, "icon");
  refreshIcon_.add(refreshSpinner_, "spinner");
  refreshButton_.add(refreshIcon_);
  refreshButton_.set_relief(Gtk::RELIEF_NONE);
  refreshButton_.get_style_context()->add_class("vt-dock-button");
  refreshButton_.signal_clicked().connect([this] { refresh(); });
  chips_.trailing().pack_start(refreshButton_, false, false);

  emptyIcon_.set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_DIALOG);
  emptyIcon_.set_pixel_size(64);
  emptyIcon_.set_opacity(0.5);
  emptyText_.set_line_wrap(true);
  emptyText_.set_justify(Gtk::JUSTIFY_CENTER);
  emptyText_.get_style_context()->add_class("vt-body-medium");
  tryAgain_.get_style_context()->add_class("vt-accent-button");
  tryAgain_.set_halign(Gtk::ALIGN_CENTER);
  tryAgain_.signal_clicked().connect([this] { refresh(); });
  empty_.set_margin_top(48);
  empty_.set_margin_start(24);
  empty_.set_margin_end(24);
  empty_.pack_start(emptyIcon_, false, false);
  empty_.pack_start(emptyText_, false, false);
  empty_.pack_start(tryAgain_, false, false);
  empty_.set_no_show_all(true);

  // The list and its cards column draw nothing of their own, so a change of their height need not
  // redraw what they show: otherwise every batch of cards appended below the fold would redraw
  // the cards in view. What moves or changes inside them redraws itself.
  list_.set_redraw_on_allocate(false);
  cardsBox_.set_redraw_on_allocate(false);
  list_.pack_start(chips_, false, false);
  list_.pack_start(cardsBox_, false, false);
  list_.pack_start(empty_, false, false);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(list_);
  add(scroller_, "loaded");
  show_all_children();
  empty_.show_all_children();

  scrollConn_ =
      scroller_.get_vadjustment()->signal_value_changed().connect([this] { loadVisibleImages(); });
  allocConn_ =
      scroller_.signal_size_allocate().connect([this](Gtk::Allocation&) { loadVisibleImages(); });

  engine::spawn(ArticleListenProgress::ensureLoaded());
  if (ports_.profileFilters) lastFilters_ = ports_.profileFilters();

  feedSub_ = feed_.listen([this](const FeedState& state) { onFeedState(state); });
  if (ports_.listenLanguage) {
    languageSub_ = ports_.listenLanguage([this] {
      relabel();
      feed_.add(LoadFeed{language(), std::nullopt, std::nullopt});
    });
  }
  if (ports_.listenProfile) {
    profileSub_ = ports_.listenProfile([this] {
      const FeedProfileFilters next = ports_.profileFilters();
      if (next == lastFilters_) return;
      lastFilters_ = next;
      feed_.add(RefreshFeed{language(), next.categories, regionList(next.region)});
    });
  }
  if (ports_.listenPlayback) playbackSub_ = ports_.listenPlayback([this] { restyleCards(); });
  if (ports_.listenSaved) savedSub_ = ports_.listenSaved([this] { restyleCards(); });
  if (ports_.selection) {
    selectionSub_ = ports_.selection->listen([this](const FeedItemPtr&) { restyleCards(); });
  }
  relabel();
  onFeedState(feed_.state());
}

FeedPage::~FeedPage() {
  laidOut_.disconnect();
  buildMore_.disconnect();
  firstFrame_.disconnect();
  scrollConn_.disconnect();
  allocConn_.disconnect();
}

std::string FeedPage::language() const {
  return feedLanguage(ports_);
}

void FeedPage::relabel() {
  const auto& t = ports_.texts();
  loader_.setText(std::string(t.feedCurating()));
  emptyText_.set_text(std::string(t.feedEmpty()));
  tryAgain_.set_label(std::string(t.feedTryAgain()));
  errorRetry_.set_label(std::string(t.feedTryAgain()));
  refreshButton_.set_tooltip_text(std::string(t.controlRefresh()) + " (F5)");
  if (auto a = refreshButton_.get_accessible()) a->set_name(std::string(t.controlRefresh()));
}

void FeedPage::refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  refreshIcon_.set_visible_child(refreshSpinner_);
  refreshSpinner_.start();
  errorRetry_.set_sensitive(false);
  refreshLimit_ = engine::Loop::current().schedule(kRefreshLimit, [this] { finishRefresh(); });
  feed_.add(RefreshFeed{language(), std::nullopt, std::nullopt});
}

void FeedPage::finishRefresh() {
  if (!refreshing_) return;
  refreshing_ = false;
  refreshLimit_.cancel();
  refreshSpinner_.stop();
  refreshIcon_.set_visible_child("icon");
  errorRetry_.set_sensitive(true);
}

void FeedPage::onFeedState(const FeedState& state) {
  if (std::holds_alternative<FeedLoaded>(state) || std::holds_alternative<FeedError>(state)) {
    finishRefresh();
  }
  if (std::holds_alternative<FeedInitial>(state)) {
    set_visible_child(blank_);
  } else if (std::holds_alternative<FeedLoading>(state)) {
    set_visible_child(loader_);
  } else if (const auto* error = std::get_if<FeedError>(&state)) {
    error_.set_text(error->message);
    set_visible_child(errorBox_);
  } else if (const auto* loaded = std::get_if<FeedLoaded>(&state)) {
    showLoaded(*loaded);
    set_visible_child(scroller_);
  }
}

void FeedPage::showLoaded(const FeedLoaded& loaded) {
  const auto& texts = ports_.texts();
  chips_.show(loaded.categories, loaded.selectedCategory, texts);
  items_ = loaded.items;
  buildMore_.disconnect();
  firstFrame_.disconnect();
  // Reconcile by id: drop the cards whose items are gone and update the ones that stay.
  std::set<std::string> ids;
  for (const auto& item : items_) ids.insert(item->id);
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (ids.count(it->first)) {
      ++it;
      continue;
    }
    cardsBox_.remove(*it->second);
    it = cards_.erase(it);
  }
  keptCards_ = !cards_.empty();
  for (const auto& item : items_) {
    auto found = cards_.find(item->id);
    if (found != cards_.end()) found->second->update(item, texts, feedCardLook(ports_, item));
  }
  // New cards: a screenful now so the first frame comes quickly, the rest a batch per idle turn
  // so frames keep being drawn meanwhile.
  built_ = 0;
  buildCards(kFirstCards);
  if (!items_.empty()) {
    if (auto first = cards_.find(items_.front()->id); first != cards_.end()) {
      exitAfterFeedPainted(*first->second);
    }
  }
  if (built_ < items_.size()) {
    auto buildRest = [this] {
      firstFrame_.disconnect();
      buildMore_ = Glib::signal_idle().connect([this] {
        buildCards(kCardBatch);
        if (built_ < items_.size()) return true;
        loadVisibleImages();
        return false;
      });
    };
    // The batches start once the first cards are on screen: an idle turn would otherwise run
    // while the frame clock waits for its next frame, delaying that frame.
    if (auto clock = get_frame_clock()) {
      firstFrame_ = clock->signal_paint().connect(buildRest);
      clock->request_phase(Gdk::FRAME_CLOCK_PHASE_PAINT);
    } else {
      buildRest();
    }
  }
  empty_.set_visible(items_.empty());
  // After GTK has laid the new rows out; one pending look serves several states.
  if (!laidOut_.connected()) {
    laidOut_ = Glib::signal_idle().connect([this] {
      loadVisibleImages();
      return false;
    });
  }
}

void FeedPage::buildCards(size_t count) {
  const auto& texts = ports_.texts();
  for (size_t made = 0; made < count && built_ < items_.size(); ++built_) {
    const auto& item = items_[built_];
    if (cards_.count(item->id)) continue;  // kept from before, or a repeated id (shown once)
    auto card = std::make_unique<FeedCard>(item, texts, feedCardLook(ports_, item),
                                           feedCardActions(ports_), true,
                                           /*deferImage=*/true);
    cardsBox_.pack_start(*card, false, false);
    card->show();
    cards_[item->id] = std::move(card);
    ++made;
  }
  // New cards are appended in the items' order; only cards kept from the previous list can sit
  // out of it.
  if (!keptCards_) return;
  // Cards in the items' order; items not built yet have no card and take no place.
  int position = 0;
  std::set<std::string> placed;
  for (const auto& item : items_) {
    auto it = cards_.find(item->id);
    if (it == cards_.end() || !placed.insert(item->id).second) continue;
    cardsBox_.reorder_child(*it->second, position++);
  }
}

void FeedPage::restyleCards() {
  const auto& texts = ports_.texts();
  for (const auto& item : items_) {
    auto it = cards_.find(item->id);
    if (it != cards_.end()) it->second->update(item, texts, feedCardLook(ports_, item));
  }
}

void FeedPage::loadVisibleImages() {
  auto adj = scroller_.get_vadjustment();
  const double top = adj->get_value() - 400, bottom = adj->get_value() + adj->get_page_size() + 400;
  for (auto& [id, card] : cards_) {
    if (!card->get_mapped()) continue;
    int x = 0, y = 0;
    if (!card->translate_coordinates(list_, 0, 0, x, y)) continue;
    const int h = card->get_allocated_height();
    if (y + h >= top && y <= bottom) card->loadImage();
  }
}

std::vector<std::string> FeedPage::cardIds() const {
  std::vector<std::string> ids;
  for (auto* child : const_cast<Gtk::Box&>(cardsBox_).get_children()) {
    if (auto* card = dynamic_cast<FeedCard*>(child)) ids.push_back(card->item()->id);
  }
  return ids;
}

FeedCard* FeedPage::card(const std::string& id) {
  auto it = cards_.find(id);
  return it == cards_.end() ? nullptr : it->second.get();
}

}  // namespace vantrel
