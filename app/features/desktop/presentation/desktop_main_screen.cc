/*
 * Builds the three-column desktop screen: a left stack (saved, segments), a center stack (feed,
 * originals) and a reader stack, each behind a clip, with an optional dock underneath. Pages come
 * from the factories in Pages, and an empty placeholder box stands in where a factory is absent.
 * The second-tab pages start as placeholders and are replaced at most once, by whichever comes
 * first: choosing their tab, the paint-then-idle path started by buildHiddenPagesSoon(), or the
 * kHiddenPagesLimit timer. Selections published on the shared DesktopArticleSelection swap the
 * reader widget. Because the timer, signal handlers and toggles capture this, the destructor
 * cancels and disconnects them.
 */
#include "app/features/desktop/presentation/desktop_main_screen.h"

namespace vantrel {

namespace {

// Returns an empty page-styled box; the caller owns it through the unique_ptr, and a stack only
// holds a reference to it.
std::unique_ptr<Gtk::Widget> placeholderPage() {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  box->get_style_context()->add_class("vt-page");
  return box;
}

}  // namespace

// The label is filled through applyLocalizations so that a later language change takes the same
// path as construction.
ReaderEmptyState::ReaderEmptyState(const AppLocalizations& texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  get_style_context()->add_class("vt-reader-empty");
  icon_.set_from_icon_name("accessories-dictionary-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon_.set_pixel_size(72);
  icon_.set_opacity(0.25);
  label_.get_style_context()->add_class("vt-reader-empty-label");
  pack_start(icon_, false, false);
  pack_start(label_, false, false);
  applyLocalizations(texts);
  show_all_children();
}

// Only the address of texts is kept, so that object must stay alive until applyLocalizations
// replaces it.
DesktopMainScreen::DesktopMainScreen(const AppLocalizations& texts, Pages pages)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), texts_(&texts), pages_(std::move(pages)), empty_(texts) {
  get_style_context()->add_class("vt-page");
  get_style_context()->add_class("vt-desktop");

  // Each factory receives the screen's selection, so a page can publish the article it wants read;
  // a null factory yields a placeholder.
  auto makePage = [this](const PageFactory& factory) {
    return factory ? factory(selection_) : placeholderPage();
  };
  saved_ = makePage(pages_.saved);
  // Segments and originals always start as placeholders, whatever their factories are; buildHidden
  // swaps in the real pages later.
  segments_ = placeholderPage();
  feed_ = makePage(pages_.feed);
  originals_ = placeholderPage();

  // Both toggles start on tab 0, and a click goes through setLeftTab/setCenterTab, which may build
  // the hidden page first.
  leftToggle_ = std::make_unique<DesktopPillToggle>(std::string(texts.desktopTabMyDigest()),
                                                    std::string(texts.desktopTabSegments()), 0,
                                                    [this](int tab) { setLeftTab(tab); });
  centerToggle_ = std::make_unique<DesktopPillToggle>(std::string(texts.desktopTabNewsFeed()),
                                                      std::string(texts.desktopTabOriginals()), 0,
                                                      [this](int tab) { setCenterTab(tab); });
  for (auto* toggle : {leftToggle_.get(), centerToggle_.get()}) {
    toggle->set_margin_start(12);
    toggle->set_margin_end(12);
    toggle->set_margin_top(12);
  }
  // Both pages of a column stay alive, so each keeps its scroll position and state.
  for (auto* stack : {&leftStack_, &centerStack_}) {
    stack->set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
    stack->set_transition_duration(160);
    stack->set_vexpand(true);
  }
  leftStack_.add(*saved_, "saved");
  leftStack_.add(*segments_, "segments");
  centerStack_.add(*feed_, "feed");
  centerStack_.add(*originals_, "originals");
  left_.pack_start(*leftToggle_, false, false);
  for (auto [clip, stack] :
       {std::pair{&leftClip_, &leftStack_}, std::pair{&centerClip_, &centerStack_},
        std::pair{&readerClip_, &readerStack_}}) {
    // EXTERNAL on both axes shows no scrollbar and does not make the clip's size follow its
    // content.
    clip->set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_EXTERNAL);
    clip->set_shadow_type(Gtk::SHADOW_NONE);
    clip->set_vexpand(true);
    clip->add(*stack);
    // ScrolledWindow::add wraps a non-scrollable child such as a Stack in a Viewport, which draws
    // its own shadow, so that one is cleared as well.
    if (auto* viewport = dynamic_cast<Gtk::Viewport*>(clip->get_child())) {
      viewport->set_shadow_type(Gtk::SHADOW_NONE);
    }
  }
  left_.pack_start(leftClip_, true, true);
  center_.pack_start(*centerToggle_, false, false);
  center_.pack_start(centerClip_, true, true);
  // At the start the reader stack holds only the empty state; showSelected adds and removes reader
  // widgets around it.
  readerStack_.add(empty_, "empty");
  readerStack_.set_vexpand(true);
  right_.pack_start(readerClip_, true, true);

  // 25 : 30 : 45 of the width: a grid of 100 equal columns; the one-pixel dividers are the right
  // borders of the first two columns.
  columns_.set_column_homogeneous(true);
  columns_.set_vexpand(true);
  columns_.set_hexpand(true);
  for (auto* c : {&left_, &center_}) c->get_style_context()->add_class("vt-column-divided");
  for (auto* c : {&left_, &center_, &right_}) {
    c->set_hexpand(true);
    // A minimum width of 0 lets the homogeneous grid shrink a column below its content's natural
    // width.
    c->set_size_request(0, -1);
  }
  // Spans 0–24, 25–54 and 55–99 cover the 100 grid columns: 25 + 30 + 45 = 100.
  columns_.attach(left_, 0, 0, 25, 1);
  columns_.attach(center_, 25, 0, 30, 1);
  columns_.attach(right_, 55, 0, 45, 1);
  pack_start(columns_, true, true);
  // The dock is optional; it sits below the columns and takes no extra height.
  if (pages_.dock) {
    dock_ = pages_.dock();
    pack_start(*dock_, false, false);
  }

