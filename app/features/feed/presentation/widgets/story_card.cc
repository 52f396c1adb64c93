/*
 * Builds the text of a shareable story card from a feed item, loads its cover and blurred backdrop
 * through the image cache, and draws the card with cairo and Pango in fixed card units.
 * StoryCardContent::fromFeedItem picks the title, body and labels. StoryCardPictures::load fetches
 * the cover first and the glow second, blurring the glow on a background task. StoryCardWidget
 * either receives ready pictures or spawns that load itself. paint then stacks background, header,
 * cover or category tag, title, body and footer from top to bottom, scaled into the box it is
 * given.
 */
#include "app/features/feed/presentation/widgets/story_card.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "app/core/app_config.h"
#include "app/core/common_widgets/article_image.h"
#include "app/core/common_widgets/cairo_shapes.h"
#include "app/core/common_widgets/gaussian_blur.h"
#include "app/core/l10n/labels.h"
#include "app/core/services/image_cache.h"
#include "app/core/utils/headline_text.h"
#include "app/core/utils/text.h"
#include "engine/assets.h"
#include "engine/timing.h"

namespace vantrel {

// ---- content ---------------------------------------------------------------------------------

std::string segmentCardTitle(const std::optional<DailySegment>& segment, const FeedItem& item,
                             const AppLocalizations& texts) {
  // Without a segment the item's own title is used, so only segments get the horoscope and
  // subcategory fallbacks below.
  if (!segment) return item.title;
  // For horoscopes the sign's label comes before the stored title; a subcategory with no zodiac
  // label gives an empty sign and falls through to the title.
  if (segment->categoryKey() == "horoscope") {
    std::string sign = zodiacLabel(texts, segment->subcategory);
    if (!sign.empty()) return sign;
  }
  // A title of only whitespace counts as missing, which leaves the subcategory label as the last
  // resort.
  std::string title = text::trim(segment->title);
  if (!title.empty()) return title;
  return segmentSubcategoryLabel(texts, segment->subcategory);
}

std::string segmentCardBody(const std::optional<DailySegment>& segment, const FeedItem& item) {
  // Segments use their share body as it is; articles use the full text trimmed, and a missing one
  // counts as empty. Either way an empty result falls back to item.description.
  std::string body = segment ? segment->shareBody() : text::trim(item.fullArticle.value_or(""));
  return body.empty() ? item.description : body;
}

StoryCardContent StoryCardContent::fromFeedItem(const FeedItem& item,
                                                const AppLocalizations& texts) {
  StoryCardContent c;
  c.age = item.timeAgo;
  // Segment cards carry no image URL and set isArticle to false. The widget then skips picture
  // loading and draws a category tag instead of a cover.
  if (item.isSegment()) {
    c.title = segmentCardTitle(item.segment, item, texts);
    c.body = segmentCardBody(item.segment, item);
    // A segment-type item that has no segment gets an empty label, so paint draws no tag for it.
    c.categoryLabel = item.segment ? segmentCategoryLabel(texts, item.segment->category) : "";
    c.isArticle = false;
    return c;
  }
  c.title = item.title;
  c.body = item.description;
  // An empty URL leaves imageUrl unset.
  if (!item.imageUrl.empty()) c.imageUrl = item.imageUrl;
  c.categoryLabel = vantrel::categoryLabel(texts, item.category);
  return c;
}

// Example: "World" and "2h" give "World · 2h"; with one of them empty only the other is returned,
// and with both empty the result is empty.
std::string StoryCardContent::headerLabel() const {
  if (categoryLabel.empty()) return age;
  if (age.empty()) return categoryLabel;
  return categoryLabel + " · " + age;
}

std::string storyCardFooter() {
  std::string site = AppConfig::websiteUrl();
  // rfind(scheme, 0) == 0 is a prefix test that does not scan the rest of the string. Only the
  // first matching scheme is stripped.
  for (std::string scheme : {"https://", "http://"}) {
    if (site.rfind(scheme, 0) == 0) {
      site.erase(0, scheme.size());
      break;
    }
  }
  while (!site.empty() && site.back() == '/') site.pop_back();
  // Trailing slashes have already been removed one at a time, so a site ending in several of them
  // loses all of them.
  return "@vantrel • " + site;
}

// ---- pictures --------------------------------------------------------------------------------

namespace {

// The glow is blurred so strongly that a quarter of its decoded size loses nothing, and blurring
// the small copy is sixteen times less work.
constexpr int kGlowShrink = 4;
// The card's blur radius in its own units, and how the glow covers the card.
constexpr double kGlowSigma = 48;

// Shrinks the decoded glow picture by kGlowShrink on each side, copies it into an ARGB32 surface
// and blurs it in place, converting the blur radius from card units to pixels of the small copy.
// Example: if the cache returns 540 × 960, the copy is 135 × 240; 135/360 = 0.375 and 240/450 ≈
// 0.533, so pixelsPerUnit ≈ 0.533 and the sigma is about 25.6 pixels.
Cairo::RefPtr<Cairo::ImageSurface> blurredGlow(const Glib::RefPtr<Gdk::Pixbuf>& picture) {
  // The max keeps each side at least one pixel for pictures narrower or shorter than kGlowShrink.
  const int w = std::max(1, picture->get_width() / kGlowShrink);
  const int h = std::max(1, picture->get_height() / kGlowShrink);
  auto small = picture->scale_simple(w, h, Gdk::INTERP_BILINEAR);
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  {
    // The context lives only inside this block, so its drawing is finished before the flush and
    // the raw-pixel blur.
    auto cr = Cairo::Context::create(surface);
    Gdk::Cairo::set_source_pixbuf(cr, small, 0, 0);
    cr->paint();
  }
  // flush before reading get_data, and mark_dirty after, because the blur writes pixels without
  // cairo's knowledge.
  surface->flush();
  // The picture covers the card: one card unit is this many pixels of the small copy.
  const double pixelsPerUnit =
      std::max(double(w) / StoryCardWidget::kWidth, double(h) / StoryCardWidget::kHeight);
  gaussianBlurArgb32(surface->get_data(), w, h, surface->get_stride(), kGlowSigma * pixelsPerUnit);
  surface->mark_dirty();
  return surface;
}

}  // namespace

// The cover is fetched first, and if it fails the glow is not attempted. A card therefore has a
// glow only when it also has a cover.
engine::Task<StoryCardPictures> StoryCardPictures::load(std::optional<std::string> imageUrl) {
  StoryCardPictures pictures;
  // An unloadable URL returns both pictures empty without touching the cache.
  if (!ArticleImage::isLoadable(imageUrl)) co_return pictures;
  // Trimmed, so surrounding whitespace does not reach the cache.
  const std::string url = text::trim(*imageUrl);
  auto& cache = ImageCache::instance();
  try {
    pictures.cover = co_await cache.load(url, kCoverWidth, kCoverHeight);
  } catch (const std::exception&) {
    co_return pictures;  // the card shows its fallback
  }
  // A failed glow download or blur only empties the glow; the cover already loaded is kept.
  try {
    auto glow = co_await cache.load(url, kGlowWidth, kGlowHeight);
    // The lambda captures the pixbuf's RefPtr by value, which keeps a reference alive while the
    // blur runs off the calling thread.
    pictures.glow = co_await engine::runInBackground([glow] { return blurredGlow(glow); });
  } catch (const std::exception&) {
    pictures.glow = {};
  }
  co_return pictures;
}

// ---- drawing ---------------------------------------------------------------------------------

namespace {

constexpr double W = StoryCardWidget::kWidth;
constexpr double H = StoryCardWidget::kHeight;
constexpr double kSide = 18, kTopBottom = 16;
// 360 − 2 × 18 = 324 units between the side margins.
constexpr double kContentWidth = W - 2 * kSide;

// Splits 0xRRGGBB into its three bytes and scales each to 0–1; for example 0xFF8000 gives 1.0,
// 128/255 and 0.
void rgba(const Cairo::RefPtr<Cairo::Context>& cr, unsigned rgb, double alpha) {
  cr->set_source_rgba(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                      (rgb & 0xFF) / 255.0, alpha);
}

// How many device pixels one unit is, so icons and pictures are fetched at the size they land at.
double deviceScale(const Cairo::RefPtr<Cairo::Context>& cr) {
  // A one-unit horizontal step is mapped through the current transform, and its length is the
  // scale even under rotation. Values below one are raised to one.
  double dx = 1, dy = 0;
  cr->user_to_device_distance(dx, dy);
  return std::max(1.0, std::hypot(dx, dy));
}

// Fills the shape of a symbolic icon, size × size units, in the current source colour.
void paintIcon(const Cairo::RefPtr<Cairo::Context>& cr, const char* name, double x, double y,
               double size) {
  // Example: a 14-unit icon on a card drawn at scale 3 is looked up at 42 pixels.
  const int pixels = int(std::ceil(size * deviceScale(cr)));
  Glib::RefPtr<Gdk::Pixbuf> icon;
  // A missing theme icon or a lookup error leaves icon empty, and nothing is drawn.
  try {
    auto info =
        Gtk::IconTheme::get_default()->lookup_icon(name, pixels, Gtk::ICON_LOOKUP_FORCE_SIZE);
    if (info) icon = info.load_icon();
  } catch (const Glib::Error&) {
  }
  if (!icon) return;
  cr->save();
  cr->translate(x, y);
  // Maps the pixbuf's actual size back to size × size units, since the icon may not match the
  // pixel count that was requested.
  cr->scale(size / icon->get_width(), size / icon->get_height());
  // Only the icon's alpha is used as a mask, so its shape is filled with whatever source the
  // caller set.
  auto mask = Gdk::Cairo::create_surface_from_pixbuf(icon, 1);
  cr->mask(mask, 0, 0);
  cr->restore();
}

// A picture scaled to cover the box, centred, clipped to the current clip.
void paintCovering(const Cairo::RefPtr<Cairo::Context>& cr, const Cairo::RefPtr<Cairo::Surface>& s,
                   double sw, double sh, double x, double y, double w, double h, double alpha) {
  // The max makes the picture cover both sides and crops the overflow. Example: 720 × 405 into 324
  // × 176 gives max(0.45, 0.4346) = 0.45, so the picture is 324 × 182.25 and about 3.1 units are
  // cut from the top and from the bottom.
  const double scale = std::max(w / sw, h / sh);
  cr->save();
  cr->translate(x + (w - sw * scale) / 2, y + (h - sh * scale) / 2);
  cr->scale(scale, scale);
  cr->set_source(s, 0, 0);
  // GOOD filtering smooths the resampled picture, and PAD repeats the edge pixels instead of
  // fading to transparent where the surface ends.
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr->cobj()), CAIRO_EXTEND_PAD);
  cr->paint_with_alpha(alpha);
  cr->restore();
}

