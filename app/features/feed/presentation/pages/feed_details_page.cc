/*
 * Builds the reader for one feed item, either as a full page with a back button and action bar or
 * as a desktop column without them. The constructor assembles the widget tree once. relabel,
 * rebuildChips, followPlayback and restyleActions then fill it from the ports, and they run again
 * on language, profile, playback and saved changes. The page also starts read tracking with a
 * timer that marks the item read, and opens source links in tasks held by tasks_. The destructor
 * stops the timer, the tasks and the key and button handlers.
 */
#include "app/features/feed/presentation/pages/feed_details_page.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>

#include "app/core/l10n/labels.h"
#include "app/core/utils/article_read_tracker.h"
#include "app/core/utils/headline_text.h"
#include "app/core/utils/text.h"

namespace vantrel {

namespace {

// Copies a localized string view into the std::string that the widget setters take.
std::string str(std::string_view view) {
  return std::string(view);
}

// A widget whose width never goes past `cap`: long source names are cut with an ellipsis inside.
template <class Base>
class Capped : public Base {
 public:
  explicit Capped(int cap) : cap_(cap) {}

 protected:
  // Asks the base widget for its sizes and lowers both to the cap. For example, a natural width of
  // 420 with a cap of 240 gives 240, while 180 stays 180.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Base::get_preferred_width_vfunc(minimum, natural);
    minimum = std::min(minimum, cap_);
    natural = std::min(natural, cap_);
  }

 private:
  int cap_;
};

// Loose lines for reading: 1.5 × the font's height.
void setReadingLineHeight(Gtk::Label& label) {
  // The attribute list is reference counted and the label takes its own reference, so this one is
  // released right after.
  PangoAttrList* attrs = pango_attr_list_new();
  pango_attr_list_insert(attrs, pango_attr_line_height_new(1.5));
  gtk_label_set_attributes(label.gobj(), attrs);
  pango_attr_list_unref(attrs);
}

Gtk::Label* pillLabel(const std::string& name) {
  // The label is managed, so the container it is packed into destroys it. It stays on one line
  // with an end ellipsis, so a long name is cut rather than wrapped.
  auto* label = Gtk::manage(new Gtk::Label(name));
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  label->set_single_line_mode(true);
  label->set_xalign(0.0);
  return label;
}

}  // namespace

