#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/core/common_widgets/desktop_pill_toggle.h"
#include "app/features/desktop/presentation/desktop_article_selection.h"
#include "app/l10n/app_localizations.h"
#include "engine/loop.h"

namespace vantrel {

// The reader column when nothing is selected: a faint open book above "Read".
class ReaderEmptyState : public Gtk::Box {
 public:
  explicit ReaderEmptyState(const AppLocalizations& texts);
  void applyLocalizations(const AppLocalizations& texts) {
    label_.set_text(std::string(texts.readerEmpty()));
  }

 private:
  Gtk::Image icon_;
  Gtk::Label label_;
};

// The three columns (digest and segments | feed and originals | reader) above the dock.
class DesktopMainScreen : public Gtk::Box {
 public:
  using PageFactory = std::function<std::unique_ptr<Gtk::Widget>(DesktopArticleSelection&)>;
  using ReaderFactory = std::function<std::unique_ptr<Gtk::Widget>(const FeedItemPtr&)>;
  struct Pages {
    PageFactory saved, segments, feed, originals;
    ReaderFactory reader;  // null: the empty state stays until a reader exists
    std::function<std::unique_ptr<Gtk::Widget>()> dock;
  };

  // The pages behind the columns' second tabs (segments, originals) are not on screen at the
  // start: they are made when their tab is first chosen, when buildHiddenPagesSoon() has been
  // called and a frame has been painted after it, or kHiddenPagesLimit after the screen was made,
  // whichever comes first. The start then spends its time on what the listener sees.
  static constexpr engine::Millis kHiddenPagesLimit{3000};

  DesktopMainScreen(const AppLocalizations& texts, Pages pages);
  ~DesktopMainScreen() override;

  // The screen's first content is on its way (the feed has answered): the hidden pages follow
  // after the next painted frame, one per idle turn.
  void buildHiddenPagesSoon();
  bool hiddenPagesBuilt() const { return segmentsBuilt_ && originalsBuilt_; }

  void applyLocalizations(const AppLocalizations& texts);

  DesktopArticleSelection& selection() { return selection_; }
  int leftTab() const { return leftTab_; }
  int centerTab() const { return centerTab_; }
  void setLeftTab(int tab);
  void setCenterTab(int tab);
  DesktopPillToggle& leftToggle() { return *leftToggle_; }
  DesktopPillToggle& centerToggle() { return *centerToggle_; }
  // The widget the reader column shows now.
  Gtk::Widget* readerWidget() const { return reader_ ? reader_.get() : nullptr; }
  bool showingEmptyReader() const { return !reader_; }

 private:
  Gtk::Box* column(Gtk::Box& box, const char* name);
  void showSelected(const FeedItemPtr& item);
  // Makes the page behind a column's second tab, in place of its stand-in (once).
  void buildSegments() {
    buildHidden(segmentsBuilt_, pages_.segments, segments_, leftStack_, "segments");
  }
  void buildOriginals() {
    buildHidden(originalsBuilt_, pages_.originals, originals_, centerStack_, "originals");
  }
  void buildHidden(bool& built, const PageFactory& factory, std::unique_ptr<Gtk::Widget>& page,
                   Gtk::Stack& stack, const char* name);
  void buildHiddenPages();
  void buildNextHiddenPage();

  const AppLocalizations* texts_;
  Pages pages_;
  DesktopArticleSelection selection_;
  int leftTab_ = 0, centerTab_ = 0;
  std::string readerId_;

  Gtk::Grid columns_;
  Gtk::Box left_{Gtk::ORIENTATION_VERTICAL, 10}, center_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Box right_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<DesktopPillToggle> leftToggle_, centerToggle_;
  Gtk::Stack leftStack_, centerStack_, readerStack_;
  // Each column's pages sit in a clip that does not pass their minimum size on: the columns are
  // shares of the window, and a page asking for more than its share must not grow the window.
  Gtk::ScrolledWindow leftClip_, centerClip_, readerClip_;
  std::unique_ptr<Gtk::Widget> saved_, segments_, feed_, originals_, reader_, dock_;
  ReaderEmptyState empty_;
  bool segmentsBuilt_ = false, originalsBuilt_ = false;
  engine::Subscription selectionSub_;
  engine::Timer hiddenLimit_;
  sigc::connection afterPaint_, hiddenIdle_;
};

}  // namespace vantrel
