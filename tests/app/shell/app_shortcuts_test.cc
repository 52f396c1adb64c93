/*
 * Checks the shortcut matcher against a table of key presses, and checks that the shortcut table
 * itself is consistent. The first test feeds matchShortcut a key value, a modifier state and
 * whether a dialog is open, then compares the action it returns, or none. The second walks
 * appShortcuts(), rejecting repeated keys, replaying each row through the matcher and requiring a
 * non-empty localized title in each of three languages.
 */
#include "app/core/shortcuts/app_shortcuts.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "app/l10n/app_localizations.h"

namespace vantrel {
namespace {

constexpr auto kNone = static_cast<GdkModifierType>(0);
constexpr auto kCtrl = GDK_CONTROL_MASK;
// The masks are OR-ed and cast back because combining GDK enum values yields an int.
constexpr auto kCtrlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
constexpr auto kCtrlAlt = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_MOD1_MASK);
constexpr auto kSuper = GDK_SUPER_MASK;

struct KeyCase {
  const char* name;
  guint keyval;
  GdkModifierType state;
  bool dialogOpen;
  std::optional<ShortcutAction> expected;
};

TEST(AppShortcuts, KeyPressesMatchTheirActions) {
  // The rows pin that one key can match or not depending on extra modifiers and on an open dialog:
  // space alone plays, while ctrl+space, super+space, or space with a dialog open give nothing.
  const KeyCase cases[] = {
      {"space", GDK_KEY_space, kNone, false, ShortcutAction::playPause},
      {"ctrl+space is not play", GDK_KEY_space, kCtrl, false, std::nullopt},
      {"ctrl+left", GDK_KEY_Left, kCtrl, false, ShortcutAction::previous},
      {"plain left stays with the focused widget", GDK_KEY_Left, kNone, false, std::nullopt},
      {"ctrl+right", GDK_KEY_Right, kCtrl, false, ShortcutAction::next},
      {"ctrl+alt+right belongs to the desktop", GDK_KEY_Right, kCtrlAlt, false, std::nullopt},
      {"f5", GDK_KEY_F5, kNone, false, ShortcutAction::refreshFeed},
      {"ctrl+comma", GDK_KEY_comma, kCtrl, false, ShortcutAction::openSettings},
      {"ctrl+comma closes the open panel", GDK_KEY_comma, kCtrl, true,
       ShortcutAction::openSettings},
      {"ctrl+? typed with shift", GDK_KEY_question, kCtrlShift, false,
       ShortcutAction::showShortcuts},
      {"? alone is text", GDK_KEY_question, kNone, false, std::nullopt},
      {"super+space", GDK_KEY_space, kSuper, false, std::nullopt},
      {"escape without a dialog does nothing", GDK_KEY_Escape, kNone, false, std::nullopt},
      {"escape closes a dialog", GDK_KEY_Escape, kNone, true, ShortcutAction::closeDialog},
      {"space waits while a dialog is open", GDK_KEY_space, kNone, true, std::nullopt},
      {"f5 waits while a dialog is open", GDK_KEY_F5, kNone, true, std::nullopt},
      {"unknown key", GDK_KEY_a, kCtrl, false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matchShortcut(c.keyval, c.state, c.dialogOpen), c.expected) << c.name;
  }
}

// Every row of the table is reachable through its own key, no two rows share a key, and each has
// a title in every language.
TEST(AppShortcuts, TableIsConsistentInEveryLanguage) {
  // A row's key is its key value plus whether it needs control, and emplace reports a duplicate by
  // returning false.
  std::set<std::tuple<guint, bool>> keys;
  for (const auto& s : appShortcuts()) {
    EXPECT_TRUE(keys.emplace(s.keyval, s.control).second) << s.accelerator;
    // Only the control flag is turned into modifier state here, paired with the row's own dialog
    // flag.
    const auto state = s.control ? kCtrl : kNone;
    EXPECT_EQ(matchShortcut(s.keyval, state, s.inDialog), s.action) << s.accelerator;

    for (const char* lang : {"en", "es", "uk"}) {
      const auto& texts = lookupAppLocalizations(lang);
      // title is a pointer to a member function of the localization texts, called on each
      // language's texts.
      EXPECT_FALSE((texts.*s.title)().empty()) << s.accelerator << " " << lang;
    }
  }
}

}  // namespace
}  // namespace vantrel
