#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/common_widgets/article_image.h"
#include "app/core/common_widgets/column_text.h"
#include "app/core/common_widgets/glass.h"
#include "app/features/feed/presentation/feed_screen_ports.h"
#include "app/features/feed/presentation/reader_rules.h"
#include "app/features/feed/presentation/widgets/cinematic_banner.h"
#include "engine/facilities/url_launcher.h"
#include "engine/loop.h"
#include "engine/task.h"

namespace vantrel {

// What the reader needs besides the feed screens' ports.
struct FeedDetailsPorts {
  FeedPagePorts feed;
  // Opens links in another application; none: every link fails to open.
  std::shared_ptr<engine::UrlLauncher> urlLauncher;
  // A short message over the page for kReaderMessageMs.
  std::function<void(const std::string&)> showMessage;
  // Page mode: closes the page (the back button and the quick swipe).
  std::function<void()> close;
  // Page mode: the mini player above the action bar (empty slot while none is given).
  std::function<std::unique_ptr<Gtk::Widget>()> miniPlayer;
  // The read marks; none: ArticleReadTracker.
  std::function<void()> ensureReadLoaded;
  std::function<void(const std::string&)> markRead;
};

// One article in full: header picture, category chips, source and age, headline, text, and the
// sources of an original or the link to the full story. In the desktop column it has no back
// button and a cinematic banner; as a page it has a back button, the plain picture and a bar with
// the mini player and the Digest, Listen and Share actions. Ten seconds open marks it read.
class FeedDetailsPage : public Gtk::Box {
 public:
  FeedDetailsPage(FeedItemPtr item, bool desktopMode, FeedDetailsPorts ports);
  ~FeedDetailsPage() override;

  const FeedItemPtr& item() const { return item_; }
  bool desktopMode() const { return desktop_; }

  // Opens a link of the reader (the source row and the pills go through here).
  void openLink(const std::string& url);
  // A horizontal swipe ended with this velocity (pixels per second).
  void onSwipe(double velocityX, double velocityY);

  // For tests, the benchmark and accessibility.
  std::string sourceLabelText() const { return topTitle_.get_text(); }
  std::string rowSourceText() const { return rowSource_.get_text(); }
  std::string ageText() const { return age_.get_text(); }
  std::string titleText() const { return title_.get_text(); }
  std::string bodyText() const { return body_.get_text(); }
  std::vector<std::string> chipLabels() const;
  std::vector<bool> chipHighlights() const;
  bool chipsShown() const { return chipsScroller_.get_visible(); }
  bool linkRowShown() const { return linkRow_.get_visible(); }
  std::string linkRowText() const { return linkLabel_.get_text(); }
  Gtk::Button& linkRow() { return linkRow_; }
  bool sourcesShown() const { return sources_.get_visible(); }
  std::string sourcesHeading() const { return sourcesHeading_.get_text(); }
  // One widget per source: a button when it has a URL, a plain box otherwise.
  std::vector<Gtk::Widget*> sourcePills() const;
  int bottomSpace() const { return bottomSpace_; }
  bool readTimerPending() const { return readTimer_.active(); }
  CinematicBanner* banner() { return banner_.get(); }
  ArticleImage* headerImage() { return headerImage_.get(); }
  Gtk::Button* backButton() { return back_.get(); }
  GlassActionButton* digestButton() { return digest_.get(); }
  GlassActionButton* listenButton() { return listen_.get(); }
  GlassActionButton* shareButton() { return share_.get(); }
  Gtk::Box& miniPlayerSlot() { return miniSlot_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  Gtk::Widget& content() { return content_; }

 private:
  void buildHeader();
  void buildSources();
  void buildActionBar();
  void relabel();
  void rebuildChips();
  void restyleActions();
  void followPlayback();
  bool onScrollKey(GdkEventKey* event);
  void showMessage(std::string_view text);
  std::string sourceName() const;
  std::string language() const { return feedLanguage(ports_.feed); }

  FeedItemPtr item_;
  bool desktop_;
  FeedDetailsPorts ports_;
  int bottomSpace_ = 0;
  engine::Timer readTimer_;
  engine::TaskScope tasks_;

  // Top bar.
  Gtk::Box topBar_{Gtk::ORIENTATION_HORIZONTAL, 10};
  std::unique_ptr<Gtk::Button> back_;
  Gtk::Label topTitle_;
  // Scrolling content.
  Gtk::ScrolledWindow scroller_;
  Gtk::EventBox content_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<CinematicBanner> banner_;
  std::unique_ptr<ArticleImage> headerImage_;
  Gtk::Box text_{Gtk::ORIENTATION_VERTICAL, 14};
  Gtk::ScrolledWindow chipsScroller_;
  Gtk::Box chips_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box sourceRow_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Label rowSource_;
  Gtk::Image clock_;
  Gtk::Label age_;
  ColumnText title_;
  ColumnText body_;
  Gtk::Box sources_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label sourcesHeading_;
  Gtk::FlowBox pills_;
  Gtk::Button linkRow_;
  Gtk::Box linkBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label linkLabel_;
  Gtk::Image linkIcon_;
  Gtk::Box spacer_;
  // Page mode: the bar pinned under the content.
  Gtk::Box bottomBar_{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Box miniSlot_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<Gtk::Widget> miniPlayer_;
  Gtk::Box actionsRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  std::unique_ptr<GlassActionButton> digest_, listen_, share_;
  Glib::RefPtr<Gtk::GestureSwipe> swipe_;

  engine::Subscription languageSub_, profileSub_, playbackSub_, savedSub_;
  std::vector<sigc::connection> connections_;
};

}  // namespace vantrel
