/*
 * Builds the saved page as a GTK stack that switches between a login view and the main column on
 * auth changes. Inside the main column, a body stack shows blank, shimmer placeholders, an error
 * or the card list, chosen from the saved state. All data and actions pass through SavedPagePorts:
 * listeners for language, auth, saved state, playback, listened marks and selection call relabel,
 * rebuild or restyle, and user actions become saved or playback events. rebuild reconciles a map
 * of cards keyed by item id against the shown items, building new cards in batches across idle
 * turns. In the as-added mix, cards can be reordered by long-press drag or Alt+arrow keys.
 */
#include "app/features/saved/presentation/pages/saved_page.h"

#include <set>

#include "app/core/common_widgets/shimmer.h"
#include "app/core/l10n/language_codes.h"
#include "app/features/feed/presentation/widgets/feed_card_actions.h"
#include "app/features/saved/presentation/saved_digest.h"

namespace vantrel {

namespace {

// The drag source (the long press) and the drop area share this one same-app target type, so the
// list accepts only this app's cards. The static list lives for the whole process.
const std::vector<Gtk::TargetEntry>& cardTargets() {
  static const std::vector<Gtk::TargetEntry> targets{
      Gtk::TargetEntry("application/x-vantrel-digest-card", Gtk::TARGET_SAME_APP, 0)};
  return targets;
}

}  // namespace

SavedPage::SavedPage(SavedPagePorts ports)
    : ports_(std::move(ports)),
      login_(std::string(ports_.texts().savedLoginRequired()),
             std::string(ports_.texts().loginRequiredButton()),
             [this] {
               // openLogin is optional; the button does nothing while it is unset.
               if (ports_.openLogin) ports_.openLogin();
             }),
      radio_(ports_.texts(), [this] { onRadioTap(); }),
      pill_(std::string(ports_.texts().savedToday()), [this] { openDayPicker(); }),
      refreshButton_(kRefreshSpin, [this] { refresh(); }),
      hint_(kHintKey, std::string(ports_.texts().savedHint()),
            std::string(ports_.texts().controlClose())),
      banner_(ports_.texts(), [this] { onPlayAll(); }),
      curate_(ports_.texts()) {
  get_style_context()->add_class("vt-saved-page");
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(150);

  radio_.set_margin_start(12);
  radio_.set_margin_end(12);
  radio_.set_margin_top(12);
  header_.set_xalign(0.0);
  header_.set_ellipsize(Pango::ELLIPSIZE_END);
  header_.set_lines(1);
  header_.get_style_context()->add_class("vt-saved-header");
  headerRow_.set_margin_start(16);
  headerRow_.set_margin_end(12);
  headerRow_.pack_start(header_, true, true);
  headerRow_.pack_start(pill_, false, false);
  headerRow_.pack_start(refreshButton_, false, false);

  // A fixed number of shimmer cards is shown while loading. Gtk::manage hands their ownership to
  // the box.
  for (int i = 0; i < kPlaceholders; ++i) {
    placeholders_.pack_start(*Gtk::manage(new SavedItemCardShimmer()), false, false);
  }
  placeholders_.set_margin_start(12);
  placeholders_.set_margin_end(12);
  error_.set_line_wrap(true);
  error_.set_justify(Gtk::JUSTIFY_CENTER);
  error_.get_style_context()->add_class("vt-body-large");
  tryAgain_.get_style_context()->add_class("vt-accent-button");
  tryAgain_.set_halign(Gtk::ALIGN_CENTER);
  // Try again sends the same load request as refresh, in the current app language, but does not
  // spin the refresh button.
  tryAgain_.signal_clicked().connect([this] { ports_.sendSaved(LoadSavedItems{language()}); });
  errorBox_.set_valign(Gtk::ALIGN_CENTER);
  errorBox_.set_margin_start(24);
  errorBox_.set_margin_end(24);
  errorBox_.pack_start(error_, false, false);
  errorBox_.pack_start(tryAgain_, false, false);

  listHeader_.pack_start(banner_, false, false);
  // The selector factory may be unset or may return null; either way no selector is packed.
  // mixSelector_ keeps ownership of any widget it returns.
  if (ports_.mixSelector) {
    mixSelector_ = ports_.mixSelector();
    if (mixSelector_) listHeader_.pack_start(*mixSelector_, false, false);
  }
  // no_show_all keeps show_all_children below from overriding the visibility that rebuild sets
  // from whether any item is shown.
  listHeader_.set_no_show_all(true);
  curate_.set_no_show_all(true);
  markerLine_.get_style_context()->add_class("vt-drop-marker");
  markerLine_.set_no_show_all(true);
  // The marker line is a child of cardsBox_ itself, so showMarker can move it between the cards
  // with reorder_child.
  cardsBox_.pack_start(markerLine_, false, false);
  dropArea_.add(cardsBox_);
  dropArea_.set_visible_window(false);
  list_.set_margin_start(12);
  list_.set_margin_end(12);
  list_.set_margin_bottom(16);
  list_.pack_start(listHeader_, false, false);
  list_.pack_start(curate_, false, false);
  list_.pack_start(dropArea_, false, false);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(list_);
  // Cards taking the focus scroll into view (keyboard users walk the list with Tab).
  list_.set_focus_vadjustment(scroller_.get_vadjustment());

  body_.set_vexpand(true);
  body_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  body_.set_transition_duration(150);
  // onSaved switches between these four named children, and bodyName() reports which one is
  // visible.
  body_.add(blank_, "initial");
  body_.add(placeholders_, "loading");
  body_.add(errorBox_, "error");
  body_.add(scroller_, "loaded");

  main_.pack_start(radio_, false, false);
  main_.pack_start(headerRow_, false, false);
  main_.pack_start(hint_, false, false);
  main_.pack_start(body_, true, true);
  add(login_, "login");
  add(main_, "main");
  show_all_children();
  // The list header and the curate prompt are skipped by show_all_children because of no_show_all,
  // so their own children are shown here.
  listHeader_.show_all_children();
  curate_.show_all_children();

  // The list is where cards are dropped; the marker follows the pointer.
  dropArea_.drag_dest_set(cardTargets(), Gtk::DEST_DEFAULT_MOTION | Gtk::DEST_DEFAULT_DROP,
                          Gdk::ACTION_MOVE);
  // Connected before the default handler. The drop is accepted only while a card of this page is
  // being dragged and the mix is as-added; otherwise returning false tells the drag this is no
  // drop target.
  dropArea_.signal_drag_motion().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>& context, int, int y, guint time) {
        if (dragging_.empty() || !reorderable()) return false;
        showMarker(insertIndexAt(y));
        context->drag_status(Gdk::ACTION_MOVE, time);
        return true;
      },
      false);
  // Leaving the list hides the marker; the next motion event shows it again.
  dropArea_.signal_drag_leave().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>&, guint) { showMarker(std::nullopt); });
  // The dragged id and the index are read first, then the marker is hidden and the drag finished.
  // It counts as a success only when a card was being dragged, and dropCard still checks
  // reorderable itself.
  dropArea_.signal_drag_drop().connect(
      [this](const Glib::RefPtr<Gdk::DragContext>& context, int, int y, guint time) {
        const std::string id = dragging_;
        const size_t index = insertIndexAt(y);
        showMarker(std::nullopt);
        context->drag_finish(!id.empty(), false, time);
        if (!id.empty()) dropCard(id, index);
        return true;
      },
      false);

  // Labels are set once up front. loadedCode_ records the normalized language of the first load,
  // so a later language change reloads only when the normalized code differs.
  relabel();
  loadedCode_ = normalizeLanguageCode(language());
  if (ports_.listenLanguage) {
    // Every language change relabels and rebuilds, because the pill and card texts depend on the
    // language. LoadSavedItems is sent only when the normalized code differs from the one last
    // loaded.
    languageSub_ = ports_.listenLanguage([this] {
      relabel();
      rebuild();
      const std::string code = normalizeLanguageCode(language());
      if (code == loadedCode_) return;
      loadedCode_ = code;
      ports_.sendSaved(LoadSavedItems{language()});
    });
  }
  // Each port is optional; a missing listener leaves that kind of change unobserved.
  if (ports_.listenAuth) authSub_ = ports_.listenAuth([this] { onAuth(); });
  if (ports_.listenSaved) savedSub_ = ports_.listenSaved([this] { onSaved(); });
  if (ports_.listenPlayback) playbackSub_ = ports_.listenPlayback([this] { restyle(); });
  if (ports_.listenListened) listenedSub_ = ports_.listenListened([this] { rebuild(); });
  if (ports_.selection) {
    selectionSub_ = ports_.selection->listen([this](const FeedItemPtr&) { restyle(); });
  }
  // Auth and saved state are applied once directly, so the page starts in the right state before
  // any change notification arrives.
  onAuth();
  onSaved();

  // After the first frame: read the listened marks and load the digest in the app language.
  startConn_ = Glib::signal_idle().connect([this] {
    if (ports_.loadListened) ports_.loadListened();
    ports_.sendSaved(LoadSavedItems{language()});
    return false;
  });
}

