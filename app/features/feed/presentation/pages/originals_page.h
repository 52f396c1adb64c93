#pragma once
#include <gtkmm.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/common_widgets/shimmer.h"
#include "app/features/feed/presentation/bloc/originals_bloc.h"
#include "app/features/feed/presentation/feed_screen_ports.h"
#include "app/features/feed/presentation/widgets/feed_card.h"
#include "engine/loop.h"
#include "engine/stream.h"

namespace vantrel {

// The "VTL Originals" page: three card placeholders while the first list loads, then one feed card
// per original, newest published first; the empty and error views. Refreshing finishes when the
// next list or error arrives, or after kRefreshLimit. Cards are kept per item id.
class OriginalsPage : public Gtk::Stack {
 public:
  static constexpr engine::Millis kRefreshLimit{15000};

  OriginalsPage(OriginalsBloc& originals, FeedPagePorts ports);
  ~OriginalsPage() override;

  // The refresh button, "Try Again", and the start with originals already shown.
  void refresh();
  bool refreshing() const { return refreshing_; }

  // For tests.
  std::string visibleName() const { return get_visible_child_name(); }
  std::vector<std::string> cardIds() const;
  FeedCard* card(const std::string& id);
  bool emptyViewShown() const { return empty_.get_visible(); }
  std::string emptyTitle() const { return emptyTitle_.get_text(); }
  std::string emptySubtitle() const { return emptySubtitle_.get_text(); }
  std::string errorText() const { return error_.get_text(); }
  Gtk::Button& tryAgainButton() { return tryAgain_; }
  Gtk::Button& refreshButton() { return refreshButton_; }

 private:
  void onState(const OriginalsState& state);
  void showItems(const std::vector<FeedItemPtr>& items);
  void restyleCards();
  void relabel();
  void finishRefresh();

  OriginalsBloc& originals_;
  FeedPagePorts ports_;
  std::vector<FeedItemPtr> items_;
  std::map<std::string, std::unique_ptr<FeedCard>> cards_;
  bool refreshing_ = false;
  engine::Timer refreshLimit_;
  engine::Subscription refreshSub_;

  FeedShimmerList placeholders_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button refreshButton_;
  Gtk::Stack refreshIcon_;
  Gtk::Spinner refreshSpinner_;
  Gtk::Box cardsBox_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box empty_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Image emptyIcon_;
  Gtk::Label emptyTitle_, emptySubtitle_;
  Gtk::Box errorBox_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Label error_;
  Gtk::Button tryAgain_;

  engine::Subscription stateSub_, languageSub_, playbackSub_, savedSub_, selectionSub_;
  sigc::connection firstFrame_;
};

}  // namespace vantrel
