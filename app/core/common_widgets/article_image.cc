/*
 * Shows a network picture in a stack whose pages are named shimmer, picture and fallback. When the
 * image cache already holds a decode, the constructor shows it at once; otherwise it shows a
 * shimmer. On map, or on load() for deferred lists, fetchPicture awaits the cache and either adds
 * the picture page or switches to the fallback. Picture renders the decoded pixbuf once into a
 * surface of its pixel size and drops it. After a resize it calls the closure from makePicture,
 * which refills it from the cache or starts another load. Downloads run in tasks_.
 */
#include "app/core/common_widgets/article_image.h"

#include <glib.h>

#include <cmath>
#include <functional>

#include "app/core/services/image_cache.h"
#include "app/core/utils/text.h"
#include "engine/outcome.h"
#include "engine/task.h"

namespace vantrel {

namespace {

// Radius is clamped to half the shorter side: w = 100, h = 40, r = 30 gives r = 20. With topOnly
// the bottom corners are square.
void roundedPath(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double r,
                 bool topOnly) {
  r = std::min({r, w / 2, h / 2});
  const double b = topOnly ? 0 : r;
  cr->begin_new_sub_path();
  // The path runs clockwise in cairo's y-down space: top-right, bottom-right, bottom-left,
  // top-left.
  cr->arc(w - r, r, r, -M_PI / 2, 0);
  if (b > 0) {
    cr->arc(w - b, h - b, b, 0, M_PI / 2);
    cr->arc(b, h - b, b, M_PI / 2, M_PI);
  } else {
    cr->line_to(w, h);
    cr->line_to(0, h);
  }
  cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

// A theme that lacks vt_page_bg counts as dark. Otherwise a channel sum under 1.5 (average under
// 0.5) is dark.
bool darkTheme(const Glib::RefPtr<Gtk::StyleContext>& style) {
  Gdk::RGBA page;
  if (!style->lookup_color("vt_page_bg", page)) return true;
  return page.get_red() + page.get_green() + page.get_blue() < 1.5;
}

}  // namespace

// Draws the decoded picture centred so that it covers the whole box. The decoded picture is
// turned once into a surface of the box's own pixel size and then let go (the image cache keeps it
// while it is recent): a long list holds each picture at the size it is drawn, and a frame only
// copies pixels instead of converting and scaling the whole decoded picture again. When the box
// changes size the old surface is stretched until `wantSource` has brought the picture back.
class ArticleImage::Picture : public Gtk::DrawingArea {
 public:
  Picture(double radius, bool topOnly, std::function<void()> wantSource)
      : radius_(radius), topOnly_(topOnly), wantSource_(std::move(wantSource)) {}
  // Clearing asked_ lets a later size change ask for the source again.
  void set(Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
    source_ = std::move(pixbuf);
    asked_ = false;
    queue_draw();
  }
  // The pixel size of the surface drawn, (0, 0) before the first draw; for tests.
  std::pair<int, int> surfaceSize() const { return {surfaceWidth_, surfaceHeight_}; }
  bool holdsDecodedPicture() const { return static_cast<bool>(source_); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const int w = get_allocated_width(), h = get_allocated_height();
    if (w <= 0 || h <= 0) return true;
    // Works in device pixels: a 300 × 200 box at scale 2 gets a 600 × 400 surface.
    const int scale = std::max(1, get_scale_factor());
    const int pw = w * scale, ph = h * scale;
    // On a size change the held pixbuf is rendered and then let go. Without one, a request is sent
    // once, and the old surface is stretched meanwhile.
    if (pw != surfaceWidth_ || ph != surfaceHeight_) {
      if (source_) {
        render(pw, ph);
        source_.reset();
      } else if (!asked_ && wantSource_) {
        asked_ = true;
        wantSource_();
      }
    }
    // Nothing is drawn before the first render.
    if (!surface_) return true;
    roundedPath(cr, w, h, radius_, topOnly_);
    cr->clip();
    // At matching size this maps one surface pixel to one device pixel (300 / 600 at scale 2).
    // After a resize it stretches the old surface.
    cr->scale(static_cast<double>(w) / surfaceWidth_, static_cast<double>(h) / surfaceHeight_);
    cr->set_source(surface_, 0, 0);
    // The smoother filter is used only while stretching; an exact-size copy needs none.
    if (pw != surfaceWidth_ || ph != surfaceHeight_) {
      cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
    }
    cr->paint();
    return true;
  }