// A Pango layout whose lines break the same way at every scale: no hinted metrics, no rounded
// glyph positions, sizes in card units rather than points of the screen's resolution.
Glib::RefPtr<Pango::Layout> textLayout(const Cairo::RefPtr<Cairo::Context>& cr,
                                       const std::string& text, double size, bool bold,
                                       double width, int maxLines) {
  // Pango needs context_changed after the font options are set on its context, or the layout keeps
  // the metrics it already computed.
  auto layout = Pango::Layout::create(cr);
  PangoContext* context = layout->get_context()->gobj();
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  // Fixes the paragraph direction Pango falls back to, so the card's text is laid out left to
  // right.
  pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
  layout->context_changed();
  Pango::FontDescription font("Inter");
  // An absolute size in Pango units, so 22 means 22 card units whatever the screen's resolution.
  font.set_absolute_size(size * PANGO_SCALE);
  font.set_weight(bold ? Pango::WEIGHT_BOLD : Pango::WEIGHT_NORMAL);
  layout->set_font_description(font);
  // Pango requires valid UTF-8 in set_text.
  layout->set_text(text::validUtf8(text));
  layout->set_width(int(width * PANGO_SCALE));
  layout->set_wrap(Pango::WRAP_WORD_CHAR);
  // maxLines of zero or less leaves the height unbounded and the text unellipsized.
  if (maxLines > 0) {
    layout->set_ellipsize(Pango::ELLIPSIZE_END);
    // A negative height is a line count for Pango: −2 keeps at most two lines and ellipsizes the
    // last one.
    layout->set_height(-maxLines);
  }
  return layout;
}