  // The subscription is a member, so it ends together with the screen.
  selectionSub_ = selection_.listen([this](const FeedItemPtr& item) { showSelected(item); });
  show_all_children();
  // A stack shows its first visible child; pages built hidden would leave the other one showing.
  setLeftTab(0);
  setCenterTab(0);
  hiddenLimit_ =
      engine::Loop::current().schedule(kHiddenPagesLimit, [this] { buildHiddenPages(); });
}

// The timer and both signal callbacks capture this, so each one must be stopped before the members
// go away.
DesktopMainScreen::~DesktopMainScreen() {
  hiddenLimit_.cancel();
  afterPaint_.disconnect();
  hiddenIdle_.disconnect();
}

// Does nothing when the pages are already built or a build is already scheduled. With no frame
// clock yet (the widget is unrealized), it goes straight to the idle step.
void DesktopMainScreen::buildHiddenPagesSoon() {
  if (hiddenPagesBuilt() || afterPaint_.connected() || hiddenIdle_.connected()) return;
  auto clock = get_frame_clock();
  if (!clock) {
    buildNextHiddenPage();
    return;
  }
  // After the frame that shows what just arrived, not before it: making a page takes longer
  // than a frame.
  afterPaint_ = clock->signal_paint().connect([this] {
    afterPaint_.disconnect();
    buildNextHiddenPage();
  });
  // Requesting the paint phase makes a paint happen even when nothing else has queued one.
  clock->request_phase(Gdk::FRAME_CLOCK_PHASE_PAINT);
}

// At low priority each idle turn builds one page, and returning true repeats the turn until both
// are built. For example, turn 1 builds segments and returns true; turn 2 builds originals and
// returns false. If the segments tab was already chosen, the first turn builds originals.
void DesktopMainScreen::buildNextHiddenPage() {
  if (hiddenPagesBuilt() || hiddenIdle_.connected()) return;
  hiddenIdle_ = Glib::signal_idle().connect(
      [this] {
        if (!segmentsBuilt_) {
          buildSegments();
        } else {
          buildOriginals();
        }
        return !hiddenPagesBuilt();
      },
      Glib::PRIORITY_LOW);
}

// The timer path: it cancels the other two paths and builds both pages at once.
void DesktopMainScreen::buildHiddenPages() {
  hiddenLimit_.cancel();
  afterPaint_.disconnect();
  hiddenIdle_.disconnect();
  buildSegments();
  buildOriginals();
}

// Marks the page built before anything else, so it runs only once even when there is no factory.
// The placeholder is removed from the stack before the assignment destroys it. show() is needed
// because show_all_children ran before this page existed.
void DesktopMainScreen::buildHidden(bool& built, const PageFactory& factory,
                                    std::unique_ptr<Gtk::Widget>& page, Gtk::Stack& stack,
                                    const char* name) {
  if (built) return;
  built = true;
  if (hiddenPagesBuilt()) hiddenLimit_.cancel();
  if (!factory) return;  // the stand-in stays
  stack.remove(*page);
  page = factory(selection_);
  stack.add(*page, name);
  page->show();
}

void DesktopMainScreen::applyLocalizations(const AppLocalizations& texts) {
  texts_ = &texts;
  leftToggle_->setLabels(std::string(texts.desktopTabMyDigest()),
                         std::string(texts.desktopTabSegments()));
  centerToggle_->setLabels(std::string(texts.desktopTabNewsFeed()),
                           std::string(texts.desktopTabOriginals()));
  empty_.applyLocalizations(texts);
}

// Any value other than 1 means tab 0. The page is built before set_visible_child so that the real
// page, not the placeholder, becomes visible.
void DesktopMainScreen::setLeftTab(int tab) {
  leftTab_ = tab == 1 ? 1 : 0;
  if (leftTab_ == 1) buildSegments();
  leftToggle_->setSelected(leftTab_);
  leftStack_.set_visible_child(leftTab_ == 0 ? *saved_ : *segments_);
}

void DesktopMainScreen::setCenterTab(int tab) {
  centerTab_ = tab == 1 ? 1 : 0;
  if (centerTab_ == 1) buildOriginals();
  centerToggle_->setSelected(centerTab_);
  centerStack_.set_visible_child(centerTab_ == 0 ? *feed_ : *originals_);
}

// A null item counts as the empty id. Choosing the same article again keeps its reader; a null
// item, or no reader factory, shows the empty state. The old reader leaves the stack before it is
// destroyed.
void DesktopMainScreen::showSelected(const FeedItemPtr& item) {
  const std::string id = item ? item->id : std::string();
  if (id == readerId_) return;  // the same article keeps its reader
  readerId_ = id;
  if (reader_) {
    readerStack_.remove(*reader_);
    reader_.reset();
  }
  if (!item || !pages_.reader) {
    readerStack_.set_visible_child(empty_);
    return;
  }
  reader_ = pages_.reader(item);
  readerStack_.add(*reader_);
  reader_->show();
  readerStack_.set_visible_child(*reader_);
}

}  // namespace vantrel