 private:
  void render(int pw, int ph) {
    const double sw = source_->get_width(), sh = source_->get_height();
    // Cover scale is the larger ratio. A 1200 × 800 source into 600 × 600 gives max(0.5, 0.75) =
    // 0.75, so 900 × 600, shifted 150 px left to centre the crop.
    const double cover = std::max(pw / sw, ph / sh);
    surface_ = Cairo::ImageSurface::create(
        source_->get_has_alpha() ? Cairo::FORMAT_ARGB32 : Cairo::FORMAT_RGB24, pw, ph);
    auto paint = Cairo::Context::create(surface_);
    paint->translate((pw - sw * cover) / 2, (ph - sh * cover) / 2);
    paint->scale(cover, cover);
    Gdk::Cairo::set_source_pixbuf(paint, source_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(paint->cobj()), CAIRO_FILTER_GOOD);
    paint->paint();
    surfaceWidth_ = pw;
    surfaceHeight_ = ph;
  }

  double radius_;
  bool topOnly_;
  std::function<void()> wantSource_;
  bool asked_ = false;
  Glib::RefPtr<Gdk::Pixbuf> source_;
  Cairo::RefPtr<Cairo::ImageSurface> surface_;
  int surfaceWidth_ = 0, surfaceHeight_ = 0;
};

// The grey box with a faint newspaper mark shown when there is no picture.
class ArticleImage::Fallback : public Gtk::DrawingArea {
 public:
  Fallback(double radius, bool topOnly, int iconSize)
      : radius_(radius), topOnly_(topOnly), iconSize_(iconSize) {
    get_style_context()->add_class("vt-image-fallback");
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    const bool dark = darkTheme(get_style_context());
    roundedPath(cr, w, h, radius_, topOnly_);
    if (dark) {
      cr->set_source_rgb(0x1C / 255.0, 0x1C / 255.0, 0x1E / 255.0);
    } else {
      cr->set_source_rgb(0xED / 255.0, 0xEF / 255.0, 0xF2 / 255.0);
    }
    cr->fill();
    // The icon's shape, filled in the accent colour at the theme's strength.
    auto theme = Gtk::IconTheme::get_default();
    Glib::RefPtr<Gdk::Pixbuf> icon;
    // A failed icon lookup or load leaves the plain grey box.
    try {
      auto info =
          theme->lookup_icon("x-office-document-symbolic", iconSize_, Gtk::ICON_LOOKUP_FORCE_SIZE);
      if (info) icon = info.load_icon();
    } catch (const Glib::Error&) {
    }
    if (!icon) return true;
    const double x = (w - icon->get_width()) / 2, y = (h - icon->get_height()) / 2;
    cr->set_source_rgba(0x63 / 255.0, 0x22 / 255.0, 0xE0 / 255.0, dark ? 0.55 : 0.40);
    // The icon serves as a mask, so only its alpha shape takes the accent colour, at 0.55 on dark
    // and 0.40 on light.
    auto mask = Gdk::Cairo::create_surface_from_pixbuf(icon, 1);
    cr->mask(mask, x, y);
    return true;
  }

