#pragma once
#include <string>

#include "engine/plugin_registry.h"
#include "engine/task.h"

namespace engine {

// The desktop's clipboard.
class Clipboard : public Facility {
 public:
  static constexpr const char* kName = "clipboard";
  // Puts the text on the clipboard; it stays there after the caller's window or sheet is gone.
  virtual Task<void> setText(std::string text) = 0;
};

}  // namespace engine