// Idle and paint connections and spawned tasks are stopped first, so none of them calls into the
// page during teardown. Cards are removed from cardsBox_ before cards_ destroys them.
SavedPage::~SavedPage() {
  startConn_.disconnect();
  buildMore_.disconnect();
  firstFrame_.disconnect();
  tasks_.cancelAll();
  for (auto& [id, card] : cards_) cardsBox_.remove(*card);
}

std::string SavedPage::language() const {
  return std::string(ports_.texts().languageCode());
}

// Updates every localized string after a language change. restyle then pushes the new texts to the
// radio card, the banner and the cards.
void SavedPage::relabel() {
  const auto& t = ports_.texts();
  login_.setTexts(std::string(t.savedLoginRequired()), std::string(t.loginRequiredButton()));
  header_.set_text(std::string(t.savedHeader()));
  hint_.setTexts(std::string(t.savedHint()), std::string(t.controlClose()));
  tryAgain_.set_label(std::string(t.feedTryAgain()));
  curate_.applyLocalizations(t);
  pill_.set_tooltip_text(std::string(t.digestChooseDay()));
  refreshButton_.setName(std::string(t.controlRefresh()));
  restyle();
}

// A missing signedIn port counts as signed out and shows the login view.
void SavedPage::onAuth() {
  const bool in = ports_.signedIn && ports_.signedIn();
  set_visible_child(in ? static_cast<Gtk::Widget&>(main_) : login_);
}

