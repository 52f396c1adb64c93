#include "app/features/feed/presentation/widgets/cinematic_banner.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/core/common_widgets/gaussian_blur.h"
#include "app/core/services/image_cache.h"
#include "app/core/utils/text.h"
#include "engine/timing.h"

namespace vantrel {

namespace {

// Paints `source` centred so that `scale` × its size covers a w × h box. The picture's edge
// pixels are repeated outwards, so that filtering does not fade the box's border.
void paintCentred(cairo_t* cr, cairo_surface_t* source, int sw, int sh, int w, int h,
                  double scale) {
  cairo_save(cr);
  cairo_translate(cr, (w - sw * scale) / 2, (h - sh * scale) / 2);
  cairo_scale(cr, scale, scale);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}

// 40 % black at the top, 20 % in the middle, 60 % at the bottom.
void paintShade(cairo_t* cr, int h) {
  cairo_pattern_t* shade = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgba(shade, 0.0, 0, 0, 0, 0.40);
  cairo_pattern_add_color_stop_rgba(shade, 0.5, 0, 0, 0, 0.20);
  cairo_pattern_add_color_stop_rgba(shade, 1.0, 0, 0, 0, 0.60);
  cairo_set_source(cr, shade);
  cairo_paint(cr);
  cairo_pattern_destroy(shade);
}

double coverScale(int sw, int sh, int w, int h) {
  return std::max(static_cast<double>(w) / sw, static_cast<double>(h) / sh);
}

}  // namespace

// Draws the composition when one matches its size, else the sharp picture with its shade.
class CinematicBanner::Canvas : public Gtk::DrawingArea {
 public:
  explicit Canvas(CinematicBanner& owner) : owner_(owner) {
    set_size_request(-1, kHeight);
    set_hexpand(true);
  }
  void setComposed(Cairo::RefPtr<Cairo::ImageSurface> surface) {
    composed_ = std::move(surface);
    queue_draw();
  }
  bool hasComposition(int w, int h) const {
    return composed_ && composed_->get_width() == w && composed_->get_height() == h;
  }

  // The picture at about the size it covers w × h with, sampled as the quick filter would: drawing
  // the whole decoded picture (1400 px wide) would first convert all of its pixels on this thread.
  const Glib::RefPtr<Gdk::Pixbuf>& standIn(int w, int h) {
    const auto& p = owner_.pixbuf_;
    const double s = coverScale(p->get_width(), p->get_height(), w, h);
    const int sw = std::max(1, static_cast<int>(std::ceil(p->get_width() * s)));
    const int sh = std::max(1, static_cast<int>(std::ceil(p->get_height() * s)));
    if (s >= 1.0) return p;
    if (!standIn_ || standIn_->get_width() != sw || standIn_->get_height() != sh) {
      standIn_ = p->scale_simple(sw, sh, Gdk::INTERP_NEAREST);
    }
    return standIn_;
  }

 protected:
  // The worker starts on the composition once the size is known, while the rest of the page is
  // laid out and drawn for the first time; a composition made lately for this picture and size
  // is drawn in that first frame already.
  void on_size_allocate(Gtk::Allocation& allocation) override {
    Gtk::DrawingArea::on_size_allocate(allocation);
    const int scale = get_scale_factor();
    const int w = allocation.get_width() * scale, h = allocation.get_height() * scale;
    if (w > 1 && h > 1) {
      lastWidth_ = w;
      lastHeight_ = h;
    }
    if (w <= 1 || h <= 1 || !owner_.pixbuf_ || hasComposition(w, h)) return;
    if (auto recent = Recent::instance().find(owner_.pixbuf_, w, h)) {
      owner_.showComposition(std::move(recent));
      return;
    }
    owner_.requestComposition(w, h);
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const int scale = get_scale_factor();
    const int w = get_allocated_width() * scale, h = get_allocated_height() * scale;
    if (w <= 0 || h <= 0) return true;
    cr->save();
    cr->scale(1.0 / scale, 1.0 / scale);
    if (hasComposition(w, h)) {
      standIn_.reset();
      cr->set_source(composed_, 0, 0);
      cr->paint();
    } else if (owner_.pixbuf_) {
      auto* c = cr->cobj();
      const auto& p = standIn(w, h);
      cairo_save(c);
      const double s = coverScale(p->get_width(), p->get_height(), w, h);
      cairo_translate(c, (w - p->get_width() * s) / 2, (h - p->get_height() * s) / 2);
      cairo_scale(c, s, s);
      // Shown for a frame or two until the composition is ready: the quick filter is enough.
      Gdk::Cairo::set_source_pixbuf(cr, p, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(c), CAIRO_FILTER_FAST);
      cairo_paint(c);
      cairo_restore(c);
      paintShade(c, h);
      owner_.requestComposition(w, h);
    }
    cr->restore();
    return true;
  }

