#pragma once
// The story card: a 4:5 portrait picture of one article or saved segment, made for posting on
// social networks. It is drawn with cairo and Pango in the units of a 360 × 450 box and scaled to
// whatever it is given, so the share sheet's small preview and the 1080 × 1350 image come from
// the same drawing, with text as sharp as the target allows. Its colours are dark whatever the
// app's theme is.

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/data/models/feed_item.h"
#include "app/l10n/app_localizations.h"
#include "engine/task.h"

namespace vantrel {

// The headline of a segment's card: the zodiac sign of a horoscope, else the segment's own title,
// else its subcategory's label; the item's title when the item carries no segment.
std::string segmentCardTitle(const std::optional<DailySegment>& segment, const FeedItem& item,
                             const AppLocalizations& texts);
// The segment's share body; the item's full text without a segment; the description when either
// comes out empty.
std::string segmentCardBody(const std::optional<DailySegment>& segment, const FeedItem& item);

// What a card shows.
struct StoryCardContent {
  std::string title;
  std::string body;
  std::optional<std::string> imageUrl;  // articles only
  std::string categoryLabel;
  std::string age;
  bool isArticle = true;

  static StoryCardContent fromFeedItem(const FeedItem& item, const AppLocalizations& texts);
  // The category label and the age joined by " · ", leaving out the empty ones.
  std::string headerLabel() const;
  bool operator==(const StoryCardContent&) const = default;
};

// The article picture, decoded at the card's fixed sizes.
struct StoryCardPictures {
  static constexpr int kGlowWidth = 540, kGlowHeight = 960;
  static constexpr int kCoverWidth = 720, kCoverHeight = 405;
  // The picture behind the card, already blurred.
  Cairo::RefPtr<Cairo::ImageSurface> glow;
  Glib::RefPtr<Gdk::Pixbuf> cover;

  // Both pictures through the image cache. A missing, broken or unreachable picture gives empty
  // ones (the card then shows its fallback); this never throws.
  static engine::Task<StoryCardPictures> load(std::optional<std::string> imageUrl);
};

// The footer: "@vantrel • " and the website without its scheme.
std::string storyCardFooter();

class StoryCardWidget : public Gtk::DrawingArea {
 public:
  static constexpr int kWidth = 360;
  static constexpr int kHeight = 450;

  // The card of an item as the preview shows it; it loads its picture itself.
  static std::unique_ptr<StoryCardWidget> fromFeedItem(const FeedItem& item,
                                                       const AppLocalizations& texts);

  // With pictures already loaded (the off-screen capture), or none to load them here.
  explicit StoryCardWidget(StoryCardContent content,
                           std::optional<StoryCardPictures> pictures = std::nullopt);
  ~StoryCardWidget() override;

  const StoryCardContent& content() const { return content_; }
  bool picturesReady() const { return picturesReady_; }

  // Draws the whole card into a width × height box (logical units of the context).
  void paint(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;

 private:
  engine::Task<void> loadPictures();

  StoryCardContent content_;
  StoryCardPictures pictures_;
  bool picturesReady_ = false;
  engine::TaskScope tasks_;
};

}  // namespace vantrel
