#pragma once
#include <gtkmm.h>

#include "app/features/profile/presentation/pages/settings_sub_page.h"
#include "app/features/profile/presentation/profile_ports.h"
#include "app/features/profile/presentation/widgets/choice_list.h"

namespace vantrel {

// The seven regions with a check mark on the preferred one. A tap selects the region and closes
// the page.
class RegionSettingsPage : public SettingsSubPage {
 public:
  using Row = ChoiceList::Row;
  RegionSettingsPage(const ProfilePorts& ports, std::function<void()> onBack);
  std::vector<std::unique_ptr<Row>>& rows() { return list_.rows(); }

 private:
  void refresh();

  const ProfilePorts& ports_;
  std::function<void()> close_;
  ChoiceList list_;
  engine::Subscription profileSub_, languageSub_;
};

}  // namespace vantrel
