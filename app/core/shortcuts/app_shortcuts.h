#pragma once
// Every keyboard shortcut of the app in one table: the key handler matches key presses against it
// and the shortcuts window lists it, so the two can never disagree.

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <optional>
#include <span>

#include "app/l10n/app_localizations.h"

namespace vantrel {

enum class ShortcutAction {
  playPause,
  previous,
  next,
  refreshFeed,
  openSettings,
  showShortcuts,
  closeDialog,
};

enum class ShortcutGroup { playback, general };

struct AppShortcut {
  ShortcutAction action;
  ShortcutGroup group;
  guint keyval;
  bool control;
  // The accelerator as GTK writes it, for the shortcuts window.
  const char* accelerator;
  AppLocalizations::Text (AppLocalizations::*title)() const;
  // Only while a dialog is open; every other shortcut waits until it is closed.
  bool inDialog = false;
  // Also while a dialog is open (the settings shortcut closes the panel it opened).
  bool alsoInDialog = false;
};

std::span<const AppShortcut> appShortcuts();

// The shortcut a key press stands for. Alt and Super never match; Shift is ignored, since some
// keys ("?") need it on most layouts. Letters match in either case.
std::optional<ShortcutAction> matchShortcut(guint keyval, GdkModifierType state, bool dialogOpen);

// Offers a shortcut's key press to the window's focused control first (a button takes Return and
// Space, a text field its editing keys, a slider its arrows). True when the control used it; the
// shortcut then does nothing.
bool focusedControlTakesKey(GtkWindow* window, GdkEventKey* event);

// Space, Return and their keypad twins: the keys that activate a focused control.
bool isActivationKey(guint keyval);

}  // namespace vantrel
