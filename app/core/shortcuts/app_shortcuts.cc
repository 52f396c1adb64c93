#include "app/core/shortcuts/app_shortcuts.h"

#include <array>

namespace vantrel {

namespace {

using L = AppLocalizations;

constexpr std::array kShortcuts{
    AppShortcut{ShortcutAction::playPause, ShortcutGroup::playback, GDK_KEY_space, false, "space",
                &L::shortcutPlayPause},
    AppShortcut{ShortcutAction::previous, ShortcutGroup::playback, GDK_KEY_Left, true,
                "<Primary>Left", &L::shortcutPrevious},
    AppShortcut{ShortcutAction::next, ShortcutGroup::playback, GDK_KEY_Right, true,
                "<Primary>Right", &L::shortcutNext},
    AppShortcut{ShortcutAction::refreshFeed, ShortcutGroup::general, GDK_KEY_F5, false, "F5",
                &L::shortcutRefreshFeed},
    AppShortcut{ShortcutAction::openSettings, ShortcutGroup::general, GDK_KEY_comma, true,
                "<Primary>comma", &L::shortcutOpenSettings, false, true},
    AppShortcut{ShortcutAction::showShortcuts, ShortcutGroup::general, GDK_KEY_question, true,
                "<Primary>question", &L::shortcutShowShortcuts},
    AppShortcut{ShortcutAction::closeDialog, ShortcutGroup::general, GDK_KEY_Escape, false,
                "Escape", &L::shortcutCloseDialog, true},
};

}  // namespace

std::span<const AppShortcut> appShortcuts() {
  return kShortcuts;
}

std::optional<ShortcutAction> matchShortcut(guint keyval, GdkModifierType state, bool dialogOpen) {
  const auto blocking = GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK | GDK_HYPER_MASK;
  if ((state & blocking) != 0) return std::nullopt;
  const bool control = (state & GDK_CONTROL_MASK) != 0;
  const guint key = gdk_keyval_to_lower(keyval);
  for (const auto& shortcut : kShortcuts) {
    if (shortcut.keyval != key || shortcut.control != control) continue;
    if (shortcut.inDialog != dialogOpen && !shortcut.alsoInDialog) return std::nullopt;
    return shortcut.action;
  }
  return std::nullopt;
}

bool focusedControlTakesKey(GtkWindow* window, GdkEventKey* event) {
  GtkWidget* focus = window && event ? gtk_window_get_focus(window) : nullptr;
  if (!focus) return false;
  // Space and Return activate the focused control through the window's own key bindings, which
  // come after this handler: a control that can be activated is activated here instead.
  if (isActivationKey(event->keyval) && GTK_WIDGET_GET_CLASS(focus)->activate_signal != 0 &&
      gtk_widget_is_sensitive(focus)) {
    return gtk_widget_activate(focus) != FALSE;
  }
  // Otherwise what the window would do first with the key: hand it to the focused widget and its
  // parents (a text field's editing keys, a slider's arrows).
  return gtk_window_propagate_key_event(window, event) != FALSE;
}

bool isActivationKey(guint keyval) {
  switch (keyval) {
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
    case GDK_KEY_Return:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_KP_Enter:
      return true;
    default:
      return false;
  }
}

}  // namespace vantrel