// get_size reports Pango units, which are divided back into card units.
double layoutHeight(const Glib::RefPtr<Pango::Layout>& layout) {
  int w = 0, h = 0;
  layout->get_size(w, h);
  return double(h) / PANGO_SCALE;
}

double layoutWidth(const Glib::RefPtr<Pango::Layout>& layout) {
  int w = 0, h = 0;
  layout->get_size(w, h);
  return double(w) / PANGO_SCALE;
}

void showLayout(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Pango::Layout>& l,
                double x, double y) {
  // The current point becomes the layout's top-left corner.
  cr->move_to(x, y);
  l->show_in_cairo_context(cr);
}

// The picture behind everything: the article's picture blurred and faint, a purple glow slightly
// above the middle, and a shade that darkens towards the bottom.
struct AmbientGlow {
  // Paints three layers over the card, which the caller has already clipped: the blurred picture
  // at 0.38 opacity, then a radial gradient, then a vertical shade, each drawn over the one
  // before.
  static void paint(const Cairo::RefPtr<Cairo::Context>& cr, const StoryCardPictures& pictures) {
    if (pictures.glow) {
      paintCovering(cr, pictures.glow, pictures.glow->get_width(), pictures.glow->get_height(), 0,
                    0, W, H, 0.38);
    }
    // Centre at vertical alignment −0.45; radius 1.05 of the shorter side.
    const double cx = W / 2, cy = H / 2 - 0.45 * H / 2, radius = 1.05 * std::min(W, H);
    auto glow = Cairo::RadialGradient::create(cx, cy, 0, cx, cy, radius);
    glow->add_color_stop_rgba(0, 0x63 / 255.0, 0x22 / 255.0, 0xE0 / 255.0, 0.40);
    glow->add_color_stop_rgba(1, 0x63 / 255.0, 0x22 / 255.0, 0xE0 / 255.0, 0.0);
    cr->set_source(glow);
    // paint fills the whole clip, which is the card's rounded outline.
    cr->paint();
    auto shade = Cairo::LinearGradient::create(0, 0, 0, H);
    shade->add_color_stop_rgba(0, 0x0D / 255.0, 0x0D / 255.0, 0x12 / 255.0, 0.0);
    shade->add_color_stop_rgba(1, 0x0D / 255.0, 0x0D / 255.0, 0x12 / 255.0, 0.80);
    cr->set_source(shade);
    cr->paint();
  }
};

