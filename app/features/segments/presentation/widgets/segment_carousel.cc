/*
 * Builds the segment carousels. SegmentActionButtons pairs a Digest and a Listen button that pass
 * the card's current segment to the page's actions. SegmentCarouselCard is a fixed-height card
 * whose badge, title and body come from segmentCardContent, with those buttons at the bottom.
 * SegmentCarousel stacks a section header over a horizontally scrolled row of cards, sizes every
 * card to the width it is given less a peek, and turns the mouse wheel into sideways movement.
 * Each update method refreshes texts and look in place, so cards and their callbacks survive
 * language, playback and saved changes.
 */
#include "app/features/segments/presentation/widgets/segment_carousel.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

SegmentActionButtons::SegmentActionButtons(const DailySegment& segment,
                                           const AppLocalizations& texts, SegmentLook look,
                                           SegmentActions actions)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8),
      segment_(segment),
      actions_(std::move(actions)),
      digest_("list-add-symbolic", std::string(texts.segmentDigestAdd()), {.compact = true}),
      listen_("media-playback-start-symbolic", std::string(texts.feedListen()), {.compact = true}) {
  // Both buttons get equal width.
  set_homogeneous(true);
  pack_start(digest_, true, true);
  pack_start(listen_, true, true);
  // Clicks pass segment_, which update replaces, so each button acts on the card's latest segment.
  digest_.signal_clicked().connect([this] {
    if (actions_.digest) actions_.digest(segment_);
  });
  listen_.signal_clicked().connect([this] {
    if (actions_.listen) actions_.listen(segment_);
  });
  update(segment, texts, look);
  show_all_children();
}

void SegmentActionButtons::update(const DailySegment& segment, const AppLocalizations& texts,
                                  SegmentLook look) {
  segment_ = segment;
  // Saved shows the saved label, a check icon and the selected state; playing shows a pause icon.
  // Each flag is applied in both directions, so a card can switch back.
  digest_.setLabel(std::string(look.saved ? texts.segmentDigestSaved() : texts.segmentDigestAdd()));
  digest_.setIcon(look.saved ? "object-select-symbolic" : "list-add-symbolic");
  digest_.setSelected(look.saved);
  listen_.setLabel(std::string(look.playing ? texts.feedPlaying() : texts.feedListen()));
  listen_.setIcon(look.playing ? "media-playback-pause-symbolic" : "media-playback-start-symbolic");
  listen_.setSelected(look.playing);
}

SegmentCarouselCard::SegmentCarouselCard(const DailySegment& segment, const AppLocalizations& texts,
                                         SegmentLook look, SegmentActions actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      segment_(segment),
      buttons_(segment, texts, look, std::move(actions)) {
  get_style_context()->add_class("vt-segment-card");
  // The height is fixed; the carousel sets the width later through fitCards.
  set_size_request(-1, kHeight);
  badge_.set_halign(Gtk::ALIGN_START);
  badge_.set_ellipsize(Pango::ELLIPSIZE_END);
  // The badge is kept out of show_all_children below, so only update decides whether it shows, and
  // an empty badge stays hidden.
  badge_.set_no_show_all(true);
  title_.set_xalign(0.0);
  title_.set_line_wrap(true);
  title_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // The title is cut at 2 lines and the body at 4, keeping cards of one height.
  title_.set_lines(2);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.get_style_context()->add_class("vt-segment-title");
  body_.set_xalign(0.0);
  body_.set_yalign(0.0);
  body_.set_line_wrap(true);
  body_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  body_.set_lines(4);
  body_.set_ellipsize(Pango::ELLIPSIZE_END);
  body_.get_style_context()->add_class("vt-segment-body");
  // Long words must not widen the card: the labels ask for no width of their own.
  for (auto* label : {&badge_, &title_, &body_}) label->set_width_chars(1);
  pack_start(badge_, false, false);
  pack_start(title_, false, false);
  pack_start(body_, true, true);
  // pack_end keeps the buttons at the bottom, with the expanding body between them and the title.
  pack_end(buttons_, false, false);
  update(segment, texts, look);
  show_all_children();
}

void SegmentCarouselCard::update(const DailySegment& segment, const AppLocalizations& texts,
                                 SegmentLook look) {
  segment_ = segment;
  const auto content = segmentCardContent(segment, texts);
  badge_.set_text(content.badge);
  badge_.set_visible(!content.badge.empty());
  auto style = badge_.get_style_context();
  // Both classes are removed first, so a card that switches between a sign and a text badge ends
  // up with just one.
  style->remove_class("vt-segment-symbol");
  style->remove_class("vt-segment-badge");
  style->add_class(content.symbolBadge ? "vt-segment-symbol" : "vt-segment-badge");
  title_.set_text(content.title);
  body_.set_text(content.body);
  buttons_.update(segment, texts, look);
}

SegmentSectionHeader::SegmentSectionHeader(const std::string& emoji, const std::string& title)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8) {
  get_style_context()->add_class("vt-segment-section-header");
  emoji_.set_text(emoji);
  emoji_.get_style_context()->add_class("vt-segment-section-emoji");
  title_.set_text(title);
  title_.set_xalign(0.0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.get_style_context()->add_class("vt-segment-section-title");
  pack_start(emoji_, false, false);
  pack_start(title_, true, true);
  show_all_children();
}

SegmentCarousel::SegmentCarousel(const SegmentSection& section,
                                 const std::vector<DailySegment>& segments,
                                 const AppLocalizations& texts,
                                 const std::function<SegmentLook(const DailySegment&)>& lookOf,
                                 const SegmentActions& actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      section_(section),
      header_(std::string(section.emoji), std::string((texts.*section.title)())) {
  get_style_context()->add_class("vt-segment-carousel");
  header_.set_margin_start(16);
  header_.set_margin_end(16);
  row_.set_margin_start(16);
  row_.set_margin_end(16);
  row_.set_margin_bottom(6);
  for (const auto& segment : segments) {
    // Each card gets its own look and a copy of the shared actions.
    auto card = std::make_unique<SegmentCarouselCard>(segment, texts, lookOf(segment), actions);
    row_.pack_start(*card, false, false);
    cards_.push_back(std::move(card));
  }
  // The row scrolls sideways only.
  scroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroller_.set_overlay_scrolling(true);
  scroller_.add(row_);
  // Focus moving onto a card's button scrolls that card into view.
  row_.set_focus_hadjustment(scroller_.get_hadjustment());
  pack_start(header_, false, false);
  pack_start(scroller_, false, false);

  scroller_.add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  scrollConn_ = scroller_.signal_scroll_event().connect(
      sigc::mem_fun(*this, &SegmentCarousel::onScroll), false);
  // Changing size requests produces new allocations, so cards are refitted only when the computed
  // width changes. Example: a 400 px allocation less 16 px margins on each side leaves 368 px of
  // available width.
  allocConn_ = scroller_.signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    // Row margins are inside the scrolled area: the cards share what is left of the width.
    const int available = allocation.get_width() - row_.get_margin_start() - row_.get_margin_end();
    if (cardWidthFor(available) == cardWidth_) return;
    // Not from inside the allocation itself: a size request changed here would be ignored.
    fitPending_.disconnect();
    fitPending_ = Glib::signal_idle().connect([this, available] {
      fitCards(available);
      // Returning false makes the idle call run once.
      return false;
    });
  });
  // A starting width so the cards have a size before the first allocation arrives.
  fitCards(360);
  show_all_children();
}