FeedDetailsPage::FeedDetailsPage(FeedItemPtr item, bool desktopMode, FeedDetailsPorts ports)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      item_(std::move(item)),
      desktop_(desktopMode),
      ports_(std::move(ports)) {
  auto style = get_style_context();
  style->add_class("vt-page");
  style->add_class("vt-reader");
  style->add_class(desktop_ ? "vt-reader-column" : "vt-reader-page");

  // Top bar: back (page only) and the source label.
  topBar_.get_style_context()->add_class("vt-reader-topbar");
  // Only the full page gets a back button. In desktop mode back_ stays null, which relabel checks
  // before using it.
  if (!desktop_) {
    back_ = std::make_unique<Gtk::Button>();
    auto* icon = Gtk::manage(new Gtk::Image());
    icon->set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
    back_->add(*icon);
    back_->set_relief(Gtk::RELIEF_NONE);
    back_->get_style_context()->add_class("vt-reader-back");
    back_->signal_clicked().connect([this] {
      if (ports_.close) ports_.close();
    });
    topBar_.pack_start(*back_, false, false);
  }
  topTitle_.get_style_context()->add_class("vt-reader-toptitle");
  topTitle_.set_ellipsize(Pango::ELLIPSIZE_END);
  topTitle_.set_xalign(0.0);
  topBar_.pack_start(topTitle_, true, true);
  pack_start(topBar_, false, false);

  buildHeader();

  // Chips (not for originals), then the source row.
  chipsScroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  chipsScroller_.add(chips_);
  // no_show_all keeps show_all_children from revealing the chips row, so only rebuildChips decides
  // whether it is visible.
  chipsScroller_.set_no_show_all(true);
  text_.pack_start(chipsScroller_, false, false);
  rowSource_.get_style_context()->add_class("vt-reader-source");
  rowSource_.set_ellipsize(Pango::ELLIPSIZE_END);
  clock_.set_from_icon_name("document-open-recent-symbolic", Gtk::ICON_SIZE_MENU);
  clock_.set_pixel_size(14);
  clock_.get_style_context()->add_class("vt-secondary");
  age_.get_style_context()->add_class("vt-secondary");
  sourceRow_.pack_start(rowSource_, false, true);
  sourceRow_.pack_start(clock_, false, false);
  sourceRow_.pack_start(age_, false, false);
  text_.pack_start(sourceRow_, false, false);

  // Headline and text; both can be selected and copied.
  title_.get_style_context()->add_class("vt-reader-title");
  body_.get_style_context()->add_class("vt-reader-body");
  // Both labels also forward Page Up/Down, Home and End to the scroller. The handler is connected
  // before the default one, so the keys scroll even while a selectable label has focus.
  for (auto* label : {&title_, &body_}) {
    label->set_line_wrap(true);
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label->set_xalign(0.0);
    label->set_selectable(true);
    connections_.push_back(label->signal_key_press_event().connect(
        sigc::mem_fun(*this, &FeedDetailsPage::onScrollKey), false));
  }
  setReadingLineHeight(body_);
  // Screen readers (and the end-to-end test) find the headline and the sources heading as headings.
  for (Gtk::Label* heading : std::initializer_list<Gtk::Label*>{&title_, &sourcesHeading_}) {
    if (auto a = heading->get_accessible()) atk_object_set_role(a->gobj(), ATK_ROLE_HEADING);
  }
  text_.pack_start(title_, false, false);
  text_.pack_start(body_, false, false);

  buildSources();
  // The link to the full story at the source.
  linkRow_.set_relief(Gtk::RELIEF_NONE);
  linkRow_.get_style_context()->add_class("vt-reader-link");
  linkRow_.set_halign(Gtk::ALIGN_START);
  linkLabel_.set_line_wrap(true);
  linkLabel_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  linkLabel_.set_xalign(0.0);
  linkIcon_.set_from_icon_name("window-new-symbolic", Gtk::ICON_SIZE_MENU);
  linkBox_.pack_start(linkLabel_, false, true);
  linkBox_.pack_start(linkIcon_, false, false);
  linkRow_.add(linkBox_);
  linkRow_.set_no_show_all(true);
  // A missing address becomes an empty string, which openLink answers with the no-link message.
  linkRow_.signal_clicked().connect([this] { openLink(item_->sourceUrl.value_or("")); });
  text_.pack_start(linkRow_, false, false);
  const bool hasLink = !item_->isOriginal() && item_->sourceUrl && !item_->sourceUrl->empty();
  linkBox_.show_all();
  // The row is hidden for originals and for a missing or empty address. linkBox_ is shown first,
  // so only the row's own visibility needs setting.
  linkRow_.set_visible(hasLink);

  text_.get_style_context()->add_class("vt-reader-text");
  column_.pack_start(text_, false, false);
  column_.pack_start(spacer_, false, false);

  // The content takes the focus on a click, so the keyboard scrolls it from there.
  content_.set_visible_window(false);
  content_.set_can_focus(true);
  content_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  content_.add(column_);
  connections_.push_back(content_.signal_button_press_event().connect([this](GdkEventButton*) {
    content_.grab_focus();
    // Returning false leaves the press unhandled, so it keeps propagating after the focus moves.
    return false;
  }));
  connections_.push_back(content_.signal_key_press_event().connect(
      sigc::mem_fun(*this, &FeedDetailsPage::onScrollKey), false));
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(content_);
  scroller_.set_vexpand(true);
  pack_start(scroller_, true, true);

  // The action bar, the mini player and swipe-to-close exist only on the full page.
  if (!desktop_) buildActionBar();

  // show_all_children skips the widgets marked no_show_all; the calls below set their visibility.
  // The chips scroller's own children are shown here explicitly.
  show_all_children();
  chipsScroller_.show_all_children();
  relabel();
  rebuildChips();
  followPlayback();
  restyleActions();

  const auto& feed = ports_.feed;
  // Each listener is optional, and an unset one means that part never refreshes after
  // construction. Language changes redo the labels, the chips (whose texts are localized) and the
  // action labels.
  if (feed.listenLanguage) {
    languageSub_ = feed.listenLanguage([this] {
      relabel();
      rebuildChips();
      restyleActions();
    });
  }
  if (feed.listenProfile) profileSub_ = feed.listenProfile([this] { rebuildChips(); });
  if (feed.listenPlayback) {
    playbackSub_ = feed.listenPlayback([this] {
      followPlayback();
      restyleActions();
    });
  }
  if (feed.listenSaved) savedSub_ = feed.listenSaved([this] { restyleActions(); });

  // Read tracking: the set loads without waiting; ten seconds later the article counts as read,
  // unless the reader has gone (the timer goes with it).
  if (ports_.ensureReadLoaded) {
    // Injected loader and marker ports take precedence. Otherwise the shared read tracker is used,
    // and its tasks are spawned without being awaited.
    ports_.ensureReadLoaded();
  } else {
    engine::spawn(ArticleReadTracker::ensureLoaded());
  }
  readTimer_ = engine::Loop::current().schedule(kReaderReadDelay, [this] {
    if (ports_.markRead) {
      ports_.markRead(item_->id);
    } else {
      engine::spawn(ArticleReadTracker::mark(item_->id));
    }
  });
}

