#pragma once
#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/common_widgets/app_overlay.h"
#include "app/core/common_widgets/first_run_hint.h"
#include "app/core/common_widgets/refresh_button.h"
#include "app/core/utils/id_set.h"
#include "app/features/desktop/presentation/desktop_article_selection.h"
#include "app/features/digests/presentation/bloc/playback_event.h"
#include "app/features/digests/presentation/bloc/playback_state.h"
#include "app/features/saved/presentation/bloc/saved_bloc.h"
#include "app/features/saved/presentation/widgets/saved_widgets.h"
#include "app/features/segments/presentation/widgets/digest_components.h"
#include "app/l10n/app_localizations.h"
#include "engine/loop.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace vantrel {

// Everything the saved page reads and sends.
struct SavedPagePorts {
  std::function<const AppLocalizations&()> texts;
  std::function<engine::Subscription(std::function<void()>)> listenLanguage;
  std::function<bool()> signedIn;
  std::function<engine::Subscription(std::function<void()>)> listenAuth;
  std::function<const SavedState&()> saved;
  std::function<engine::Subscription(std::function<void()>)> listenSaved;
  std::function<void(SavedEvent)> sendSaved;
  std::function<PlaybackState()> playback;
  std::function<engine::Subscription(std::function<void()>)> listenPlayback;
  std::function<void(PlaybackEvent)> sendPlayback;
  // The listened marks, their changes, and the request to read them from the store.
  std::function<const IdSet&()> listened;
  std::function<engine::Subscription(std::function<void()>)> listenListened;
  std::function<void()> loadListened;
  // Starts feed radio; gives the message to show when there is nothing to play.
  std::function<std::optional<std::string>()> startRadio;
  // The app's dialogs and snack bars.
  AppOverlay* overlay = nullptr;
  std::function<void(const FeedItemPtr&)> share;
  DesktopArticleSelection* selection = nullptr;
  std::function<void(const FeedItemPtr&)> openReader;  // when there is no desktop selection
  std::function<void()> openLogin;
  // The queue-mix selector shown under Play All; none: no selector.
  std::function<std::unique_ptr<Gtk::Widget>()> mixSelector;
};

// "My Digest", the first page of the left column: the instant news radio card, the header with
// the day pill, a first-run hint and the chosen day's digest — Play All, the mix selector and one
// card per saved item, listened ones last. In the as-added mix the cards can be moved: a long press
// drags a card to another place, and Alt+Up / Alt+Down move the focused card by one.
class SavedPage : public Gtk::Stack {
 public:
  static constexpr engine::Millis kRefreshSpin{800};
  static constexpr const char* kHintKey = "has_seen_digest_hint";
  static constexpr int kPlaceholders = 4;
  // Cards made at once when a digest arrives (more than the column shows), then per idle turn.
  static constexpr size_t kFirstCards = 5;
  static constexpr size_t kCardBatch = 12;

  explicit SavedPage(SavedPagePorts ports);
  ~SavedPage() override;

  // Pull to refresh (the refresh button).
  void refresh();
  bool refreshing() const { return refreshButton_.spinning(); }
  // Opens the day picker.
  void openDayPicker();
  // Moves the card of `id` so that it lands before the card now at `insertBefore` (the number of
  // cards: at the end), as a drop does. Nothing outside the as-added mix or at its own place.
  void dropCard(const std::string& id, size_t insertBefore);
  // Moves a card one place up (-1) or down (+1), as Alt+Up / Alt+Down do.
  void moveCard(const std::string& id, int by);
  // Whether cards can be moved now.
  bool reorderable() const;

  // For tests and the benchmark.
  std::string pageName() const { return get_visible_child_name(); }
  std::string bodyName() const { return body_.get_visible_child_name(); }
  std::vector<std::string> cardIds() const;
  // True once every shown item has its card.
  bool allCardsBuilt() const { return built_ >= shown_.size(); }
  SavedItemCard* card(const std::string& id);
  InstantRadioCard& radioCard() { return radio_; }
  PlayAllBanner& banner() { return banner_; }
  DigestDatePill& datePill() { return pill_; }
  std::string headerText() const { return header_.get_text(); }
  FirstRunHint& hint() { return hint_; }
  LoginRequiredView& loginView() { return login_; }
  std::string errorText() const { return error_.get_text(); }
  Gtk::Button& tryAgainButton() { return tryAgain_; }
  bool curatePromptShown() const { return curate_.get_visible(); }
  bool bannerShown() const { return listHeader_.get_visible(); }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  // The drop position the list marks during a drag, or none.
  std::optional<size_t> dropMarker() const { return marker_; }

 private:
  void onSaved();
  void rebuild();
  void restyle();
  void relabel();
  void onAuth();
  void onRadioTap();
  void onPlayAll();
  void listen(const FeedItemPtr& item);
  void read(const FeedItemPtr& item);
  SavedItemLook lookOf(const FeedItemPtr& item) const;
  std::string language() const;
  void reorderTo(std::vector<FeedItemPtr> items);
  void buildCards(size_t count);
  void attachDrag(SavedItemCard& card);
  size_t insertIndexAt(int y) const;
  void showMarker(std::optional<size_t> index);
  bool onCardKey(const std::string& id, GdkEventKey* event);

  SavedPagePorts ports_;
  std::string loadedCode_;
  std::vector<FeedItemPtr> shown_;
  std::map<std::string, std::unique_ptr<SavedItemCard>> cards_;
  size_t built_ = 0;  // shown_ up to here has its cards
  sigc::connection buildMore_, firstFrame_;
  std::map<std::string, std::vector<Glib::RefPtr<Gtk::Gesture>>> gestures_;
  std::string dragging_;
  std::optional<size_t> marker_;
  engine::TaskScope tasks_;

  LoginRequiredView login_;
  Gtk::Box main_{Gtk::ORIENTATION_VERTICAL, 10};
  InstantRadioCard radio_;
  Gtk::Box headerRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label header_;
  DigestDatePill pill_;
  RefreshButton refreshButton_;
  FirstRunHint hint_;
  Gtk::Stack body_;
  Gtk::Box blank_;
  Gtk::Box placeholders_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box errorBox_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Label error_;
  Gtk::Button tryAgain_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box listHeader_{Gtk::ORIENTATION_VERTICAL, 8};
  PlayAllBanner banner_;
  std::unique_ptr<Gtk::Widget> mixSelector_;
  CurateDigestCta curate_;
  Gtk::EventBox dropArea_;
  Gtk::Box cardsBox_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Separator markerLine_;

  engine::Subscription languageSub_, authSub_, savedSub_, playbackSub_, listenedSub_, selectionSub_;
  sigc::connection startConn_;
};

}  // namespace vantrel
