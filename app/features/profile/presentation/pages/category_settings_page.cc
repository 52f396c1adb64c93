/*
 * Builds one choice row per category key, and a tap on a row sends a ToggleCategory for that key
 * to the profile. The page's title, labels and check marks are repainted from the current profile
 * when it is built and again on every profile or language change.
 */
#include "app/features/profile/presentation/pages/category_settings_page.h"

#include <algorithm>

#include "app/core/l10n/labels.h"

namespace vantrel {

CategorySettingsPage::CategorySettingsPage(const ProfilePorts& ports, std::function<void()> onBack)
    : SettingsSubPage(std::move(onBack)), ports_(ports) {
  for (const auto& key : allCategoryKeys()) {
    list_.addChoice(key, [this](const std::string& k) { ports_.sendProfile(ToggleCategory{k}); });
  }
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(list_);
  body().pack_start(scroller_, true, true);
  show_all_children();
  refresh();
  if (ports_.listenProfile) profileSub_ = ports_.listenProfile([this] { refresh(); });
  if (ports_.listenLanguage) languageSub_ = ports_.listenLanguage([this] { refresh(); });
}

void CategorySettingsPage::refresh() {
  const auto& texts = ports_.texts();
  setTitle(std::string(texts.profileFavoriteCategories()));
  setBackLabel(std::string(texts.controlBack()));
  // The selection is copied here. A key is checked if it appears anywhere in the list, so the
  // listener's order and any duplicates make no difference on this page.
  const auto selected = ports_.profile().selectedCategories;
  list_.update([&](const std::string& key) { return categoryLabel(texts, key); },
               [&](const std::string& key) {
                 return std::find(selected.begin(), selected.end(), key) != selected.end();
               });
}

}  // namespace vantrel