// Disconnects the pending idle call, among others, so it cannot run on a destroyed carousel.
SegmentCarousel::~SegmentCarousel() {
  allocConn_.disconnect();
  scrollConn_.disconnect();
  fitPending_.disconnect();
}

// Leaves kPeek of the width for the next card, but never goes below kMinCardWidth unless even that
// exceeds the available width. An available width of 0 or less counts as 1 and gives a width of at
// most 1.
int SegmentCarousel::cardWidthFor(int available) {
  available = std::max(available, 1);
  return std::min(std::max(available - kPeek, kMinCardWidth), available);
}

void SegmentCarousel::fitCards(int available) {
  cardWidth_ = cardWidthFor(available);
  for (auto& card : cards_) card->set_size_request(cardWidth_, SegmentCarouselCard::kHeight);
}

void SegmentCarousel::update(const AppLocalizations& texts,
                             const std::function<SegmentLook(const DailySegment&)>& lookOf) {
  header_.setTitle(std::string((texts.*section_.title)()));
  // Each card is updated with its own stored segment, so the set of cards does not change.
  for (auto& card : cards_) card->update(card->segment(), texts, lookOf(card->segment()));
}

std::vector<SegmentCarouselCard*> SegmentCarousel::cards() {
  std::vector<SegmentCarouselCard*> out;
  for (auto& card : cards_) out.push_back(card.get());
  return out;
}

// Connected to run before the scroller's own handler; returning true consumes the event, false
// lets it pass to the page.
bool SegmentCarousel::onScroll(GdkEventScroll* event) {
  // Over the row, the wheel (plain or with Shift) moves the cards sideways; once the row is at
  // its end in that direction the page underneath scrolls instead.
  double delta = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP:
    case GDK_SCROLL_LEFT:
      delta = -1;
      break;
    case GDK_SCROLL_DOWN:
    case GDK_SCROLL_RIGHT:
      delta = 1;
      break;
    case GDK_SCROLL_SMOOTH:
      // A smooth scroll uses the larger axis, so a vertical wheel moves the row too.
      delta = std::abs(event->delta_x) > std::abs(event->delta_y) ? event->delta_x : event->delta_y;
      break;
  }
  // A zero delta, or any other direction, is left for the page.
  if (delta == 0) return false;
  auto adj = scroller_.get_hadjustment();
  const double page = adj->get_page_size();
  // The step grows more slowly than the page width: a page of 729 gives 81; a page of 0 falls back
  // to 60.
  const double step = page > 0 ? std::pow(page, 2.0 / 3.0) : 60.0;
  const double lower = adj->get_lower(), upper = adj->get_upper() - page;
  // The upper bound is raised to lower when the content is narrower than the page, since
  // std::clamp needs hi not below lo.
  const double target = std::clamp(adj->get_value() + delta * step, lower, std::max(lower, upper));
  if (target == adj->get_value()) return false;
  adj->set_value(target);
  return true;
}

}  // namespace vantrel