// "Listen & Read" with headphones on the brand gradient, fully rounded.
struct StoryCta {
  static constexpr double kHeight = 30, kIcon = 14, kPadX = 12, kGap = 6;
  static constexpr const char* kText = "Listen & Read";

  static double width(const Cairo::RefPtr<Cairo::Context>& cr) {
    auto text = textLayout(cr, kText, 12, true, 400, 1);
    return kPadX + kIcon + kGap + layoutWidth(text) + kPadX;
  }
  static void paint(const Cairo::RefPtr<Cairo::Context>& cr, double right, double middle) {
    auto text = textLayout(cr, kText, 12, true, 400, 1);
    const double w = kPadX + kIcon + kGap + layoutWidth(text) + kPadX;
    // The pill is placed by its right edge and its vertical middle.
    const double x = right - w, y = middle - kHeight / 2;
    auto brand = Cairo::LinearGradient::create(x, 0, x + w, 0);
    brand->add_color_stop_rgb(0, 0x63 / 255.0, 0x22 / 255.0, 0xE0 / 255.0);
    brand->add_color_stop_rgb(1, 0x7B / 255.0, 0x91 / 255.0, 0xF8 / 255.0);
    // A radius of half the height gives fully round ends.
    roundedRectPath(cr, x, y, w, kHeight, kHeight / 2);
    cr->set_source(brand);
    cr->fill();
    // White becomes the source for both the icon mask and the label.
    cr->set_source_rgb(1, 1, 1);
    paintIcon(cr, "audio-headphones-symbolic", x + kPadX, middle - kIcon / 2, kIcon);
    showLayout(cr, text, x + kPadX + kIcon + kGap, middle - layoutHeight(text) / 2);
  }
};

