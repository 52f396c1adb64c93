/*
 * Shows the originals list as a crossfading stack of three children: placeholders while the bloc
 * is initial or loading, the scrolled card list once loaded, and an error message with a retry
 * button. Every state the bloc emits goes through onState, and a loaded list is reconciled against
 * the shown cards by item id, so cards that stay are updated in place rather than rebuilt. A
 * refresh starts from the header button or the retry button, shows a spinner, and ends on the next
 * loaded or error state or after kRefreshLimit, whichever comes first. Language, playback, saved
 * and selection changes restyle the existing cards.
 */
#include "app/features/feed/presentation/pages/originals_page.h"

#include <set>

namespace vantrel {

namespace {

std::string str(std::string_view view) {
  return std::string(view);
}

// A refresh ends on either outcome; initial and loading states keep the spinner turning.
bool finishesRefresh(const OriginalsState& state) {
  return std::holds_alternative<OriginalsLoaded>(state) ||
         std::holds_alternative<OriginalsError>(state);
}

}  // namespace

OriginalsPage::OriginalsPage(OriginalsBloc& originals, FeedPagePorts ports)
    : originals_(originals), ports_(std::move(ports)) {
  get_style_context()->add_class("vt-originals-page");
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(150);

  add(placeholders_, "loading");

  // The list: a slim row with the refresh control, the cards, or the empty view in their place.
  auto* icon = Gtk::manage(new Gtk::Image());
  icon->set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  refreshIcon_.add(*icon, "icon");
  refreshIcon_.add(refreshSpinner_, "spinner");
  refreshButton_.add(refreshIcon_);
  refreshButton_.set_relief(Gtk::RELIEF_NONE);
  refreshButton_.get_style_context()->add_class("vt-dock-button");
  refreshButton_.signal_clicked().connect([this] { refresh(); });
  header_.set_margin_end(12);
  header_.set_margin_bottom(4);
  header_.pack_end(refreshButton_, false, false);
  list_.pack_start(header_, false, false);
  list_.pack_start(cardsBox_, false, false);

  emptyIcon_.set_from_icon_name("starred-symbolic", Gtk::ICON_SIZE_DIALOG);
  emptyIcon_.set_pixel_size(64);
  emptyIcon_.set_opacity(0.3);
  emptyTitle_.get_style_context()->add_class("vt-body-large");
  emptySubtitle_.get_style_context()->add_class("vt-body-medium");
  for (auto* label : {&emptyTitle_, &emptySubtitle_}) {
    label->set_line_wrap(true);
    label->set_justify(Gtk::JUSTIFY_CENTER);
  }
  empty_.set_margin_top(64);
  empty_.set_margin_start(24);
  empty_.set_margin_end(24);
  empty_.pack_start(emptyIcon_, false, false);
  empty_.pack_start(emptyTitle_, false, false);
  empty_.pack_start(emptySubtitle_, false, false);
  // Keeps show_all_children from revealing the empty view; its own children are shown separately,
  // so later set_visible on the box alone decides whether it appears.
  empty_.set_no_show_all(true);
  list_.pack_start(empty_, false, false);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(list_);
  add(scroller_, "list");

  error_.set_line_wrap(true);
  error_.set_justify(Gtk::JUSTIFY_CENTER);
  error_.get_style_context()->add_class("vt-body-large");
  tryAgain_.get_style_context()->add_class("vt-accent-button");
  tryAgain_.set_halign(Gtk::ALIGN_CENTER);
  tryAgain_.signal_clicked().connect([this] { refresh(); });
  errorBox_.set_valign(Gtk::ALIGN_CENTER);
  errorBox_.set_margin_start(24);
  errorBox_.set_margin_end(24);
  errorBox_.pack_start(error_, false, false);
  errorBox_.pack_start(tryAgain_, false, false);
  add(errorBox_, "error");

  show_all_children();
  empty_.show_all_children();
  relabel();

  stateSub_ = originals_.listen([this](const OriginalsState& s) { onState(s); });
  if (ports_.listenLanguage) {
    languageSub_ = ports_.listenLanguage([this] {
      relabel();
      // Cards are restyled before the reload so their texts switch language at once, before the
      // reloaded list arrives.
      restyleCards();
      originals_.add(LoadOriginals{feedLanguage(ports_)});
    });
  }
  if (ports_.listenPlayback) playbackSub_ = ports_.listenPlayback([this] { restyleCards(); });
  if (ports_.listenSaved) savedSub_ = ports_.listenSaved([this] { restyleCards(); });
  if (ports_.selection) {
    selectionSub_ = ports_.selection->listen([this](const FeedItemPtr&) { restyleCards(); });
  }
  onState(originals_.state());

  // Once the first frame is out: a list on screen is refreshed in place, else loaded.
  firstFrame_ = Glib::signal_idle().connect([this] {
    if (originals_.hasVisibleOriginals()) {
      refresh();
    } else {
      originals_.add(LoadOriginals{feedLanguage(ports_)});
    }
    return false;
  });
}

// Cancels the pending first-frame idle so it cannot call into a destroyed page.
OriginalsPage::~OriginalsPage() {
  firstFrame_.disconnect();
}

void OriginalsPage::relabel() {
  const auto& t = ports_.texts();
  emptyTitle_.set_text(str(t.originalsEmptyTitle()));
  emptySubtitle_.set_text(str(t.originalsEmptySubtitle()));
  tryAgain_.set_label(str(t.originalsTryAgain()));
  refreshButton_.set_tooltip_text(str(t.controlRefresh()));
  if (auto a = refreshButton_.get_accessible()) a->set_name(str(t.controlRefresh()));
  // The error message is read again from the bloc's current state, so the error view shows the
  // state's text after a relabel.
  if (std::holds_alternative<OriginalsError>(originals_.state())) {
    error_.set_text(std::get<OriginalsError>(originals_.state()).message);
  }
}

void OriginalsPage::refresh() {
  // A second request while one runs is ignored; the spinner and the disabled retry button show
  // that one is under way.
  if (refreshing_) return;
  refreshing_ = true;
  refreshIcon_.set_visible_child(refreshSpinner_);
  refreshSpinner_.start();
  tryAgain_.set_sensitive(false);
  // A dedicated subscription ends the refresh on the first loaded or error state; it is set up
  // before the event is added, so a state emitted while adding is not missed.
  refreshSub_ = originals_.listen([this](const OriginalsState& s) {
    if (finishesRefresh(s)) finishRefresh();
  });
  // Fallback so the spinner stops after kRefreshLimit even when no finishing state arrives.
  refreshLimit_ = engine::Loop::current().schedule(kRefreshLimit, [this] { finishRefresh(); });
  originals_.add(RefreshOriginals{feedLanguage(ports_)});
}

void OriginalsPage::finishRefresh() {
  // Both the subscription and the timer lead here; whichever comes second returns at once.
  if (!refreshing_) return;
  refreshing_ = false;
  // Dropping the subscription keeps later states from calling back into this path.
  refreshSub_ = {};
  refreshLimit_.cancel();
  refreshSpinner_.stop();
  refreshIcon_.set_visible_child("icon");
  tryAgain_.set_sensitive(true);
}

void OriginalsPage::onState(const OriginalsState& state) {
  if (std::holds_alternative<OriginalsInitial>(state) ||
      std::holds_alternative<OriginalsLoading>(state)) {
    // Initial and loading share the placeholders, so the first load shows no blank page.
    set_visible_child(placeholders_);
  } else if (const auto* error = std::get_if<OriginalsError>(&state)) {
    error_.set_text(error->message);
    set_visible_child(errorBox_);
  } else if (const auto* loaded = std::get_if<OriginalsLoaded>(&state)) {
    showItems(loaded->items);
    set_visible_child(scroller_);
  }
}

void OriginalsPage::showItems(const std::vector<FeedItemPtr>& items) {
  items_ = items;
  const auto& texts = ports_.texts();
  // Example: cards for x and y shown, items y then z: x is removed here, y is updated and placed
  // first, z is created and placed second.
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
  int position = 0;
  for (const auto& item : items_) {
    auto found = cards_.find(item->id);
    if (found == cards_.end()) {
      auto card = std::make_unique<FeedCard>(item, texts, feedCardLook(ports_, item),
                                             feedCardActions(ports_), true);
      cardsBox_.pack_start(*card, false, false);
      card->show();
      found = cards_.emplace(item->id, std::move(card)).first;
    } else {
      found->second->update(item, texts, feedCardLook(ports_, item));
    }
    // Moves each card to its item's index, so the box follows the list's order even for cards kept
    // from the previous list.
    cardsBox_.reorder_child(*found->second, position++);
  }
  empty_.set_visible(items_.empty());
}

void OriginalsPage::restyleCards() {
  const auto& texts = ports_.texts();
  for (const auto& item : items_) {
    auto it = cards_.find(item->id);
    if (it != cards_.end()) it->second->update(item, texts, feedCardLook(ports_, item));
  }
}

std::vector<std::string> OriginalsPage::cardIds() const {
  std::vector<std::string> ids;
  // Reads the box's children, so ids come in on-screen order, not the map's sorted key order.
  for (auto* child : const_cast<Gtk::Box&>(cardsBox_).get_children()) {
    if (auto* card = dynamic_cast<FeedCard*>(child)) ids.push_back(card->item()->id);
  }
  return ids;
}

FeedCard* OriginalsPage::card(const std::string& id) {
  auto it = cards_.find(id);
  // Null when no card exists for the id.
  return it == cards_.end() ? nullptr : it->second.get();
}

}  // namespace vantrel
