#include "app/core/common_widgets/article_image.h"

#include <glib.h>

#include <cmath>

#include "app/core/services/image_cache.h"
#include "app/core/utils/text.h"
#include "engine/outcome.h"
#include "engine/task.h"

namespace vantrel {

namespace {

void roundedPath(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double r,
                 bool topOnly) {
  r = std::min({r, w / 2, h / 2});
  const double b = topOnly ? 0 : r;
  cr->begin_new_sub_path();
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

bool darkTheme(const Glib::RefPtr<Gtk::StyleContext>& style) {
  Gdk::RGBA page;
  if (!style->lookup_color("vt_page_bg", page)) return true;
  return page.get_red() + page.get_green() + page.get_blue() < 1.5;
}

}  // namespace

// Draws the decoded picture centred so that it covers the whole box.
class ArticleImage::Picture : public Gtk::DrawingArea {
 public:
  Picture(double radius, bool topOnly) : radius_(radius), topOnly_(topOnly) {}
  void set(Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
    pixbuf_ = std::move(pixbuf);
    queue_draw();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    if (!pixbuf_) return true;
    const double w = get_allocated_width(), h = get_allocated_height();
    const double pw = pixbuf_->get_width(), ph = pixbuf_->get_height();
    const double scale = std::max(w / pw, h / ph);
    roundedPath(cr, w, h, radius_, topOnly_);
    cr->clip();
    cr->translate((w - pw * scale) / 2, (h - ph * scale) / 2);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, pixbuf_, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
    cr->paint();
    return true;
  }

 private:
  double radius_;
  bool topOnly_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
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
    try {
      auto info =
          theme->lookup_icon("x-office-document-symbolic", iconSize_, Gtk::ICON_LOOKUP_FORCE_SIZE);
      if (info) icon = info.load_icon();
    } catch (const Glib::Error&) {
    }
    if (!icon) return true;
    const double x = (w - icon->get_width()) / 2, y = (h - icon->get_height()) / 2;
    cr->set_source_rgba(0x63 / 255.0, 0x22 / 255.0, 0xE0 / 255.0, dark ? 0.55 : 0.40);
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
  set_size_request(options_.width.value_or(-1), options_.height.value_or(-1));
  if (!options_.width) set_hexpand(true);
  if (isLoadable(url_)) {
    url_ = text::trim(*url_);
    auto cached = ImageCache::instance().peek(*url_, options_.decodeWidth, options_.decodeHeight);
    if (cached) {
      picture_ = std::make_unique<Picture>(options_.radius, options_.topCornersOnly);
      picture_->set(cached);
      add(*picture_, "picture");
      picture_->show();
      phase_ = Phase::loaded;
      started_ = true;
    } else {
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
    minimum = natural = static_cast<int>(std::lround(width * *options_.aspect));
    return;
  }
  Gtk::Stack::get_preferred_height_for_width_vfunc(width, minimum, natural);
}

void ArticleImage::on_map() {
  Gtk::Stack::on_map();
  if (!options_.deferred) load();
}

void ArticleImage::load() {
  if (!started_ && phase_ == Phase::loading) startLoading();
}

void ArticleImage::startLoading() {
  started_ = true;
  tasks_.spawn(fetchPicture(*url_));
}

engine::Task<void> ArticleImage::fetchPicture(std::string url) {
  auto loaded = co_await engine::attempt(
      ImageCache::instance().load(std::move(url), options_.decodeWidth, options_.decodeHeight));
  if (!loaded || !loaded.value()) {
    showFallback();
    co_return;
  }
  picture_ = std::make_unique<Picture>(options_.radius, options_.topCornersOnly);
  picture_->set(loaded.value());
  add(*picture_, "picture");
  picture_->show();
  set_visible_child(*picture_);
  phase_ = Phase::loaded;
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
