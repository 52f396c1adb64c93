#include "app/core/common_widgets/in_place_repaint.h"

#include <cairo-xlib.h>
#include <gdk/gdkx.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace vantrel {

namespace {

// A copy of the given square (window coordinates) of a surface that is being painted.
Cairo::RefPtr<Cairo::ImageSurface> copySquare(cairo_surface_t* from, const Gdk::Rectangle& square) {
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(from, &sx, &sy);
  auto copy = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32,
                                          static_cast<int>(std::ceil(square.get_width() * sx)),
                                          static_cast<int>(std::ceil(square.get_height() * sy)));
  cairo_surface_set_device_scale(copy->cobj(), sx, sy);
  auto cr = Cairo::Context::create(copy);
  cairo_set_source_surface(cr->cobj(), from, -square.get_x(), -square.get_y());
  cr->set_operator(Cairo::OPERATOR_SOURCE);
  cr->paint();
  copy->flush();
  return copy;
}

bool samePixels(const Cairo::RefPtr<Cairo::ImageSurface>& a,
                const Cairo::RefPtr<Cairo::ImageSurface>& b) {
  if (!a || !b || a->get_width() != b->get_width() || a->get_height() != b->get_height())
    return false;
  const int rowBytes = a->get_width() * 4;
  for (int y = 0; y < a->get_height(); ++y) {
    if (std::memcmp(a->get_data() + y * a->get_stride(), b->get_data() + y * b->get_stride(),
                    rowBytes) != 0)
      return false;
  }
  return true;
}

// A copy of `under` with something drawn over it (in the copy's own coordinates).
Cairo::RefPtr<Cairo::ImageSurface> drawnOver(
    const Cairo::RefPtr<Cairo::ImageSurface>& under,
    const std::function<void(const Cairo::RefPtr<Cairo::Context>&)>& draw) {
  auto result = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, under->get_width(),
                                            under->get_height());
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(under->cobj(), &sx, &sy);
  cairo_surface_set_device_scale(result->cobj(), sx, sy);
  auto cr = Cairo::Context::create(result);
  cr->set_source(under, 0, 0);
  cr->set_operator(Cairo::OPERATOR_SOURCE);
  cr->paint();
  cr->set_operator(Cairo::OPERATOR_OVER);
  draw(cr);
  result->flush();
  return result;
}

// `top` laid over `under`, as the window composes a scrolled view's cache over what lies under it.
Cairo::RefPtr<Cairo::ImageSurface> over(const Cairo::RefPtr<Cairo::ImageSurface>& top,
                                        const Cairo::RefPtr<Cairo::ImageSurface>& under) {
  return drawnOver(under, [&](const Cairo::RefPtr<Cairo::Context>& cr) {
    cr->set_source(top, 0, 0);
    cr->paint();
  });
}

// Whether the context's clip holds the whole rectangle (user coordinates).
bool clipHolds(cairo_t* cr, int x, int y, int width, int height) {
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  bool holds = false;
  if (list->status == CAIRO_STATUS_SUCCESS) {
    cairo_region_t* clip = cairo_region_create();
    for (int i = 0; i < list->num_rectangles; ++i) {
      const cairo_rectangle_t& r = list->rectangles[i];
      const int x1 = static_cast<int>(std::ceil(r.x)), y1 = static_cast<int>(std::ceil(r.y));
      const cairo_rectangle_int_t whole{x1, y1, static_cast<int>(std::floor(r.x + r.width)) - x1,
                                        static_cast<int>(std::floor(r.y + r.height)) - y1};
      if (whole.width > 0 && whole.height > 0) cairo_region_union_rectangle(clip, &whole);
    }
    const cairo_rectangle_int_t square{x, y, width, height};
    holds = cairo_region_contains_rectangle(clip, &square) == CAIRO_REGION_OVERLAP_IN;
    cairo_region_destroy(clip);
  }
  cairo_rectangle_list_destroy(list);
  return holds;
}

// Where the context's user origin lies on its target, when that is a whole pixel.
bool wholeOffset(cairo_t* cr, int& x, int& y) {
  double dx = 0, dy = 0;
  cairo_user_to_device(cr, &dx, &dy);
  x = static_cast<int>(std::lround(dx));
  y = static_cast<int>(std::lround(dy));
  return dx == x && dy == y;
}

}  // namespace

