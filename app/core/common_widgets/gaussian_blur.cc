/*
 * Blurs an ARGB32 buffer in place with three box blurs. Each blur is a horizontal pass from the
 * image into a scratch buffer, then a vertical pass back. boxesForGauss picks the three odd box
 * widths. boxLine blurs one row or column with a running sum, and its step lets the same code walk
 * either direction.
 */
#include "app/core/common_widgets/gaussian_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vantrel {

namespace {

// Box widths whose three successive passes approach a Gaussian of `sigma`.
std::array<int, 3> boxesForGauss(double sigma) {
  // Example: sigma 2 gives ideal √17 ≈ 4.12, floored to 4 and made odd as 3, so upper is 5. Then m
  // = round(−24 / −16) = 2, giving widths 3, 3, 5.
  const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = std::round((12.0 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9.0) /
                              (-4.0 * lower - 4.0));
  std::array<int, 3> sizes{};
  for (int i = 0; i < 3; ++i) sizes[i] = i < m ? lower : upper;
  return sizes;
}

// One box pass along a line of `count` pixels `step` bytes apart, edges clamped.
void boxLine(const std::uint8_t* src, std::uint8_t* dst, int count, int step, int radius) {
  // Radius 0 (box width 1) copies the pixels, so dst is still fully written.
  if (radius <= 0) {
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 4; ++c) dst[i * step + c] = src[i * step + c];
    return;
  }
  const int window = 2 * radius + 1;
  std::array<int, 4> sum{};
  auto at = [&](int i, int c) {
    return static_cast<int>(src[std::clamp(i, 0, count - 1) * step + c]);
  };
  // The sum starts as the window around pixel 0, with the first pixel repeated for positions
  // before the line.
  for (int c = 0; c < 4; ++c)
    for (int i = -radius; i <= radius; ++i) sum[c] += at(i, c);
  // The window leaves the line only near its ends: between them no index needs clamping.
  const int safeFrom = radius, safeTo = count - radius - 1;
  for (int i = 0; i < count; ++i) {
    if (i >= safeFrom && i < safeTo) {
      const std::uint8_t* in = src + (i + radius + 1) * step;
      const std::uint8_t* out = src + (i - radius) * step;
      std::uint8_t* d = dst + i * step;
      for (int c = 0; c < 4; ++c) {
        // Adding half the window rounds the average to nearest; the sum then slides one pixel by
        // adding the entering pixel and dropping the leaving one.
        d[c] = static_cast<std::uint8_t>((sum[c] + window / 2) / window);
        sum[c] += in[c] - out[c];
      }
      continue;
    }
    for (int c = 0; c < 4; ++c) {
      dst[i * step + c] = static_cast<std::uint8_t>((sum[c] + window / 2) / window);
      sum[c] += at(i + radius + 1, c) - at(i - radius, c);
    }
  }
}

}  // namespace

void gaussianBlurArgb32(std::uint8_t* data, int width, int height, int stride, double sigma) {
  if (!data || width <= 0 || height <= 0 || sigma <= 0) return;
  // Same stride and height as the image, so both passes use identical offsets.
  std::vector<std::uint8_t> scratch(static_cast<size_t>(stride) * height);
  for (int box : boxesForGauss(sigma)) {
    // Box widths are odd, so for example 5 gives radius 2.
    const int radius = (box - 1) / 2;
    for (int y = 0; y < height; ++y) {
      boxLine(data + y * stride, scratch.data() + y * stride, width, 4, radius);
    }
    for (int x = 0; x < width; ++x) {
      boxLine(scratch.data() + x * 4, data + x * 4, height, stride, radius);
    }
  }
}

}  // namespace vantrel