// refreshing() reports the button's spin state, not whether the load has finished.
void SavedPage::refresh() {
  ports_.sendSaved(LoadSavedItems{language()});
  refreshButton_.spin();
}

// Any state other than initial, loading and error shows the list. rebuild runs in every case so
// that the pill and the cards match the state.
void SavedPage::onSaved() {
  const SavedState& state = ports_.saved();
  if (std::holds_alternative<SavedInitial>(state)) {
    body_.set_visible_child(blank_);
  } else if (std::holds_alternative<SavedLoading>(state)) {
    body_.set_visible_child(placeholders_);
  } else if (const auto* error = std::get_if<SavedError>(&state)) {
    error_.set_text(error->message);
    body_.set_visible_child(errorBox_);
  } else {
    body_.set_visible_child(scroller_);
  }
  rebuild();
}

// Each flag stays false when its port is missing. Whether an item is playing is judged against the
// app language.
SavedItemLook SavedPage::lookOf(const FeedItemPtr& item) const {
  SavedItemLook look;
  look.listened = ports_.listened && ports_.listened().contains(item->id);
  if (ports_.playback) look.playing = feedCardPlaying(ports_.playback(), item, language());
  look.selected = ports_.selection && ports_.selection->selectedId() == item->id;
  return look;
}

// The pill shows the effective day, which is today when no day filter applies. shown_ is empty
// unless the state is loaded, so the cards of an earlier load are removed.
void SavedPage::rebuild() {
  const engine::WallTime now = engine::now();
  const SavedState& state = ports_.saved();
  pill_.setLabel(datePillLabel(savedEffectiveDay(state, now), now, ports_.texts()));
  const auto* loaded = std::get_if<SavedLoaded>(&state);
  // Without a listened port, no item counts as listened.
  static const IdSet kNone;
  shown_ = loaded ? digestShownItems(*loaded, ports_.listened ? ports_.listened() : kNone, now)
                  : std::vector<FeedItemPtr>{};
  // Reconcile by id: cards of items that left go, the others are updated, new ones made.
  std::set<std::string> ids;
  for (const auto& item : shown_) ids.insert(item->id);
  // Removing a card also drops its gestures. erase returns the next iterator, so the loop
  // continues without skipping an entry.
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (ids.count(it->first)) {
      ++it;
      continue;
    }
    cardsBox_.remove(*it->second);
    gestures_.erase(it->first);
    it = cards_.erase(it);
  }
  // (Cards that stay are brought up to date by restyle below.)
  // New cards: a columnful now so the first frame comes quickly, the rest a batch per idle turn
  // once that frame is painted, so frames keep coming meanwhile.
  buildMore_.disconnect();
  // Any batch build from an earlier rebuild is stopped and restarted from index zero. buildCards
  // skips ids that already have a card, so kept cards cost nothing here.
  firstFrame_.disconnect();
  built_ = 0;
  // For example, with 30 shown items and no kept cards, built_ reaches 5 now, then 17, 29 and 30
  // over three idle turns that start after the next paint.
  buildCards(kFirstCards);
  if (!allCardsBuilt()) {
    // buildRest disconnects the paint handler so the batches start only once. The idle handler
    // then keeps running while allCardsBuilt is false.
    auto buildRest = [this] {
      firstFrame_.disconnect();
      buildMore_ = Glib::signal_idle().connect([this] {
        buildCards(kCardBatch);
        return !allCardsBuilt();
      });
    };
    // Without a frame clock, batching starts on idle at once instead of after a paint.
    if (auto clock = get_frame_clock()) {
      firstFrame_ = clock->signal_paint().connect(buildRest);
      clock->request_phase(Gdk::FRAME_CLOCK_PHASE_PAINT);
    } else {
      buildRest();
    }
  }
  // When the chosen day shows no item, the curate prompt replaces Play All and the mix selector.
  const bool empty = shown_.empty();
  curate_.set_visible(empty);
  listHeader_.set_visible(!empty);
  restyle();
}

