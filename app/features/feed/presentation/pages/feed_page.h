#pragma once
#include <gtkmm.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/core/common_widgets/feed_curating_loader.h"
#include "app/features/desktop/presentation/desktop_article_selection.h"
#include "app/features/digests/presentation/bloc/playback_event.h"
#include "app/features/digests/presentation/bloc/playback_state.h"
#include "app/features/feed/presentation/bloc/feed_bloc.h"
#include "app/features/feed/presentation/feed_screen_ports.h"
#include "app/features/feed/presentation/widgets/category_chips.h"
#include "app/features/feed/presentation/widgets/feed_card.h"
#include "app/l10n/app_localizations.h"
#include "engine/loop.h"
#include "engine/stream.h"

namespace vantrel {

// The "News Feed" page: category chips, one card per item, the loader, errors and the empty view.
// Cards are kept per item id and updated in place; pictures load for cards that come into view.
class FeedPage : public Gtk::Stack {
 public:
  static constexpr engine::Millis kRefreshLimit{15000};
  // Cards made at once when a list arrives (more than a window shows), then per idle turn.
  static constexpr size_t kFirstCards = 4;
  static constexpr size_t kCardBatch = 12;

  FeedPage(FeedBloc& feed, FeedPagePorts ports);
  ~FeedPage() override;

  // Pull to refresh, the refresh button and F5.
  void refresh();
  bool refreshing() const { return refreshing_; }

  // For tests.
  std::string visibleName() const { return get_visible_child_name(); }
  // True once every item of the shown list has its card.
  bool allCardsBuilt() const { return built_ >= items_.size(); }
  std::vector<std::string> cardIds() const;
  FeedCard* card(const std::string& id);
  CategoryChips& chips() { return chips_; }
  std::string errorText() const { return error_.get_text(); }
  bool emptyViewShown() const { return empty_.get_visible(); }
  Gtk::Button& tryAgainButton() { return tryAgain_; }
  // Under the error message: the same refresh as F5, since the chip row with its refresh button
  // is hidden while there is no list.
  Gtk::Button& errorRetryButton() { return errorRetry_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  // Starts pictures of cards inside (or near) the visible part of the list.
  void loadVisibleImages();

 private:
  void onFeedState(const FeedState& state);
  void showLoaded(const FeedLoaded& loaded);
  void buildCards(size_t count);
  void restyleCards();
  void relabel();
  std::string language() const;
  void finishRefresh();

  FeedBloc& feed_;
  FeedPagePorts ports_;
  FeedProfileFilters lastFilters_;
  std::vector<FeedItemPtr> items_;
  std::map<std::string, std::unique_ptr<FeedCard>> cards_;
  size_t built_ = 0;  // items_ up to here have their cards
  bool keptCards_ = false;  // cards of the previous list stayed for this one
  sigc::connection buildMore_, firstFrame_;
  bool refreshing_ = false;
  engine::Timer refreshLimit_;

  FeedCuratingLoader loader_;
  Gtk::Box errorBox_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label error_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  CategoryChips chips_;
  Gtk::Button refreshButton_;
  Gtk::Stack refreshIcon_;
  Gtk::Spinner refreshSpinner_;
  Gtk::Box cardsBox_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box empty_{Gtk::ORIENTATION_VERTICAL, 14};
  Gtk::Image emptyIcon_;
  Gtk::Label emptyText_;
  Gtk::Button tryAgain_;
  Gtk::Button errorRetry_;
  Gtk::Box blank_;

  engine::Subscription feedSub_, languageSub_, profileSub_, playbackSub_, savedSub_, selectionSub_;
  sigc::connection scrollConn_, allocConn_;
  // The look for pictures that came into view once GTK has laid the rows out.
  sigc::connection laidOut_;
};

}  // namespace vantrel
