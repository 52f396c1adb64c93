#pragma once
#include <gtkmm.h>

#include "app/features/profile/presentation/pages/settings_sub_page.h"
#include "app/features/profile/presentation/profile_ports.h"
#include "app/features/profile/presentation/widgets/choice_list.h"

namespace vantrel {

// The sixteen categories with a check mark on the favourite ones. A tap toggles the category; the
// page stays open and follows the profile.
class CategorySettingsPage : public SettingsSubPage {
 public:
  using Row = ChoiceList::Row;
  CategorySettingsPage(const ProfilePorts& ports, std::function<void()> onBack);
  std::vector<std::unique_ptr<Row>>& rows() { return list_.rows(); }

 private:
  void refresh();

  const ProfilePorts& ports_;
  Gtk::ScrolledWindow scroller_;
  ChoiceList list_;
  engine::Subscription profileSub_, languageSub_;
};

}  // namespace vantrel
