#pragma once
// The set-up a signed-in listener finishes before the desktop: language, region and at least
// three favourite categories, each saved at once by the profile controller.

#include <gtkmm.h>

#include <string>

#include "app/features/auth/presentation/pages/account_flow.h"
#include "app/features/auth/presentation/widgets/account_widgets.h"
#include "app/features/auth/presentation/widgets/setup_choices.h"
#include "engine/stream.h"

namespace vantrel {

class SetupRequiredPage : public Gtk::Box {
 public:
  static constexpr size_t kMinCategories = 3;
  static constexpr double kDisabledOpacity = 0.4;

  explicit SetupRequiredPage(AccountFlow& flow);
  ~SetupRequiredPage() override;

  // The language with the check mark: the profile's, else the one on screen.
  std::string activeLanguage() const;

  void selectLanguage(const std::string& code);
  void selectRegion(const std::string& key);
  void toggleCategory(const std::string& key);
  void finish();

  account::LanguageList& languageRows() { return languages_; }
  account::ChipGrid& regionChips() { return regions_; }
  account::ChipGrid& categoryChips() { return categories_; }
  account::SectionHeader& languageHeader() { return languageHeader_; }
  account::SectionHeader& regionHeader() { return regionHeader_; }
  account::SectionHeader& categoryHeader() { return categoryHeader_; }
  Gtk::Label& counter() { return counter_; }
  account::MainButton& continueButton() { return continue_; }

 private:
  void applyTexts();
  void refresh();
  void onProfile(const ProfileState& state);
  void syncLanguageOnce();

  AccountFlow& flow_;
  account::AccountColumn column_{600};
  account::SectionHeader languageHeader_, regionHeader_, categoryHeader_;
  account::LanguageList languages_;
  account::ChipGrid regions_;
  account::ChipGrid categories_;
  Gtk::Label counter_;
  account::MainButton continue_;
  bool firstFrameDone_ = false;
  std::optional<std::string> lastError_;
  engine::Subscription profileSub_, languageSub_;
  sigc::connection firstDraw_, languageSync_;
};

}  // namespace vantrel