InPlaceRepaint::InPlaceRepaint(Gtk::Widget& widget, Paint paint)
    : widget_(widget), paint_(std::move(paint)) {
  draw_ = widget_.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) { return draw(cr); }, false);
  map_ = widget_.signal_map().connect([this] { watchToplevel(); });
  unmap_ = widget_.signal_unmap().connect([this] {
    unwatch();
    forget();
  });
  // A widget that moves is drawn again by GTK; until then its old square is not its own.
  allocate_ = widget_.signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    if (!(allocation == allocation_)) forget();
  });
  if (widget_.get_mapped()) watchToplevel();
}

InPlaceRepaint::~InPlaceRepaint() {
  draw_.disconnect();
  unwatch();
  map_.disconnect();
  unmap_.disconnect();
  allocate_.disconnect();
}

void InPlaceRepaint::unwatch() {
  for (auto& c : toplevelDraw_) c.disconnect();
  toplevelDraw_.clear();
  toplevel_ = nullptr;
  paintTarget_ = nullptr;
}

void InPlaceRepaint::watchToplevel() {
  unwatch();
  Gtk::Widget* toplevel = widget_.get_toplevel();
  if (!toplevel || !toplevel->get_is_toplevel()) return;
  toplevel_ = toplevel;
  toplevelDraw_.push_back(toplevel_->signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        paintTarget_ = cairo_get_target(cr->cobj());
        under_.clear();
        return false;
      },
      false));
  // After the toplevel has drawn everything, popovers and overlays included.
  toplevelDraw_.push_back(toplevel_->signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        toplevelDrawn(cr);
        paintTarget_ = nullptr;
        under_.clear();
        return false;
      },
      true));
  // The containers with windows of their own on the way (a scrolled view and its viewport, which
  // draws the widget into a pixel cache): what lies under the widget before they draw.
  for (Gtk::Widget* p = widget_.get_parent(); p && p != toplevel_; p = p->get_parent()) {
    if (!p->get_has_window()) continue;
    toplevelDraw_.push_back(p->signal_draw().connect(
        [this, p](const Cairo::RefPtr<Cairo::Context>& cr) {
          ancestorDraws(*p, cr);
          return false;
        },
        false));
  }
}

void InPlaceRepaint::forget() {
  backdrop_.clear();
  drawn_.clear();
  cache_.clear();
  cacheBackdrop_.clear();
  windowSurface_.clear();
  looks_.clear();
  window_ = nullptr;
  checking_ = false;
  clear_ = false;
}

void InPlaceRepaint::ancestorDraws(Gtk::Widget& ancestor, const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  if (!paintTarget_ || cairo_get_target(c) != paintTarget_) return;
  int ox = 0, oy = 0, x = 0, y = 0, wx = 0, wy = 0;
  if (!wholeOffset(c, ox, oy) || !widget_.translate_coordinates(ancestor, 0, 0, x, y) ||
      !widget_.translate_coordinates(*toplevel_, 0, 0, wx, wy))
    return;
  const int width = widget_.get_allocated_width(), height = widget_.get_allocated_height();
  if (!clipHolds(c, x, y, width, height)) return;
  under_ = copySquare(paintTarget_, Gdk::Rectangle(wx, wy, width, height));
}

bool InPlaceRepaint::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = widget_.get_allocated_width(), height = widget_.get_allocated_height();
  cairo_t* c = cr->cobj();
  cairo_surface_t* target = cairo_get_target(c);
  // Only while the toplevel paints its own window on X11; not for a picture of the window.
  GdkWindow* window = toplevel_ && toplevel_->get_window() ? toplevel_->get_window()->gobj() : nullptr;
  int x = 0, y = 0, wx = 0, wy = 0;
  bool keep = paintTarget_ && window && GDK_IS_X11_DISPLAY(gdk_window_get_display(window)) &&
              wholeOffset(c, x, y) && clipHolds(c, 0, 0, width, height) &&
              widget_.translate_coordinates(*toplevel_, 0, 0, wx, wy);
  // Drawn into a cache that the window lays over what lies under it: that must be known.
  const bool cached = target != paintTarget_;
  if (keep && cached) keep = static_cast<bool>(under_);
  const Gdk::Rectangle square(x, y, width, height);
  Cairo::RefPtr<Cairo::ImageSurface> before;
  if (keep) before = copySquare(target, square);
  cr->save();
  paint_(cr, width, height);
  cr->restore();
  if (!keep) {
    forget();
    return true;
  }
  auto after = copySquare(target, square);
  window_ = window;
  square_ = Gdk::Rectangle(wx, wy, width, height);
  allocation_ = widget_.get_allocation();
  if (cached) {
    cache_ = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(cairo_surface_reference(target), true));
    cacheSquare_ = square;
    cacheBackdrop_ = before;
    backdrop_ = over(before, under_);
    drawn_ = over(after, under_);
  } else {
    cache_.clear();
    cacheBackdrop_.clear();
    backdrop_ = before;
    drawn_ = after;
  }
  checking_ = true;
  clear_ = false;
  return true;
}