// The logo on the left, the badge on the right; 64 units high.
struct StoryHeader {
  static constexpr double kHeight = 64;

  static void paint(const Cairo::RefPtr<Cairo::Context>& cr, double top) {
    const double middle = top + kHeight / 2;
    // The badge is measured before anything is drawn, so the logo knows how much room is left.
    const double badge = StoryCta::width(cr);
    StoryCta::paint(cr, kSide + kContentWidth, middle);
    auto logo = logoPicture();
    // Without a logo only the badge is drawn.
    if (!logo) return;
    // 64 units high unless that would run into the badge; then as high as the room allows.
    const double room = kContentWidth - badge - 10;
    const double aspect = double(logo->get_width()) / logo->get_height();
    const double h = std::min(kHeight, room / aspect), w = h * aspect;
    cr->save();
    cr->translate(kSide, middle - h / 2);
    cr->scale(w / logo->get_width(), h / logo->get_height());
    Gdk::Cairo::set_source_pixbuf(cr, logo, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
    cr->paint();
    cr->restore();
  }

  static Glib::RefPtr<Gdk::Pixbuf> logoPicture() {
    // The static is initialised once per process. A failed load stores an empty pointer, so later
    // cards do not retry.
    static Glib::RefPtr<Gdk::Pixbuf> logo = [] {
      try {
        return Gdk::Pixbuf::create_from_file(
            engine::assetPath("assets/VANTREL - darkversion.png").string());
      } catch (const Glib::Error&) {
        return Glib::RefPtr<Gdk::Pixbuf>();
      }
    }();
    return logo;
  }
};

// The article's picture, full width, or a newspaper mark when there is none.
struct StoryCover {
  static constexpr double kHeight = 176, kRadius = 16, kFallbackIcon = 32;

  static void paint(const Cairo::RefPtr<Cairo::Context>& cr, double top,
                    const Glib::RefPtr<Gdk::Pixbuf>& cover) {
    // The clip rounds the picture's corners. restore drops the clip before the border is stroked.
    cr->save();
    roundedRectPath(cr, kSide, top, kContentWidth, kHeight, kRadius);
    cr->clip();
    if (cover) {
      // The final argument is the surface scale factor.
      auto surface = Gdk::Cairo::create_surface_from_pixbuf(cover, 1);
      paintCovering(cr, surface, cover->get_width(), cover->get_height(), kSide, top, kContentWidth,
                    kHeight, 1.0);
    } else {
      rgba(cr, 0x1C1C1E, 1.0);
      cr->paint();
      rgba(cr, 0x6322E0, 0.55);
      paintIcon(cr, "x-office-document-symbolic", kSide + (kContentWidth - kFallbackIcon) / 2,
                top + (kHeight - kFallbackIcon) / 2, kFallbackIcon);
    }
    cr->restore();
    // Inset by half a unit, so the one-unit stroke lies wholly inside the cover's edge.
    roundedRectPath(cr, kSide + 0.5, top + 0.5, kContentWidth - 1, kHeight - 1, kRadius);
    cr->set_source_rgba(1, 1, 1, 0.14);
    cr->set_line_width(1);
    cr->stroke();
  }
};

// A segment's category, small, bold and in capitals, on a translucent pill.
struct CategoryTag {
  static constexpr double kPadX = 10, kPadY = 5;

