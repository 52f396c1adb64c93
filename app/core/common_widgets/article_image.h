#pragma once
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/core/common_widgets/shimmer.h"
#include "engine/task.h"

namespace vantrel {

// A network picture in a rounded box: a shimmer while it loads, the picture covering the box once
// decoded, and a newspaper placeholder when there is no usable URL or the download fails. Loading
// starts when the widget first comes on screen, so long lists only fetch what is seen.
class ArticleImage : public Gtk::Stack {
 public:
  struct Options {
    std::optional<int> width;   // absent: as wide as given
    std::optional<int> height;  // absent: as tall as given
    std::optional<int> decodeWidth, decodeHeight;
    double radius = 0;
    bool topCornersOnly = false;
    int fallbackIconSize = 50;
    // Keep height = width × ratio (e.g. 9/16 for a 16:9 picture) when set.
    std::optional<double> aspect;
    // Wait for load() instead of starting when first mapped: lists call it for rows in view.
    bool deferred = false;
  };
  enum class Phase { loading, loaded, fallback };

  ArticleImage(std::optional<std::string> url, Options options);
  ~ArticleImage() override;

  // True for a trimmed, non-empty http(s) URL that parses.
  static bool isLoadable(const std::optional<std::string>& url);

  Phase phase() const { return phase_; }
  // Starts the download now (once); nothing for a picture already loaded or without a URL.
  void load();

  // The pixel size the loaded picture is held at ((0, 0) before it is first drawn), and whether the
  // decoded picture itself is still held; for tests.
  std::pair<int, int> pictureSurfaceSize() const;
  bool holdsDecodedPicture() const;

 protected:
  void on_map() override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;

 private:
  class Picture;
  class Fallback;
  void startLoading();
  engine::Task<void> fetchPicture(std::string url);
  void showFallback();
  std::unique_ptr<Picture> makePicture();

  std::optional<std::string> url_;
  Options options_;
  Phase phase_ = Phase::loading;
  bool started_ = false;
  std::unique_ptr<ShimmerBox> shimmer_;
  std::unique_ptr<Picture> picture_;
  std::unique_ptr<Fallback> fallback_;
  // Last: a download still under way ends before the pictures it would show.
  engine::TaskScope tasks_;
};

}  // namespace vantrel