 private:
  CinematicBanner& owner_;
  Cairo::RefPtr<Cairo::ImageSurface> composed_;
  Glib::RefPtr<Gdk::Pixbuf> standIn_;
};

int CinematicBanner::lastWidth_ = 0;
int CinematicBanner::lastHeight_ = 0;

CinematicBanner::CinematicBanner(const std::string& url) : url_(text::trim(url)) {
  get_style_context()->add_class("vt-reader-banner");
  set_size_request(-1, kHeight);
  set_hexpand(true);
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  set_transition_duration(150);
  if (!ArticleImage::isLoadable(url_)) {
    showFallback();
    return;
  }
  if (auto cached = ImageCache::instance().peek(url_, kDecodeWidth, std::nullopt)) {
    started_ = true;
    showPicture(cached);
    // The reader's column keeps its width from one article to the next: the composition for the
    // last banner's size starts now, while the page is still being built and laid out.
    if (lastWidth_ > 1 && lastHeight_ > 1) {
      if (auto recent = Recent::instance().find(pixbuf_, lastWidth_, lastHeight_)) {
        showComposition(std::move(recent));
      } else {
        requestComposition(lastWidth_, lastHeight_);
      }
    }
    return;
  }
  shimmer_ = std::make_unique<ShimmerBox>(std::nullopt, kHeight, 0);
  add(*shimmer_, "shimmer");
  shimmer_->show();
}

CinematicBanner::~CinematicBanner() {
  tasks_.cancelAll();
}

void CinematicBanner::on_map() {
  Gtk::Stack::on_map();
  if (!started_ && phase_ == Phase::loading) startLoading();
}

void CinematicBanner::startLoading() {
  started_ = true;
  tasks_.spawn([](CinematicBanner* self, std::string url) -> engine::Task<void> {
    Glib::RefPtr<Gdk::Pixbuf> pixbuf;
    try {
      pixbuf = co_await ImageCache::instance().load(url, kDecodeWidth, std::nullopt);
    } catch (const std::exception&) {
    }
    // The scope ends this task with the banner, so the banner is still here.
    if (!pixbuf) {
      self->showFallback();
      co_return;
    }
    self->showPicture(pixbuf);
  }(this, url_));
}

void CinematicBanner::showPicture(Glib::RefPtr<Gdk::Pixbuf> pixbuf) {
  pixbuf_ = std::move(pixbuf);
  phase_ = Phase::sharp;
  canvas_ = std::make_unique<Canvas>(*this);
  add(*canvas_, "picture");
  canvas_->show();
  set_visible_child(*canvas_);
}

void CinematicBanner::showFallback() {
  fallback_ = std::make_unique<ArticleImage>(
      std::nullopt,
      ArticleImage::Options{.height = kHeight, .fallbackIconSize = kFallbackIconSize});
  add(*fallback_, "fallback");
  fallback_->show();
  set_visible_child(*fallback_);
  phase_ = Phase::fallback;
}

void CinematicBanner::showComposition(Cairo::RefPtr<Cairo::ImageSurface> surface) {
  // A composition on its way for another size is no longer wanted.
  ++generation_;
  pendingWidth_ = surface->get_width();
  pendingHeight_ = surface->get_height();
  canvas_->setComposed(std::move(surface));
  phase_ = Phase::composed;
  composed_.emit();
}

void CinematicBanner::requestComposition(int width, int height) {
  if (width == pendingWidth_ && height == pendingHeight_) return;
  pendingWidth_ = width;
  pendingHeight_ = height;
  const unsigned generation = ++generation_;
  // Converting the picture is the worker's job too: the UI thread only hands over the pixbuf,
  // which nothing changes after decoding.
  tasks_.spawn([](CinematicBanner* self, unsigned generation, Glib::RefPtr<Gdk::Pixbuf> pixbuf,
                  std::shared_ptr<const Pixels> picture, int w, int h,
                  double unit) -> engine::Task<void> {
    struct Result {
      std::shared_ptr<const Pixels> picture;
      Pixels composed;
    };
    Result result = co_await engine::runInBackground([pixbuf, picture, w, h, unit]() {
      Result r;
      r.picture = picture ? picture : std::make_shared<const Pixels>(pixelsOf(pixbuf));
      r.composed = compose(*r.picture, w, h, unit);
      return r;
    });
    self->picture_ = result.picture;
    if (generation != self->generation_ || !self->canvas_) co_return;
    const auto& px = result.composed;
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, px.width, px.height);
    surface->flush();
    const int stride = surface->get_stride();
    for (int y = 0; y < px.height; ++y) {
      std::memcpy(surface->get_data() + y * stride, px.data.data() + y * px.stride, px.width * 4);
    }
    surface->mark_dirty();
    Recent::instance().keep(pixbuf, surface);
    self->showComposition(surface);
  }(this, generation, pixbuf_, picture_, width, height, canvas_ ? canvas_->get_scale_factor() : 1));
}

