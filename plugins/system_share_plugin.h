#pragma once
#include <gtk/gtk.h>

#include <string>

#include "engine/facilities/system_share.h"

namespace plugins {

// Hands a picture and its text to another application.
//
// With a desktop portal on the session bus, the e-mail portal opens a new message with the
// picture attached, the subject, and the text as its body; when the portal has no e-mail support
// the OpenURI portal lets the listener pick an application for the picture. Without a portal,
// GTK's application chooser for the file's type does the same. Where only the picture travels,
// the text goes on the clipboard first so it can be pasted.
class SystemSharePlugin final : public engine::SystemShare {
 public:
  // `view` is the widget whose window parents the chooser (may be null).
  explicit SystemSharePlugin(GtkWidget* view);
  ~SystemSharePlugin() override;

  engine::Task<void> share(Request request) override;

 private:
  engine::Task<bool> portalRunning();
  engine::Task<void> composeEmail(const Request& request);
  engine::Task<void> openWithPortal(const Request& request);
  engine::Task<void> chooseApplication(const Request& request);
  GtkWindow* parentWindow() const;

  GtkWidget* view_;
};

}  // namespace plugins