FeedDetailsPage::~FeedDetailsPage() {
  // The read timer, the link tasks and the key and button handlers all reach this page. They are
  // stopped here so none of them runs on a destroyed page.
  readTimer_.cancel();
  tasks_.cancelAll();
  for (auto& c : connections_) c.disconnect();
}

void FeedDetailsPage::buildHeader() {
  // The desktop column uses the cinematic banner and returns early. The page image takes the
  // banner's height and fallback icon size but the card's decode size.
  if (desktop_) {
    banner_ = std::make_unique<CinematicBanner>(item_->imageUrl);
    column_.pack_start(*banner_, false, false);
    return;
  }
  // The page shows the plain picture, as the card it was opened from does.
  headerImage_ = std::make_unique<ArticleImage>(
      item_->imageUrl,
      ArticleImage::Options{.height = CinematicBanner::kHeight,
                            .decodeWidth = FeedCard::kDecodeWidth,
                            .decodeHeight = FeedCard::kDecodeHeight,
                            .fallbackIconSize = CinematicBanner::kFallbackIconSize});
  // The widget name carries the item id; for example, id 42 gives image_42.
  headerImage_->set_name("image_" + item_->id);
  column_.pack_start(*headerImage_, false, false);
}

void FeedDetailsPage::buildSources() {
  sources_.get_style_context()->add_class("vt-reader-sources");
  sourcesHeading_.get_style_context()->add_class("vt-reader-sources-heading");
  sourcesHeading_.set_xalign(0.0);
  sources_.pack_start(sourcesHeading_, false, false);
  pills_.set_selection_mode(Gtk::SELECTION_NONE);
  // Start-aligned: a filling flow box would stretch short lines' pills across the column.
  pills_.set_halign(Gtk::ALIGN_START);
  pills_.set_homogeneous(false);
  pills_.set_column_spacing(8);
  pills_.set_row_spacing(8);
  // The per-line cap is high, so the flow box wraps by available width rather than by a child
  // count.
  pills_.set_max_children_per_line(64);
  pills_.set_can_focus(false);
  sources_.pack_start(pills_, false, false);
  text_.pack_start(sources_, false, false);
  sources_.set_no_show_all(true);

  // Only originals list sources. For other items the list is empty and the section stays hidden.
  const auto all = item_->isOriginal() ? item_->allSources() : std::vector<ArticleSource>{};
  for (const auto& source : all) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
    row->pack_start(*pillLabel(source.name), true, true);
    Gtk::Widget* pill = nullptr;
    // A blank or whitespace-only address counts as none; for example, "  " gives an inert pill.
    const std::string url = text::trim(source.url);
    if (url.empty()) {
      // Without an address the pill only names the source.
      auto* inert = Gtk::manage(new Capped<Gtk::Box>(kSourcePillMaxWidth));
      inert->pack_start(*row, true, true);
      pill = inert;
    } else {
      auto* icon = Gtk::manage(new Gtk::Image());
      icon->set_from_icon_name("window-new-symbolic", Gtk::ICON_SIZE_MENU);
      row->pack_start(*icon, false, false);
      auto* button = Gtk::manage(new Capped<Gtk::Button>(kSourcePillMaxWidth));
      button->set_relief(Gtk::RELIEF_NONE);
      button->add(*row);
      button->set_tooltip_text(source.name);
      // The tooltip and the accessible name carry the full source name, which the capped label may
      // cut.
      if (auto a = button->get_accessible()) a->set_name(source.name);
      button->signal_clicked().connect([this, url = source.url] { openLink(url); });
      pill = button;
    }
    pill->get_style_context()->add_class("vt-source-pill");
    pills_.add(*pill);
    // The flow box wraps each pill in a child of its own. That wrapper is made unfocusable, so
    // keyboard focus lands on the buttons only.
    if (auto* child = pill->get_parent()) child->set_can_focus(false);
  }
  sources_.show_all_children();
  sources_.set_visible(!all.empty());
}

