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
  if (!window || !event || !gtk_window_get_focus(window)) return false;
  // What the window itself would do first with the key: hand it to the focused widget and its
  // parents. The shortcut handler runs before that, so it asks here.
  return gtk_window_propagate_key_event(window, event) != FALSE;
}

}  // namespace vantrel