// built_ walks shown_ and advances past every item, while made counts only new cards, so kept or
// repeated ids do not use up the batch.
void SavedPage::buildCards(size_t count) {
  const auto& texts = ports_.texts();
  for (size_t made = 0; made < count && built_ < shown_.size(); ++built_) {
    const auto& item = shown_[built_];
    if (cards_.count(item->id)) continue;  // kept from before, or a repeated id (shown once)
    // Remove only sends ToggleSaved; the card disappears later, through the next saved state and
    // rebuild.
    SavedItemActions actions{
        .listen = [this](const FeedItemPtr& i) { listen(i); },
        .read = [this](const FeedItemPtr& i) { read(i); },
        .share =
            [this](const FeedItemPtr& i) {
              // Sharing, like reading, uses the item localized to the current app language.
              if (ports_.share) ports_.share(FeedItem::forLanguage(i, language()));
            },
        .remove = [this](const FeedItemPtr& i) { ports_.sendSaved(ToggleSaved{i}); },
    };
    auto card = std::make_unique<SavedItemCard>(item, texts, lookOf(item), std::move(actions));
    cardsBox_.pack_start(*card, false, false);
    card->show();
    attachDrag(*card);
    cards_.emplace(item->id, std::move(card));
    ++made;
  }
  // Cards in the shown order; items without a card yet take no place.
  int position = 0;
  // Every call re-sorts the box, placing cards at positions 0 upward in shown order. Only items
  // that have a card count, and each id counts once.
  std::set<std::string> placed;
  for (const auto& item : shown_) {
    auto it = cards_.find(item->id);
    if (it == cards_.end() || !placed.insert(item->id).second) continue;
    cardsBox_.reorder_child(*it->second, position++);
  }
}

// Playback is read once and pushed with the texts to the radio card, the banner and every built
// card. Items without a card yet get their look when the card is built.
void SavedPage::restyle() {
  const auto& texts = ports_.texts();
  const PlaybackState playback = ports_.playback ? ports_.playback() : PlaybackState{};
  radio_.update(texts, feedRadioOnAir(playback));
  static const IdSet kNone;
  banner_.update(texts, playAllCount(shown_, ports_.listened ? ports_.listened() : kNone),
                 playAllShowsPause(playback));
  for (const auto& item : shown_) {
    auto it = cards_.find(item->id);
    if (it != cards_.end()) it->second->update(item, texts, lookOf(item));
  }
}

// A tap pauses while feed radio is playing or preparing. Otherwise it starts radio and shows the
// returned message, if any, as a snack bar.
void SavedPage::onRadioTap() {
  const PlaybackState playback = ports_.playback ? ports_.playback() : PlaybackState{};
  if (feedRadioOnAir(playback)) {
    ports_.sendPlayback(PausePlayback{});
    return;
  }
  if (!ports_.startRadio) return;
  if (auto message = ports_.startRadio()) {
    if (ports_.overlay) ports_.overlay->showSnackBar(*message);
  }
}