void FeedDetailsPage::buildActionBar() {
  bottomBar_.get_style_context()->add_class("vt-reader-bar");
  bottomBar_.pack_start(miniSlot_, false, false);
  // The miniPlayer port may be unset or may return null. The slot is packed either way and then
  // stays empty.
  if (ports_.miniPlayer) {
    miniPlayer_ = ports_.miniPlayer();
    if (miniPlayer_) miniSlot_.pack_start(*miniPlayer_, false, false);
  }
  // The buttons start without labels; restyleActions and relabel set their icons and texts once
  // the bar exists.
  digest_ = std::make_unique<GlassActionButton>("list-add-symbolic", std::string(),
                                                GlassActionButton::Look{.primary = true});
  listen_ = std::make_unique<GlassActionButton>("media-playback-start-symbolic", std::string(),
                                                GlassActionButton::Look{});
  share_ = std::make_unique<GlassActionButton>("emblem-shared-symbolic", std::string(),
                                               GlassActionButton::Look{});
  actionsRow_.set_homogeneous(true);
  actionsRow_.pack_start(*digest_, true, true);
  actionsRow_.pack_start(*listen_, true, true);
  actionsRow_.pack_start(*share_, true, true);
  bottomBar_.pack_start(actionsRow_, false, false);
  pack_start(bottomBar_, false, false);
  digest_->signal_clicked().connect([this] {
    if (ports_.feed.toggleSaved) ports_.feed.toggleSaved(item_);
  });
  listen_->signal_clicked().connect([this] { feedListen(ports_.feed, item_); });
  share_->signal_clicked().connect([this] {
    if (ports_.feed.share) ports_.feed.share(item_);
  });

  // A quick flick to the right closes the page, with a mouse as with a finger.
  swipe_ = Gtk::GestureSwipe::create(*this);
  swipe_->set_touch_only(false);
  // Bubble phase: a drag that selects text is the label's, not a swipe.
  swipe_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  swipe_->signal_swipe().connect([this](double vx, double vy) { onSwipe(vx, vy); });
}

