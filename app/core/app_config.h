#pragma once
// Build-time settings (CMake cache variables), with run-time overrides for the backend.

#include <string>

namespace vantrel {

struct AppConfig {
  // VANTREL_BACKEND_URL overrides the built-in backend URL.
  static std::string backendUrl();
  // VANTREL_BACKEND_KEY overrides the built-in publishable key.
  static std::string publishableKey();
  static std::string websiteUrl();
  static std::string supportEmail();
};

}  // namespace vantrel
