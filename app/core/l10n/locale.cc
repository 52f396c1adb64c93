/*
 * Keeps the shipped locales in a function-local static array, built on the first call, and hands
 * out a span over it.
 */
#include "app/core/l10n/locale.h"

#include <array>

namespace vantrel {

std::span<const Locale> supportedLocales() {
  static const std::array<Locale, 3> locales = {Locale::english(), Locale::ukrainian(),
                                                Locale::spanish()};
  return locales;
}

}  // namespace vantrel