void FeedDetailsPage::relabel() {
  const auto& t = ports_.feed.texts();
  const std::string code = language();
  // Originals show a localized source label instead of the item's own source name.
  const std::string source = item_->isOriginal() ? str(t.feedOriginalSource()) : sourceName();
  topTitle_.set_text(source);
  rowSource_.set_text(source);
  const std::string age = item_->displayTimeAgoFor(code);
  age_.set_text(age);
  // The clock icon hides when the age is empty, so it never stands alone.
  clock_.set_visible(!age.empty());
  title_.set_text(formatHeadlineNoWidow(item_->titleFor(code)));
  auto full = item_->fullArticleFor(code);
  // The full article wins unless it is missing or blank. Then the description shows, and if that
  // is blank too the body is hidden.
  body_.set_text(full && !text::isBlank(*full) ? *full : item_->descriptionFor(code));
  body_.set_visible(!text::isBlank(body_.get_text().raw()));
  sourcesHeading_.set_text(str(t.readerSources()));
  // The text is the localized prefix followed by sourceName(), so a blank source name still gives
  // a complete phrase.
  linkLabel_.set_text(str(t.readerReadFullStoryAt()) + sourceName());
  if (auto a = linkRow_.get_accessible()) a->set_name(linkLabel_.get_text());
  // back_ and share_ exist only on the full page; both are null in desktop mode.
  if (back_) {
    back_->set_tooltip_text(str(t.readerBack()));
    if (auto a = back_->get_accessible()) a->set_name(str(t.readerBack()));
  }
  if (share_) share_->setLabel(str(t.feedShare()));
}

std::string FeedDetailsPage::sourceName() const {
  // A blank name reads like an absent one: the service's own name stands in, never an empty bar.
  const std::string name = text::trim(item_->sourceName);
  return name.empty() ? std::string("Vantrel") : name;
}

void FeedDetailsPage::rebuildChips() {
  // Chips are recreated on every call. The old labels were created with new and left unmanaged, so
  // they are removed and deleted here.
  for (auto* child : chips_.get_children()) {
    chips_.remove(*child);
    delete child;
  }
  if (item_->isOriginal()) {
    chipsScroller_.hide();
    return;
  }
  // Only membership is used, so the profile's order does not matter here. Without a profile port,
  // no category counts as subscribed.
  std::set<std::string> subscribed;
  if (ports_.feed.profileFilters) {
    const auto categories = ports_.feed.profileFilters().categories;
    subscribed.insert(categories.begin(), categories.end());
  }
  const auto chips = readerCategoryChips(*item_, subscribed);
  const auto& t = ports_.feed.texts();
  for (const auto& chip : chips) {
    // The label is created unmanaged; the deletion loop at the top of this method ends its life on
    // the next rebuild.
    auto* label = new Gtk::Label(categoryLabel(t, chip.key));
    label->get_style_context()->add_class("vt-chip");
    if (chip.subscribed) label->get_style_context()->add_class("vt-selected");
    chips_.pack_start(*label, false, false);
    label->show();
  }
  chipsScroller_.set_visible(!chips.empty());
  if (!chips.empty()) chips_.show();
}

std::vector<std::string> FeedDetailsPage::chipLabels() const {
  std::vector<std::string> out;
  // Returns the chip texts in display order, skipping any child that is not a label.
  for (auto* child : const_cast<Gtk::Box&>(chips_).get_children()) {
    if (auto* label = dynamic_cast<Gtk::Label*>(child)) out.push_back(label->get_text());
  }
  return out;
}

// Returns one flag per chip, true where the chip carries the selected style that rebuildChips
// gives subscribed categories.
std::vector<bool> FeedDetailsPage::chipHighlights() const {
  std::vector<bool> out;
  for (auto* child : const_cast<Gtk::Box&>(chips_).get_children()) {
    out.push_back(child->get_style_context()->has_class("vt-selected"));
  }
  return out;
}

std::vector<Gtk::Widget*> FeedDetailsPage::sourcePills() const {
  std::vector<Gtk::Widget*> out;
  for (auto* child : const_cast<Gtk::FlowBox&>(pills_).get_children()) {
    // Each pill sits inside its flow box child. This unwraps it and returns the buttons or inert
    // boxes built in buildSources.
    if (auto* bin = dynamic_cast<Gtk::Bin*>(child); bin && bin->get_child()) {
      out.push_back(bin->get_child());
    }
  }
  return out;
}

