#include "plugins/clipboard_plugin.h"

#include <gtk/gtk.h>

#include <stdexcept>

namespace plugins {

engine::Task<void> ClipboardPlugin::setText(std::string text) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) throw std::runtime_error("no display for the clipboard");
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
  // Lets a clipboard manager keep the text after the app has gone.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  co_return;
}

}  // namespace plugins
