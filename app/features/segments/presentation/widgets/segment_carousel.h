#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/common_widgets/glass.h"
#include "app/data/models/daily_segment.h"
#include "app/features/segments/presentation/segment_card_content.h"
#include "app/l10n/app_localizations.h"

namespace vantrel {

// How a segment's buttons look: in the digest or not, playing or not.
struct SegmentLook {
  bool saved = false;
  bool playing = false;
  bool operator==(const SegmentLook&) const = default;
};

struct SegmentActions {
  std::function<void(const DailySegment&)> digest;
  std::function<void(const DailySegment&)> listen;
};

// "+Digest" / "✓ Digest" and "Listen" / "Playing", side by side and equally wide.
class SegmentActionButtons : public Gtk::Box {
 public:
  SegmentActionButtons(const DailySegment& segment, const AppLocalizations& texts, SegmentLook look,
                       SegmentActions actions);
  void update(const DailySegment& segment, const AppLocalizations& texts, SegmentLook look);

  GlassActionButton& digestButton() { return digest_; }
  GlassActionButton& listenButton() { return listen_; }

 private:
  DailySegment segment_;
  SegmentActions actions_;
  GlassActionButton digest_;
  GlassActionButton listen_;
};

// One segment in a carousel: badge, title (two lines), body (four lines) and the two buttons.
class SegmentCarouselCard : public Gtk::Box {
 public:
  static constexpr int kHeight = 228;

  SegmentCarouselCard(const DailySegment& segment, const AppLocalizations& texts, SegmentLook look,
                      SegmentActions actions);
  void update(const DailySegment& segment, const AppLocalizations& texts, SegmentLook look);

  const DailySegment& segment() const { return segment_; }
  std::string badgeText() const {
    return badge_.get_visible() ? std::string(badge_.get_text()) : std::string();
  }
  bool symbolBadge() const { return badge_.get_style_context()->has_class("vt-segment-symbol"); }
  std::string titleText() const { return title_.get_text(); }
  std::string bodyText() const { return body_.get_text(); }
  SegmentActionButtons& buttons() { return buttons_; }

 private:
  DailySegment segment_;
  Gtk::Label badge_;
  Gtk::Label title_;
  Gtk::Label body_;
  SegmentActionButtons buttons_;
};

// The emoji and title above a carousel.
class SegmentSectionHeader : public Gtk::Box {
 public:
  SegmentSectionHeader(const std::string& emoji, const std::string& title);
  void setTitle(const std::string& title) { title_.set_text(title); }
  std::string titleText() const { return title_.get_text(); }

 private:
  Gtk::Label emoji_;
  Gtk::Label title_;
};

// A section of the segments page: its header over a horizontally scrolling row of cards, 10 px
// apart. Each card is the row's width less 28 px (at least 200, at most the row's width), so the
// next one peeks in. The mouse wheel over the row scrolls it sideways, and a card whose button
// takes the keyboard focus scrolls into view.
class SegmentCarousel : public Gtk::Box {
 public:
  static constexpr int kSpacing = 10;
  static constexpr int kPeek = 28;
  static constexpr int kMinCardWidth = 200;

  SegmentCarousel(const SegmentSection& section, const std::vector<DailySegment>& segments,
                  const AppLocalizations& texts,
                  const std::function<SegmentLook(const DailySegment&)>& lookOf,
                  const SegmentActions& actions);
  ~SegmentCarousel() override;

  // The card width for a row `available` pixels wide.
  static int cardWidthFor(int available);

  void update(const AppLocalizations& texts,
              const std::function<SegmentLook(const DailySegment&)>& lookOf);

  const SegmentSection& section() const { return section_; }
  std::string titleText() const { return header_.titleText(); }
  std::vector<SegmentCarouselCard*> cards();
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  int cardWidth() const { return cardWidth_; }

 private:
  bool onScroll(GdkEventScroll* event);
  void fitCards(int available);

  SegmentSection section_;
  SegmentSectionHeader header_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, kSpacing};
  std::vector<std::unique_ptr<SegmentCarouselCard>> cards_;
  int cardWidth_ = 0;
  sigc::connection allocConn_, scrollConn_, fitPending_;
};

}  // namespace vantrel