CinematicBanner::Recent& CinematicBanner::Recent::instance() {
  static Recent recent;
  return recent;
}

Cairo::RefPtr<Cairo::ImageSurface> CinematicBanner::Recent::find(
    const Glib::RefPtr<Gdk::Pixbuf>& picture, int w, int h) {
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->first != picture || it->second->get_width() != w || it->second->get_height() != h) {
      continue;
    }
    kept_.splice(kept_.begin(), kept_, it);
    return kept_.front().second;
  }
  return {};
}

void CinematicBanner::Recent::keep(const Glib::RefPtr<Gdk::Pixbuf>& picture,
                                   Cairo::RefPtr<Cairo::ImageSurface> surface) {
  if (!picture || !surface) return;
  if (find(picture, surface->get_width(), surface->get_height())) {
    kept_.front().second = std::move(surface);
    return;
  }
  kept_.emplace_front(picture, std::move(surface));
  if (kept_.size() > kKept) kept_.pop_back();
}

CinematicBanner::Pixels CinematicBanner::pixelsOf(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf) {
  Pixels out;
  out.width = pixbuf->get_width();
  out.height = pixbuf->get_height();
  out.stride = out.width * 4;
  out.data.resize(static_cast<size_t>(out.stride) * out.height);
  const int channels = pixbuf->get_n_channels();
  const bool alpha = pixbuf->get_has_alpha();
  const int rowstride = pixbuf->get_rowstride();
  const guint8* src = pixbuf->get_pixels();
  std::uint32_t alphaAll = 255;
  for (int y = 0; y < out.height; ++y) {
    const guint8* in = src + static_cast<size_t>(y) * rowstride;
    auto* row =
        reinterpret_cast<std::uint32_t*>(out.data.data() + static_cast<size_t>(y) * out.stride);
    if (!alpha) {
      // Opaque pixels need no premultiplying.
      for (int x = 0; x < out.width; ++x, in += channels) {
        row[x] = 0xFF000000u | (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
      }
      continue;
    }
    for (int x = 0; x < out.width; ++x, in += channels) {
      const std::uint32_t a = in[3];
      alphaAll &= a;
      const std::uint32_t r = in[0] * a / 255, g = in[1] * a / 255, b = in[2] * a / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  out.opaque = alphaAll == 255;
  return out;
}

CinematicBanner::Pixels CinematicBanner::compose(const Pixels& picture, int width, int height,
                                                 double unit) {
  Pixels out;
  out.width = std::max(1, width);
  out.height = std::max(1, height);
  out.stride = out.width * 4;
  out.data.assign(static_cast<size_t>(out.stride) * out.height, 0);
  if (picture.width <= 0 || picture.height <= 0) return out;

  // Cairo reads the copy in place; nothing here is shared with the UI thread.
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(picture.data.data()), CAIRO_FORMAT_ARGB32, picture.width,
      picture.height, picture.stride);
  cairo_surface_t* target = cairo_image_surface_create_for_data(
      out.data.data(), CAIRO_FORMAT_ARGB32, out.width, out.height, out.stride);
  const double cover = coverScale(picture.width, picture.height, out.width, out.height);

  cairo_t* cr = cairo_create(target);
  if (!picture.opaque) {
    paintCentred(cr, source, picture.width, picture.height, out.width, out.height,
                 cover * kBackdropScale);
    cairo_surface_flush(target);
    gaussianBlurArgb32(out.data.data(), out.width, out.height, out.stride, kBackdropSigma * unit);
    cairo_surface_mark_dirty(target);
  }
  paintCentred(cr, source, picture.width, picture.height, out.width, out.height, cover);
  paintShade(cr, out.height);
  cairo_surface_flush(target);
  gaussianBlurArgb32(out.data.data(), out.width, out.height, out.stride, kFilmSigma * unit);
  cairo_surface_mark_dirty(target);
  cairo_set_source_rgba(cr, 0, 0, 0, kFilmAlpha);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  cairo_surface_destroy(source);
  return out;
}

}  // namespace vantrel