// Play All works only on a loaded state and passes the current mix mode along. playAllEvent
// decides between pause, resume, a new queue or nothing.
void SavedPage::onPlayAll() {
  const auto* loaded = std::get_if<SavedLoaded>(&ports_.saved());
  if (!loaded) return;
  static const IdSet kNone;
  auto event =
      playAllEvent(ports_.playback ? ports_.playback() : PlaybackState{}, shown_,
                   ports_.listened ? ports_.listened() : kNone, language(), loaded->queueMixMode);
  if (event) ports_.sendPlayback(std::move(*event));
}

// Both playback ports are needed. No event is sent when feedListenEvent gives none.
void SavedPage::listen(const FeedItemPtr& item) {
  if (!ports_.playback || !ports_.sendPlayback) return;
  if (auto event = feedListenEvent(ports_.playback(), item, language())) {
    ports_.sendPlayback(std::move(*event));
  }
}

// The desktop selection gets the localized item first; openReader is used only when the selection
// does not take it.
void SavedPage::read(const FeedItemPtr& item) {
  auto localized = FeedItem::forLanguage(item, language());
  if (DesktopArticleSelection::trySelect(ports_.selection, localized)) return;
  if (ports_.openReader) ports_.openReader(localized);
}

// The dialog opens on the effective day, clamped into the picker range. Its handle closes with the
// picked day or with an empty optional.
void SavedPage::openDayPicker() {
  if (!ports_.overlay) return;
  const engine::WallTime now = engine::now();
  const auto range = dayPickerRange(savedEffectiveDay(ports_.saved(), now), now);
  const AppLocalizations* texts = &ports_.texts();
  auto future = ports_.overlay->showBlurredDialog([range, texts](DialogHandle& handle) {
    return std::make_unique<DigestCalendarDialog>(
        range.initial, range.first, range.last, *texts,
        [&handle](std::optional<engine::WallTime> day) { handle.close(day); });
  });
  // The closed future is awaited in the page's task scope, which the destructor cancels. A result
  // that is not an optional day, or an empty one, changes nothing.
  tasks_.spawn([](SavedPage* self, engine::Future<std::any> closed) -> engine::Task<void> {
    const std::any result = co_await closed;
    // The scope ends with the page, so reaching here means the page is still there.
    const auto* day = std::any_cast<std::optional<engine::WallTime>>(&result);
    if (!day || !*day) co_return;
    // A picked day with today's date becomes the today filter; any other day becomes a date
    // selection.
    self->ports_.sendSaved(filterForPickedDay(**day, engine::now()));
  }(this, std::move(future)));
}

// Only a loaded state in the as-added mix allows moving cards. Drags, drops and Alt+arrows all
// check this.
bool SavedPage::reorderable() const {
  const auto* loaded = std::get_if<SavedLoaded>(&ports_.saved());
  return loaded && loaded->queueMixMode == QueueMixMode::asAdded;
}

// The new order goes to both the saved state and the playing queue, so the two keep the same
// order.
void SavedPage::reorderTo(std::vector<FeedItemPtr> items) {
  ports_.sendSaved(ReorderDigestQueue{items});
  ports_.sendPlayback(UpdateSavedQueueOrder{std::move(items)});
}

// from is the index of the id in shown_ (the last match if the id repeats). An unknown id does
// nothing.
void SavedPage::dropCard(const std::string& id, size_t insertBefore) {
  if (!reorderable()) return;
  size_t from = shown_.size();
  for (size_t i = 0; i < shown_.size(); ++i) {
    if (shown_[i]->id == id) from = i;
  }
  if (from == shown_.size()) return;
  // Taking the card out first shifts every later place up by one.
  const size_t to = insertBefore > from ? insertBefore - 1 : insertBefore;
  // For example, with 4 cards and from 1: insertBefore 3 gives to 2; insertBefore 4 (the end)
  // gives to 3, the last place; insertBefore 1 or 2 gives to 1, equal to from, so movedItems
  // returns nothing.
  if (auto moved = movedItems(shown_, from, std::min(to, shown_.size() - 1))) reorderTo(*moved);
}

// Turns a one-step move into the drop index dropCard expects. Moving down targets the place after
// the next card (target + 1), moving up the place before the previous one; for example, index 2
// down gives insertBefore 4. A move past either end does nothing.
void SavedPage::moveCard(const std::string& id, int by) {
  for (size_t i = 0; i < shown_.size(); ++i) {
    if (shown_[i]->id != id) continue;
    const long target = static_cast<long>(i) + by;
    if (target < 0 || target >= static_cast<long>(shown_.size())) return;
    dropCard(id, by > 0 ? static_cast<size_t>(target) + 1 : static_cast<size_t>(target));
    return;
  }
}

