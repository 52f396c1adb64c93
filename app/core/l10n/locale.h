#pragma once
// A user-interface locale, reduced to what the app distinguishes: the language code. The app ships
// English, Ukrainian and Spanish; other codes can still be held (a system locale, a stored value)
// so that callers can ask whether they are supported.

#include <span>
#include <string>
#include <utility>

namespace vantrel {

class Locale {
 public:
  explicit Locale(std::string languageCode) : languageCode_(std::move(languageCode)) {}

  static Locale english() { return Locale("en"); }
  static Locale spanish() { return Locale("es"); }
  static Locale ukrainian() { return Locale("uk"); }

  const std::string& languageCode() const { return languageCode_; }

  bool operator==(const Locale&) const = default;

 private:
  std::string languageCode_;
};

// The shipped locales in the order offered to the user-interface shell, which falls back to the
// first: English, Ukrainian, Spanish.
std::span<const Locale> supportedLocales();

}  // namespace vantrel