void FeedDetailsPage::restyleActions() {
  // There is nothing to style in desktop mode, where the action bar is never built.
  if (!digest_) return;
  const auto& t = ports_.feed.texts();
  const FeedCardLook look = feedCardLook(ports_.feed, item_);
  digest_->setIcon(look.saved ? "object-select-symbolic" : "list-add-symbolic");
  digest_->setLabel(str(look.saved ? t.feedInDigest() : t.feedAddToDigest()));
  listen_->setIcon(look.playing ? "media-playback-pause-symbolic"
                                : "media-playback-start-symbolic");
  listen_->setLabel(str(look.playing ? t.feedPlaying() : t.feedListen()));
  share_->setLabel(str(t.feedShare()));
}

void FeedDetailsPage::followPlayback() {
  const auto status =
      ports_.feed.playback ? ports_.feed.playback().status : PlaybackStatus::stopped;
  // The spacer's height reserves room at the end of the column, as readerBottomSpace computes it
  // from the mode and the status.
  bottomSpace_ = readerBottomSpace(desktop_, status);
  spacer_.set_size_request(-1, bottomSpace_);
}

void FeedDetailsPage::onSwipe(double velocityX, double velocityY) {
  // Swipes never close the desktop column. readerSwipeCloses decides which velocities count as a
  // close.
  if (desktop_ || !readerSwipeCloses(velocityX, velocityY)) return;
  if (ports_.close) ports_.close();
}

bool FeedDetailsPage::onScrollKey(GdkEventKey* event) {
  // Keys held with Ctrl or Alt are left to other handlers; returning false passes the event on.
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return false;
  auto adj = scroller_.get_vadjustment();
  // One page step is the page increment, or the visible height when no increment is set.
  const double page =
      adj->get_page_increment() > 0 ? adj->get_page_increment() : adj->get_page_size();
  double target = adj->get_value();
  switch (event->keyval) {
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      target += page;
      break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      target -= page;
      break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      target = adj->get_lower();
      break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      // End aims at the start of the last full page, which is upper minus page size.
      target = adj->get_upper() - adj->get_page_size();
      break;
    default:
      return false;
  }
  // The target is clamped into range. For example, with lower 0, upper 1000 and page 300, a value
  // of 600 plus a Page Down of 300 gives 900, cut to 700.
  adj->set_value(std::clamp(target, adj->get_lower(), adj->get_upper() - adj->get_page_size()));
  // Returning true marks the key handled, so the label or box does not process it as well.
  return true;
}

void FeedDetailsPage::showMessage(std::string_view text) {
  // Without a message port, the text is dropped silently.
  if (ports_.showMessage) ports_.showMessage(std::string(text));
}

void FeedDetailsPage::openLink(const std::string& url) {
  const ReaderLink link = readerLinkFor(url);
  // An empty link shows the no-link message; a rejected one does nothing at all.
  if (link.kind == ReaderLink::Kind::empty) {
    showMessage(ports_.feed.texts().readerNoSourceLink());
    return;
  }
  if (link.kind == ReaderLink::Kind::rejected) return;
  // The coroutine lambda captures nothing and takes its arguments by value, so the page pointer,
  // launcher and target live in its frame across the wait.
  tasks_.spawn([](FeedDetailsPage* self, std::shared_ptr<engine::UrlLauncher> launcher,
                  std::string target) -> engine::Task<void> {
    bool opened = false;
    // With no launcher port the link counts as failed, and the failure message shows.
    if (launcher) opened = co_await launcher->launch(std::move(target));
    // The scope ends this task with the reader: past the wait the reader is still shown.
    if (!opened) self->showMessage(self->ports_.feed.texts().readerLinkFailed());
  }(this, ports_.urlLauncher, link.url));
}

}  // namespace vantrel