  // Returns the pill's height so the caller can move down past it.
  static double paint(const Cairo::RefPtr<Cairo::Context>& cr, double top,
                      const std::string& label) {
    // The label is limited to one ellipsized line that fits inside the padded content width.
    auto text = textLayout(cr, text::toUpper(label), 11, true, kContentWidth - 2 * kPadX, 1);
    auto attrs = Pango::AttrList();
    // Letter spacing of 0.8 units, in Pango units. set_attributes replaces the layout's attribute
    // list.
    auto spacing = Pango::Attribute::create_attr_letter_spacing(int(0.8 * PANGO_SCALE));
    attrs.insert(spacing);
    text->set_attributes(attrs);
    const double h = layoutHeight(text) + 2 * kPadY;
    // The pill's width is capped at the content width.
    const double w = std::min(kContentWidth, layoutWidth(text) + 2 * kPadX);
    roundedRectPath(cr, kSide, top, w, h, h / 2);
    cr->set_source_rgba(1, 1, 1, 0.14);
    // fill_preserve keeps the path for the outline stroke that follows.
    cr->fill_preserve();
    cr->set_source_rgba(1, 1, 1, 0.22);
    cr->set_line_width(0.8);
    cr->stroke();
    cr->set_source_rgb(1, 1, 1);
    showLayout(cr, text, kSide + kPadX, top + kPadY);
    return h;
  }
};

}  // namespace

// ---- the widget ------------------------------------------------------------------------------

std::unique_ptr<StoryCardWidget> StoryCardWidget::fromFeedItem(const FeedItem& item,
                                                               const AppLocalizations& texts) {
  // Passes no pictures, so the constructor decides whether to load them.
  return std::make_unique<StoryCardWidget>(StoryCardContent::fromFeedItem(item, texts));
}

StoryCardWidget::StoryCardWidget(StoryCardContent content,
                                 std::optional<StoryCardPictures> pictures)
    : content_(std::move(content)) {
  set_direction(Gtk::TEXT_DIR_LTR);
  // The title and header label are given to the accessibility layer, since the card's text exists
  // only as drawing.
  if (auto accessible = get_accessible()) {
    accessible->set_name(content_.title);
    accessible->set_description(content_.headerLabel());
  }
  // Three cases. Pictures that are given are taken as ready. An article with a loadable URL loads
  // them in the background and stays not ready until that finishes. Anything else has nothing to
  // wait for and is ready at once with empty pictures.
  if (pictures) {
    pictures_ = std::move(*pictures);
    picturesReady_ = true;
  } else if (content_.isArticle && ArticleImage::isLoadable(content_.imageUrl)) {
    tasks_.spawn(loadPictures());
  } else {
    picturesReady_ = true;
  }
}

StoryCardWidget::~StoryCardWidget() = default;

engine::Task<void> StoryCardWidget::loadPictures() {
  auto pictures = co_await StoryCardPictures::load(content_.imageUrl);
  // The task dies with the widget, so the widget is still here.
  pictures_ = std::move(pictures);
  picturesReady_ = true;
  // Repaints now that the cover and glow are in place.
  queue_draw();
}

Gtk::SizeRequestMode StoryCardWidget::get_request_mode_vfunc() const {
  // Constant size, so GTK does not ask for a height for a given width.
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}
// The card's own 360 × 450 unless it was given a size (the preview's is smaller).
void StoryCardWidget::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // get_size_request reports −1 when nothing was set, which gives a minimum of 0 and the natural
  // 360; a request of 200 gives 200 for both.
  int w = -1, h = -1;
  get_size_request(w, h);
  minimum = std::max(w, 0);
  natural = w > 0 ? w : kWidth;
}
void StoryCardWidget::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int w = -1, h = -1;
  get_size_request(w, h);
  minimum = std::max(h, 0);
  natural = h > 0 ? h : kHeight;
}

