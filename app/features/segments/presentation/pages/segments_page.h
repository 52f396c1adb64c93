#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/common_widgets/first_run_hint.h"
#include "app/core/common_widgets/refresh_button.h"
#include "app/core/common_widgets/shimmer.h"
#include "app/features/digests/presentation/bloc/playback_event.h"
#include "app/features/digests/presentation/bloc/playback_state.h"
#include "app/features/segments/presentation/bloc/segments_bloc.h"
#include "app/features/segments/presentation/widgets/segment_carousel.h"
#include "app/l10n/app_localizations.h"
#include "engine/loop.h"
#include "engine/stream.h"

namespace vantrel {

// Everything the segments page reads and sends besides its own controller.
struct SegmentsPagePorts {
  std::function<const AppLocalizations&()> texts;
  std::function<engine::Subscription(std::function<void()>)> listenLanguage;
  std::function<PlaybackState()> playback;
  std::function<engine::Subscription(std::function<void()>)> listenPlayback;
  std::function<void(PlaybackEvent)> sendPlayback;
  // The segment is in the listener's digest.
  std::function<bool(const std::string&)> isSaved;
  std::function<engine::Subscription(std::function<void()>)> listenSaved;
  std::function<void(const DailySegment&)> toggleSavedSegment;
  std::function<bool()> signedIn;
  // Where a signed-out listener goes to sign in.
  std::function<void()> openLogin;
  // The controller's source of segments; null: the shared repository.
  ContentRepositoryInterface* repository = nullptr;
};

// The "Segments" page of the left column: the day's segments in five carousels (spiritual notes,
// horoscopes, holidays, notable births, world events), each card with Listen and +Digest. The page
// owns its controller and loads the day in the app language when it is made and whenever the
// language changes.
class SegmentsPage : public Gtk::ScrolledWindow {
 public:
  // How long the refresh spinner stays after a reload was asked for.
  static constexpr engine::Millis kRefreshSpin{700};
  static constexpr const char* kHintKey = "has_seen_segments_hint";

  explicit SegmentsPage(SegmentsPagePorts ports);
  ~SegmentsPage() override;

  // Retry, the refresh button.
  void reload();
  bool refreshing() const { return refreshButton_.spinning(); }

  // For tests.
  SegmentsBloc& bloc() { return *bloc_; }
  std::string bodyName() const { return body_.get_visible_child_name(); }
  std::string headingText() const { return heading_.get_text(); }
  std::string subtitleText() const { return subtitle_.get_text(); }
  std::string errorText() const { return error_.get_text(); }
  std::string emptyText() const { return emptyText_.get_text(); }
  Gtk::Button& tryAgainButton() { return tryAgain_; }
  RefreshButton& refreshButton() { return refreshButton_; }
  FirstRunHint& hint() { return hint_; }
  std::vector<SegmentCarousel*> carousels();
  SegmentCarouselCard* card(const std::string& segmentId);

 private:
  void onState(const SegmentsState& state);
  void showLoaded(const SegmentsLoaded& loaded);
  void restyle();
  void relabel();
  std::string language() const;
  SegmentLook lookOf(const DailySegment& segment) const;
  void listen(const DailySegment& segment);
  void toggleDigest(const DailySegment& segment);

  SegmentsPagePorts ports_;
  std::unique_ptr<SegmentsBloc> bloc_;
  std::string loadedCode_;
  std::optional<engine::WallTime> shownDate_;

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box headerRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box titles_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label heading_;
  Gtk::Label subtitle_;
  RefreshButton refreshButton_;
  FirstRunHint hint_;
  Gtk::Stack body_;
  SegmentsShimmer shimmer_;
  Gtk::Box errorBox_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Label error_;
  Gtk::Button tryAgain_;
  Gtk::Box empty_{Gtk::ORIENTATION_VERTICAL, 14};
  Gtk::Image emptyIcon_;
  Gtk::Label emptyText_;
  Gtk::Box sections_{Gtk::ORIENTATION_VERTICAL, 22};
  std::vector<std::unique_ptr<SegmentCarousel>> carousels_;

  engine::Subscription stateSub_, languageSub_, playbackSub_, savedSub_;
};

}  // namespace vantrel
