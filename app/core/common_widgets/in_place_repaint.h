#pragma once
#include <gtkmm.h>

#include <functional>
#include <map>
#include <vector>

namespace vantrel {

// Repaints a small widget whose look changes on its own (a pulsing dot) straight onto its window,
// without a frame of the window. GTK 3 redraws any part of a window from the top of the widget tree
// down, through every container on the way, and makes a frame for it (a double buffer, and under
// X a round trip for the window manager's hints); for a dot that changes a dozen times a second,
// that is nearly all the client costs while it sits idle.
//
// Each time the window paints the widget in full, this keeps what lies under the widget (the
// pixels its parents drew; inside a scrolled view, those of the view's pixel cache over what lies
// under the view) and checks at the end of the paint that the window shows exactly that with the
// widget over it, with nothing drawn on top. A later repaint() then paints that backdrop and the
// widget's new look over the widget's square alone, in the window and in the view's cache. Whenever this cannot be sure what the square shows (nothing painted yet, something drawn
// over the widget, the widget moved, not an X11 window), repaint() asks GTK for an ordinary redraw
// of the widget, which also brings the kept pixels up to date.
class InPlaceRepaint {
 public:
  // Draws the widget's look over its backdrop, in the widget's own coordinates.
  using Paint = std::function<void(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height)>;

  // The widget must outlive this (make it a member declared after the widget); it should have no
  // window of its own. This draws the widget: don't connect another draw handler to it.
  InPlaceRepaint(Gtk::Widget& widget, Paint paint);
  ~InPlaceRepaint();
  InPlaceRepaint(const InPlaceRepaint&) = delete;
  InPlaceRepaint& operator=(const InPlaceRepaint&) = delete;

  // Shows the widget's current look. `look` names it among the few the widget takes (a level of a
  // pulse): the same look over the same backdrop is drawn once and then only copied.
  void repaint(int look);

  // How many repaints went straight onto the window, and how many through a redraw by GTK.
  int inPlaceCount() const { return inPlace_; }
  int redrawCount() const { return redraws_; }
  // The backdrop is kept and nothing is drawn over the widget: the next repaint() goes in place.
  bool canRepaintInPlace() const;

 private:
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);
  void ancestorDraws(Gtk::Widget& ancestor, const Cairo::RefPtr<Cairo::Context>& cr);
  void toplevelDrawn(const Cairo::RefPtr<Cairo::Context>& cr);
  void watchToplevel();
  void unwatch();
  void forget();

  Gtk::Widget& widget_;
  Paint paint_;
  // The toplevel's native GdkWindow and the widget's square in it (window coordinates).
  GdkWindow* window_ = nullptr;
  Gdk::Rectangle square_;
  Gtk::Allocation allocation_;
  // The surface the widget is drawn on when that is not the window's (a scrolled view's pixel
  // cache), and the widget's square in it.
  Cairo::RefPtr<Cairo::Surface> cache_;
  Gdk::Rectangle cacheSquare_;
  Cairo::RefPtr<Cairo::ImageSurface> cacheBackdrop_;  // the cache's square before the widget
  Cairo::RefPtr<Cairo::ImageSurface> backdrop_;  // the window's square without the widget
  Cairo::RefPtr<Cairo::ImageSurface> drawn_;     // what the window's square must show
  Cairo::RefPtr<Cairo::Surface> windowSurface_;  // the X window, drawn on directly
  // Each look's square, made for the window and for the view's cache.
  struct KeptSquares {
    Cairo::RefPtr<Cairo::Surface> window;
    Cairo::RefPtr<Cairo::Surface> cache;
  };
  std::map<int, KeptSquares> looks_;
  // While the toplevel paints: the surface it paints on, and the window's square as it was before
  // the scrolled view around the widget drew its cache onto it.
  cairo_surface_t* paintTarget_ = nullptr;
  Cairo::RefPtr<Cairo::ImageSurface> under_;
  bool checking_ = false;  // drawn in full in the paint under way; checked at its end
  bool clear_ = false;     // nothing was drawn over the widget in the last paint that covered it
  int inPlace_ = 0;
  int redraws_ = 0;
  Gtk::Widget* toplevel_ = nullptr;
  sigc::connection draw_;
  std::vector<sigc::connection> toplevelDraw_;
  sigc::connection map_;
  sigc::connection unmap_;
  sigc::connection allocate_;
};

}  // namespace vantrel
