#pragma once
#include <cstdint>

namespace vantrel {

// Blurs a premultiplied ARGB32 picture in place, approximating a Gaussian of the given sigma with
// three box blurs per direction. Pure computation: safe to run off the UI thread.
void gaussianBlurArgb32(std::uint8_t* data, int width, int height, int stride, double sigma);

}  // namespace vantrel