// Only Alt with Up or Down (main or keypad) is handled, and only when reorderable. Returning false
// lets any other key reach the card.
bool SavedPage::onCardKey(const std::string& id, GdkEventKey* event) {
  if (!(event->state & GDK_MOD1_MASK) || !reorderable()) return false;
  if (event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up) {
    moveCard(id, -1);
    return true;
  }
  if (event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down) {
    moveCard(id, +1);
    return true;
  }
  return false;
}

// Wires keyboard moves, a long-press drag start, the drag icon and drag cleanup for one card. The
// gesture is stored under the card's id, and rebuild erases it together with the card.
void SavedPage::attachDrag(SavedItemCard& card) {
  const std::string id = card.item()->id;
  card.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  card.signal_key_press_event().connect(
      [this, id](GdkEventKey* event) { return onCardKey(id, event); }, false);
  // A long press lifts the card; there are no separate handles.
  auto press = Gtk::GestureLongPress::create(card);
  // The capture phase lets the long press see presses before the card's own children handle them.
  press->set_propagation_phase(Gtk::PHASE_CAPTURE);
  press->signal_pressed().connect(
      [this, id, raw = &card, gesture = press.operator->()](double x, double y) {
        if (!reorderable()) return;
        // The drag starts from the gesture's last event at the press coordinates, with button 1.
        // Claiming the sequence afterwards stops other handlers from acting on the press.
        const GdkEvent* last = gesture->get_last_event(gesture->get_current_sequence());
        dragging_ = id;
        auto targets = Gtk::TargetList::create(cardTargets());
        gtk_drag_begin_with_coordinates(GTK_WIDGET(raw->gobj()), targets->gobj(), GDK_ACTION_MOVE,
                                        1, const_cast<GdkEvent*>(last), static_cast<int>(x),
                                        static_cast<int>(y));
        gesture->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
      });
  card.signal_drag_begin().connect([raw = &card](const Glib::RefPtr<Gdk::DragContext>& context) {
    // The lifted card follows the pointer as a picture of itself.
    auto window = raw->get_window();
    if (!window) return;
    // The card is drawn through a group into an ARGB surface of its allocated size, then painted
    // at 85% opacity as the drag icon.
    const int w = raw->get_allocated_width(), h = raw->get_allocated_height();
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
    auto cr = Cairo::Context::create(surface);
    cr->push_group();
    gtk_widget_draw(GTK_WIDGET(raw->gobj()), cr->cobj());
    cr->pop_group_to_source();
    cr->paint_with_alpha(0.85);
    context->set_icon(surface);
  });
  // Whether the card was dropped or not, drag end clears the dragged id and hides the marker, so
  // later motion events are refused.
  card.signal_drag_end().connect([this](const Glib::RefPtr<Gdk::DragContext>&) {
    dragging_.clear();
    showMarker(std::nullopt);
  });
  gestures_[id] = {press};
}

size_t SavedPage::insertIndexAt(int y) const {
  // Before the first card whose middle lies below the pointer.
  size_t index = 0;
  for (const auto& item : shown_) {
    auto it = cards_.find(item->id);
    if (it == cards_.end()) continue;
    int cx = 0, cy = 0;
    if (!it->second->translate_coordinates(const_cast<Gtk::EventBox&>(dropArea_), 0, 0, cx, cy)) {
      continue;
    }
    if (y < cy + it->second->get_allocated_height() / 2) return index;
    ++index;
  }
  return index;
}

void SavedPage::showMarker(std::optional<size_t> index) {
  // marker_ is what dropMarker() reports. The line is moved to child position index of cardsBox_.
  marker_ = index;
  if (!index) {
    markerLine_.hide();
    return;
  }
  // The marker sits between the cards, where the dragged one would land.
  cardsBox_.reorder_child(markerLine_, static_cast<int>(*index));
  markerLine_.show();
}

std::vector<std::string> SavedPage::cardIds() const {
  std::vector<std::string> ids;
  // Ids come in the box's current child order; the marker line is skipped because it is not a
  // card.
  for (auto* child : const_cast<Gtk::Box&>(cardsBox_).get_children()) {
    if (auto* card = dynamic_cast<SavedItemCard*>(child)) ids.push_back(card->item()->id);
  }
  return ids;
}

// Returns null for an id that has no built card.
SavedItemCard* SavedPage::card(const std::string& id) {
  auto it = cards_.find(id);
  return it == cards_.end() ? nullptr : it->second.get();
}

}  // namespace vantrel
