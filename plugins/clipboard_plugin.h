#pragma once
#include "engine/facilities/clipboard.h"

namespace plugins {

// The GTK clipboard of the default display. GTK keeps serving the text for as long as the app
// runs, and hands it to the desktop's clipboard manager (where one runs) when the app quits.
class ClipboardPlugin final : public engine::Clipboard {
 public:
  engine::Task<void> setText(std::string text) override;
};

}  // namespace plugins
