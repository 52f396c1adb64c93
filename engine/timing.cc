#include "engine/timing.h"

#include <fmt/format.h>

namespace engine {
namespace {
std::string timeoutText(Millis limit) {
  // The same wording as the duration printout users of these logs already know: h:mm:ss.micro.
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  auto h = us / 3600000000LL;
  auto m = (us / 60000000LL) % 60;
  auto s = (us / 1000000LL) % 60;
  auto frac = us % 1000000LL;
  return fmt::format("TimeoutException after {}:{:02}:{:02}.{:06}: Future not completed", h, m, s,
                     frac);
}
}  // namespace

TimeoutError::TimeoutError(Millis limit) : std::runtime_error(timeoutText(limit)), limit_(limit) {}

}  // namespace engine
