/*
 * Builds one choice row per region key, and a tap sends that region to the profile and then closes
 * the page through the same callback as the back arrow. The title, the back label and the check
 * mark come from refresh, which runs once at construction and again whenever the profile or the
 * language changes.
 */
#include "app/features/profile/presentation/pages/region_settings_page.h"

#include "app/data/models/app_regions.h"
#include "app/features/profile/presentation/settings_rules.h"

namespace vantrel {

RegionSettingsPage::RegionSettingsPage(const ProfilePorts& ports, std::function<void()> onBack)
    : SettingsSubPage(onBack), ports_(ports), close_(onBack) {
  for (auto name : AppRegions::regions) {
    list_.addChoice(std::string(name), [this](const std::string& region) {
      ports_.sendProfile(SelectRegion{region});
      // close_ is the onBack also handed to the base, so picking a region leaves the page exactly
      // as the back arrow would.
      if (close_) close_();
    });
  }
  body().pack_start(list_, false, false);
  show_all_children();
  refresh();
  // Both listeners are optional; without them the page keeps what it showed when it was built.
  if (ports_.listenProfile) profileSub_ = ports_.listenProfile([this] { refresh(); });
  if (ports_.listenLanguage) languageSub_ = ports_.listenLanguage([this] { refresh(); });
}

void RegionSettingsPage::refresh() {
  const auto& texts = ports_.texts();
  setTitle(std::string(texts.regionPageTitle()));
  setBackLabel(std::string(texts.controlBack()));
  // checkedRegion gives none when nothing is stored, so no row is checked, while the panel's row
  // falls back to the default region.
  const auto checked = settings_rules::checkedRegion(ports_.profile().preferredRegion);
  // The region keys are shown as they are, as the feed's region tiers name them.
  list_.update([](const std::string& region) { return region; },
               [&](const std::string& region) { return checked && *checked == region; });
}

}  // namespace vantrel
