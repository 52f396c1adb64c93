#pragma once
#include <gtkmm.h>

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/common_widgets/article_image.h"
#include "app/core/common_widgets/shimmer.h"
#include "engine/task.h"

namespace vantrel {

// The reader column's header picture: the picture enlarged and heavily blurred as a backdrop, the
// sharp picture over it, a dark shade from top to bottom and a light blur over a faint film. The
// picture is decoded wide and the layers are composed on a worker thread for the banner's size;
// until the composition is ready the sharp picture with its shade stands in.
class CinematicBanner : public Gtk::Stack {
 public:
  static constexpr int kHeight = 300;
  static constexpr int kDecodeWidth = 1400;
  static constexpr double kBackdropScale = 1.08;
  static constexpr double kBackdropSigma = 6.0;
  static constexpr double kFilmSigma = 1.4;
  static constexpr double kFilmAlpha = 0.08;
  static constexpr int kFallbackIconSize = 56;

  enum class Phase { loading, sharp, composed, fallback };

  explicit CinematicBanner(const std::string& url);
  ~CinematicBanner() override;

  Phase phase() const { return phase_; }
  // Fired on the UI thread when a composition for the current size is ready to be drawn.
  sigc::signal<void>& signal_composed() { return composed_; }

  // Composes the banner's layers for a box of w × h pixels (premultiplied ARGB32, stride w × 4),
  // `unit` pixels to a unit of the blur sigmas. Pure computation over a copy of the picture:
  // safe on a worker thread.
  struct Pixels {
    int width = 0, height = 0, stride = 0;
    std::vector<std::uint8_t> data;
    // Every pixel fully opaque: the sharp layer, which covers the box, then hides the backdrop,
    // and compose() skips it.
    bool opaque = false;
  };
  static Pixels compose(const Pixels& picture, int width, int height, double unit = 1.0);
  // The picture's pixels as premultiplied ARGB32.
  static Pixels pixelsOf(const Glib::RefPtr<Gdk::Pixbuf>& pixbuf);

  // The banners' recent compositions, so that an article shown again (or another with the same
  // picture) at the same size is drawn composed in its first frame, with no new work. Bounded;
  // UI thread only.
  class Recent {
   public:
    static constexpr size_t kKept = 3;

    static Recent& instance();
    // A composition of this decoded picture at w × h device pixels, if one was made lately.
    Cairo::RefPtr<Cairo::ImageSurface> find(const Glib::RefPtr<Gdk::Pixbuf>& picture, int w, int h);
    void keep(const Glib::RefPtr<Gdk::Pixbuf>& picture, Cairo::RefPtr<Cairo::ImageSurface> surface);
    size_t size() const { return kept_.size(); }
    void clear() { kept_.clear(); }

   private:
    // The decoded picture is held with its composition, so the key stays that picture.
    std::list<std::pair<Glib::RefPtr<Gdk::Pixbuf>, Cairo::RefPtr<Cairo::ImageSurface>>> kept_;
  };

 protected:
  void on_map() override;

 private:
  class Canvas;
  void startLoading();
  void showPicture(Glib::RefPtr<Gdk::Pixbuf> pixbuf);
  void showFallback();
  void requestComposition(int width, int height);
  void showComposition(Cairo::RefPtr<Cairo::ImageSurface> surface);

  // The size (device pixels) the last banner was given.
  static int lastWidth_, lastHeight_;

  std::string url_;
  Phase phase_ = Phase::loading;
  bool started_ = false;
  std::shared_ptr<const Pixels> picture_;
  Glib::RefPtr<Gdk::Pixbuf> pixbuf_;
  unsigned generation_ = 0;
  int pendingWidth_ = 0, pendingHeight_ = 0;
  std::unique_ptr<ShimmerBox> shimmer_;
  std::unique_ptr<Canvas> canvas_;
  std::unique_ptr<ArticleImage> fallback_;
  sigc::signal<void> composed_;
  engine::TaskScope tasks_;
};

}  // namespace vantrel
