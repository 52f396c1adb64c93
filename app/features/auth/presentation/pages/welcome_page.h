#pragma once
// The guest set-up behind "Explore without an account": region and language first, then at least
// three favourite categories, then the main screen as a guest.

#include <gtkmm.h>

#include <set>
#include <string>

#include "app/features/auth/presentation/pages/account_flow.h"
#include "app/features/auth/presentation/widgets/account_widgets.h"
#include "app/features/auth/presentation/widgets/setup_choices.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace vantrel {

class WelcomePage : public account::AccountBackdrop {
 public:
  static constexpr size_t kMinCategories = 3;

  explicit WelcomePage(AccountFlow& flow);
  ~WelcomePage() override;

  int step() const { return step_; }
  const std::string& selectedRegion() const { return region_; }
  const std::string& selectedLanguage() const { return language_; }
  const std::set<std::string>& selectedCategories() const { return categories_; }
  // Whether the stored choices have been read (they may still be on their way).
  bool restored() const { return restored_; }

  void selectRegion(const std::string& region);
  void selectLanguage(const std::string& code);
  void toggleCategory(const std::string& key);
  // The navigation button: to step 1, or finishing the set-up.
  void proceed();
  // The back arrow.
  void back();
  bool canProceed() const;

  account::BackArrow& backArrow() { return back_; }
  account::ChipGrid& regionChips() { return regions_; }
  account::LanguageList& languageRows() { return languages_; }
  account::ChipGrid& categoryChips() { return categoryGrid_; }
  account::SectionHeader& regionHeader() { return regionHeader_; }
  account::SectionHeader& languageHeader() { return languageHeader_; }
  account::SectionHeader& categoryHeader() { return categoryHeader_; }
  Gtk::Label& counter() { return counter_; }
  account::MainButton& nextButton() { return next_; }

 private:
  void applyTexts();
  void refresh();
  engine::Task<void> restore();
  void store(engine::Task<void> save, const char* what);

  AccountFlow& flow_;
  Gtk::Box frame_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box top_{Gtk::ORIENTATION_HORIZONTAL, 0};
  account::BackArrow back_;
  Gtk::Stack steps_;
  account::AccountColumn stepRegion_{560}, stepCategories_{560};
  account::SectionHeader regionHeader_, languageHeader_, categoryHeader_;
  account::ChipGrid regions_;
  account::LanguageList languages_;
  account::ChipGrid categoryGrid_;
  Gtk::Box bottom_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label counter_;
  account::MainButton next_;

  int step_ = 0;
  std::string region_;
  std::string language_ = "en";
  std::set<std::string> categories_;
  bool restored_ = false;
  engine::Subscription authSub_, languageSub_;
  engine::TaskScope tasks_;
};

}  // namespace vantrel