 private:
  double radius_;
  bool topOnly_;
  int iconSize_;
};

ArticleImage::ArticleImage(std::optional<std::string> url, Options options)
    : url_(std::move(url)), options_(options) {
  get_style_context()->add_class("vt-article-image");
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(150);
  // -1 means no request in that direction.
  set_size_request(options_.width.value_or(-1), options_.height.value_or(-1));
  if (!options_.width) set_hexpand(true);
  if (isLoadable(url_)) {
    // The URL is kept trimmed, since isLoadable checked the trimmed form.
    url_ = text::trim(*url_);
    // A cached decode is shown without any task; started_ = true makes load() a no-op.
    auto cached = ImageCache::instance().peek(*url_, options_.decodeWidth, options_.decodeHeight);
    if (cached) {
      picture_ = makePicture();
      picture_->set(cached);
      add(*picture_, "picture");
      picture_->show();
      phase_ = Phase::loaded;
      started_ = true;
    } else {
      // Without a height the shimmer is given 0.
      shimmer_ = std::make_unique<ShimmerBox>(options_.width, options_.height.value_or(0),
                                              options_.radius);
      add(*shimmer_, "shimmer");
      shimmer_->show();
    }
  } else {
    showFallback();
  }
}

ArticleImage::~ArticleImage() = default;

bool ArticleImage::isLoadable(const std::optional<std::string>& url) {
  // A relative reference fails to parse, and a scheme other than http(s) or an empty host is
  // refused.
  if (!url) return false;
  const std::string trimmed = text::trim(*url);
  if (trimmed.empty()) return false;
  GUri* uri = g_uri_parse(trimmed.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  const bool hasHost = g_uri_get_host(uri) && *g_uri_get_host(uri);
  g_uri_unref(uri);
  return (scheme == "http" || scheme == "https") && hasHost;
}

Gtk::SizeRequestMode ArticleImage::get_request_mode_vfunc() const {
  return options_.aspect ? Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH
                         : Gtk::Stack::get_request_mode_vfunc();
}

void ArticleImage::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                        int& natural) const {
  if (options_.aspect) {
    // Height follows width: 320 × 9/16 gives 180.
    minimum = natural = static_cast<int>(std::lround(width * *options_.aspect));
    return;
  }
  Gtk::Stack::get_preferred_height_for_width_vfunc(width, minimum, natural);
}

void ArticleImage::on_map() {
  Gtk::Stack::on_map();
  // Every map calls load(), but it only starts while nothing has started.
  if (!options_.deferred) load();
}

void ArticleImage::load() {
  if (!started_ && phase_ == Phase::loading) startLoading();
}

// Unlike load(), this does not check started_; the picture's resize callback comes here too.
void ArticleImage::startLoading() {
  started_ = true;
  tasks_.spawn(fetchPicture(*url_));
}

engine::Task<void> ArticleImage::fetchPicture(std::string url) {
  auto loaded = co_await engine::attempt(
      ImageCache::instance().load(std::move(url), options_.decodeWidth, options_.decodeHeight));
  // A failed load and a null pixbuf both end in the fallback.
  if (!loaded || !loaded.value()) {
    showFallback();
    co_return;
  }
  if (picture_) {  // the box changed size and asked for the picture again
    picture_->set(loaded.value());
    co_return;
  }
  picture_ = makePicture();
  picture_->set(loaded.value());
  add(*picture_, "picture");
  picture_->show();
  // The switch crossfades over 150 ms, as set in the constructor.
  set_visible_child(*picture_);
  phase_ = Phase::loaded;
}

std::unique_ptr<ArticleImage::Picture> ArticleImage::makePicture() {
  // The closure uses this and picture_, both owned by this widget, which owns the picture.
  return std::make_unique<Picture>(options_.radius, options_.topCornersOnly, [this] {
    // From the cache's memory when it is still there, else read again in the background (the
    // file is on disk, so nothing is downloaded).
    if (auto cached =
            ImageCache::instance().peek(*url_, options_.decodeWidth, options_.decodeHeight)) {
      picture_->set(cached);
    } else {
      startLoading();
    }
  });
}

std::pair<int, int> ArticleImage::pictureSurfaceSize() const {
  return picture_ ? picture_->surfaceSize() : std::pair<int, int>{0, 0};
}

bool ArticleImage::holdsDecodedPicture() const {
  return picture_ && picture_->holdsDecodedPicture();
}

void ArticleImage::showFallback() {
  fallback_ = std::make_unique<Fallback>(options_.radius, options_.topCornersOnly,
                                         options_.fallbackIconSize);
  add(*fallback_, "fallback");
  fallback_->show();
  set_visible_child(*fallback_);
  phase_ = Phase::fallback;
}

}  // namespace vantrel