void InPlaceRepaint::toplevelDrawn(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (!checking_) return;
  checking_ = false;
  // The square as the paint leaves it: anything drawn over the widget shows up here.
  clear_ = samePixels(copySquare(cairo_get_target(cr->cobj()), square_), drawn_);
}

bool InPlaceRepaint::canRepaintInPlace() const {
  return clear_ && backdrop_ && window_ && widget_.get_mapped() && toplevel_ &&
         toplevel_->get_window() && toplevel_->get_window()->gobj() == window_ &&
         widget_.get_allocation() == allocation_;
}

void InPlaceRepaint::repaint(int look) {
  if (!canRepaintInPlace()) {
    ++redraws_;
    widget_.queue_draw();
    return;
  }
  // Straight onto the X window: a frame of GDK's would bring its double buffer and, without a
  // window manager, a round trip for the window manager's hints at every step.
  const int scale = gdk_window_get_scale_factor(window_);
  const int width = gdk_window_get_width(window_) * scale;
  const int height = gdk_window_get_height(window_) * scale;
  if (!windowSurface_) {
    GdkDisplay* display = gdk_window_get_display(window_);
    windowSurface_ = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(
        cairo_xlib_surface_create(gdk_x11_display_get_xdisplay(display),
                                  gdk_x11_window_get_xid(window_),
                                  gdk_x11_visual_get_xvisual(gdk_window_get_visual(window_)),
                                  width, height),
        true));
    cairo_surface_set_device_scale(windowSurface_->cobj(), scale, scale);
  } else {
    cairo_xlib_surface_set_size(windowSurface_->cobj(), width, height);
  }
  // Each look's square (its backdrop with the widget over it) is made here once and kept on the
  // X server beside the surface it goes to; a repaint then copies it there in one piece, so the
  // display never shows the backdrop without the widget, and nothing is uploaded again.
  const auto squareOf = [this](Cairo::RefPtr<Cairo::Surface>& kept, cairo_surface_t* beside,
                               const Cairo::RefPtr<Cairo::ImageSurface>& backdrop) {
    if (!kept) {
      auto pixels = drawnOver(backdrop, [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        paint_(cr, square_.get_width(), square_.get_height());
      });
      kept = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(
          cairo_surface_create_similar(beside, cairo_surface_get_content(beside),
                                       square_.get_width(), square_.get_height()),
          true));
      auto cr = Cairo::Context::create(kept);
      cr->set_source(pixels, 0, 0);
      cr->set_operator(Cairo::OPERATOR_SOURCE);
      cr->paint();
    }
    return kept->cobj();
  };
  const auto put = [](cairo_surface_t* on, const Gdk::Rectangle& at, cairo_surface_t* square) {
    cairo_t* cr = cairo_create(on);
    cairo_set_source_surface(cr, square, at.get_x(), at.get_y());
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, at.get_x(), at.get_y(), at.get_width(), at.get_height());
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(on);
  };
  KeptSquares& kept = looks_[look];
  // The view's cache as well: the window shows it again whenever it is repainted from it.
  if (cache_) put(cache_->cobj(), cacheSquare_, squareOf(kept.cache, cache_->cobj(), cacheBackdrop_));
  put(windowSurface_->cobj(), square_, squareOf(kept.window, windowSurface_->cobj(), backdrop_));
  gdk_display_flush(gdk_window_get_display(window_));
  ++inPlace_;
}

}  // namespace vantrel