bool StoryCardWidget::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // paint fits the card into the allocation, keeping its aspect.
  paint(cr, get_allocated_width(), get_allocated_height());
  return true;
}

void StoryCardWidget::paint(const Cairo::RefPtr<Cairo::Context>& cr, double width,
                            double height) const {
  // A zero or negative box draws nothing.
  if (width <= 0 || height <= 0) return;
  cr->save();
  // The card keeps its 4:5 shape inside whatever box it is given.
  const double scale = std::min(width / W, height / H);
  cr->translate((width - W * scale) / 2, (height - H * scale) / 2);
  cr->scale(scale, scale);

  // Outer shape: the dark diagonal fill, the glow inside it, a faint border.
  roundedRectPath(cr, 0, 0, W, H, 24);
  cr->save();
  // clip_preserve keeps the rounded path for the fill. The save/restore pair then removes the
  // clip, so the border stroke is not cut in half.
  cr->clip_preserve();
  auto fill = Cairo::LinearGradient::create(0, 0, W, H);
  fill->add_color_stop_rgba(0, 0x0D / 255.0, 0x0D / 255.0, 0x12 / 255.0, 0.90);
  fill->add_color_stop_rgba(1, 0x14 / 255.0, 0x10 / 255.0, 0x20 / 255.0, 0.95);
  cr->set_source(fill);
  cr->fill();
  AmbientGlow::paint(cr, pictures_);
  cr->restore();
  // The half-unit inset and the 23.5 radius keep the border concentric with the 24-unit outer
  // shape.
  roundedRectPath(cr, 0.5, 0.5, W - 1, H - 1, 23.5);
  cr->set_source_rgba(1, 1, 1, 0.15);
  cr->set_line_width(1);
  cr->stroke();

  double y = kTopBottom;
  StoryHeader::paint(cr, y);
  // The title area starts at 16 + 64 + 12 = 92.
  y += StoryHeader::kHeight + 12;

  if (content_.isArticle) {
    StoryCover::paint(cr, y, pictures_.cover);
    // For articles the title then starts at 92 + 176 + 14 = 282.
    y += StoryCover::kHeight + 14;
  } else if (!content_.categoryLabel.empty()) {
    // A segment without a label leaves y at 92, so the title moves up.
    y += CategoryTag::paint(cr, y, content_.categoryLabel) + 14;
  }

  // The footer is measured first so that a segment's body can stop above it; footerTop is 450 − 16
  // − the footer's height.
  auto footer = textLayout(cr, storyCardFooter(), 12, false, kContentWidth, 1);
  footer->set_alignment(Pango::ALIGN_CENTER);
  const double footerTop = H - kTopBottom - layoutHeight(footer);

  auto title = textLayout(cr, formatHeadlineNoWidow(content_.title), 22, true, kContentWidth, 2);
  cr->set_source_rgb(1, 1, 1);
  showLayout(cr, title, kSide, y);
  y += layoutHeight(title) + 8;

  // Articles: two lines of summary. Segments: as many lines (up to 16) as the room above the
  // footer takes.
  auto body = textLayout(cr, content_.body, 14, false, kContentWidth, 2);
  if (!content_.isArticle) {
    // −1 limits the layout to one line, so the height measured next is a single line's height.
    body->set_height(-1);
    const double line = layoutHeight(body);
    // Example: if a line measures 17, y is 193 and footerTop is 419, then (419 − 12 − 193)/17 ≈
    // 12.6 gives 12 lines. The max guards against dividing by a zero height.
    const int lines = std::clamp(int((footerTop - 12 - y) / std::max(1.0, line)), 1, 16);
    body->set_height(-lines);
  }
  cr->set_source_rgba(1, 1, 1, 0.72);
  showLayout(cr, body, kSide, y);

  cr->set_source_rgba(1, 1, 1, 0.45);
  showLayout(cr, footer, kSide, footerTop);
  cr->restore();
}

}  // namespace vantrel
