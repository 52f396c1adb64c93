#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/navigation/navigator.h"
#include "app/features/profile/presentation/profile_ports.h"
#include "app/features/profile/presentation/widgets/panel_layers.h"
#include "app/features/profile/presentation/widgets/profile_info_card.h"
#include "app/features/profile/presentation/widgets/settings_tile.h"

namespace vantrel {

class AuthorizationSection;
class NotificationsTile;

// The listener's settings panel: profile card, preferences, settings, sign-in methods, legal links
// and the support mail, then signing out (or, for a guest, the way in). Sub-pages are pushed over
// it inside the panel; sheets and confirmations slide up inside it too. Everything follows the
// profile, the sign-in, the language and the theme while it is open.
class ProfilePage : public Gtk::Overlay, public PanelLayers {
 public:
  static constexpr int kMaxWidth = 480;
  static constexpr int kMaxHeight = 720;
  static constexpr int kEndSpace = 120;

  // close: dismisses the whole panel.
  ProfilePage(ProfilePorts ports, std::function<void()> close);
  ~ProfilePage() override;

  // PanelLayers: a sheet sliding up from the bottom of the panel, or a confirmation over it.
  void openSheet(std::unique_ptr<Gtk::Widget> sheet) override;
  void closeSheet() override;
  bool sheetOpen() const override { return layerContent_ != nullptr; }
  void confirm(const std::string& title, const std::string& text, const std::string& cancel,
               const std::string& ok, std::function<void(bool)> answer) override;
  Gtk::Widget* sheet() { return layerContent_.get(); }

  // Told when the page is destroyed (the panel's owner forgets it then).
  void setOnGone(std::function<void()> onGone) { onGone_ = std::move(onGone); }

  // Escape: closes a sheet, then a sub-page; false when only the panel itself is left to close.
  bool back();

  // For tests and keyboard use.
  Navigator& pages() { return navigator_; }
  Gtk::ScrolledWindow& scroller() { return *scroller_; }
  std::string titleText() const { return title_.get_text(); }
  ProfileInfoCard& infoCard() { return infoCard_; }
  SettingsSection& preferencesSection() { return preferences_; }
  SettingsSection& settingsSection() { return settings_; }
  SettingsSection& legalSection() { return legal_; }
  SettingsTile& regionTile() { return regionTile_; }
  SettingsTile& categoriesTile() { return categoriesTile_; }
  SettingsTile& languageTile() { return languageTile_; }
  SettingsTile& appearanceTile() { return appearanceTile_; }
  SettingsTile& termsTile() { return termsTile_; }
  SettingsTile& privacyTile() { return privacyTile_; }
  SettingsTile& contactTile() { return contactTile_; }
  NotificationsTile* notificationsTile() { return notificationsTile_.get(); }
  AuthorizationSection* authorizationSection() { return authSection_.get(); }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Button& logoutButton() { return logout_; }
  Gtk::Button& loginButton() { return login_; }
  Gtk::Button& registerButton() { return register_; }
  bool guestShown() const { return guestBox_.get_visible(); }
  bool logoutShown() const { return logout_.get_visible(); }
  std::string guestLineText() const { return guestLine_.get_text(); }

  void openEditProfile();
  void openCategories();
  void openRegions();

 private:
  void refresh();
  void relabel();
  void followAuth();
  void cycleLanguage();
  void openWebsite(const std::string& anchor);
  void contactSupport();
  void openLink(const std::string& url);

  ProfilePorts ports_;
  std::function<void()> closePanel_;
  std::function<void()> onGone_;

  // The root page's content; the scroller holding it belongs to the navigator.
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 18};
  Gtk::Label title_;
  ProfileInfoCard infoCard_;
  SettingsSection preferences_{""};
  SettingsTile regionTile_;
  SettingsTile categoriesTile_;
  SettingsSection settings_{""};
  std::unique_ptr<NotificationsTile> notificationsTile_;
  SettingsTile languageTile_;
  SettingsTile appearanceTile_;
  std::unique_ptr<Gtk::Widget> musicTile_;
  Gtk::Box authSlot_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<AuthorizationSection> authSection_;
  SettingsSection legal_{""};
  SettingsTile termsTile_;
  SettingsTile privacyTile_;
  SettingsTile contactTile_;
  Gtk::Button logout_;
  Gtk::Box logoutRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image logoutIcon_;
  Gtk::Label logoutLabel_;
  Gtk::Box guestBox_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Label guestLine_;
  Gtk::Button login_;
  Gtk::Button register_;
  Gtk::Box endSpace_;

  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::Box frame_{Gtk::ORIENTATION_VERTICAL};
  Navigator navigator_;
  Gtk::Button close_;
  Gtk::Image closeIcon_;

  // The layer for sheets and confirmations: a dimmed barrier and the content at its bottom or
  // centre.
  Gtk::EventBox layerBarrier_;
  Gtk::Revealer layerRevealer_;
  std::unique_ptr<Gtk::Widget> layerContent_;
  std::function<void()> onLayerDismissed_;

  engine::Subscription profileSub_, authSub_, languageSub_, themeSub_;
  bool wasAuthenticated_ = false;
};

}  // namespace vantrel
