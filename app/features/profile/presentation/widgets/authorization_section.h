#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/common_widgets/app_overlay.h"
#include "app/core/common_widgets/desktop_linking_notice.h"
#include "app/core/common_widgets/glass.h"
#include "app/data/backend/auth_session.h"
#include "app/data/models/account_auth_methods.h"
#include "app/data/repositories/app_repository.h"
#include "app/features/profile/presentation/widgets/panel_layers.h"
#include "app/features/profile/presentation/widgets/settings_tile.h"
#include "app/l10n/app_localizations.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace vantrel {

// The green "Connected" pill, with a small close mark when the provider can be unlinked.
class ConnectedBadge : public Gtk::Box {
 public:
  ConnectedBadge(const std::string& label, bool canUnlink);
  void set(const std::string& label, bool canUnlink);
  std::string labelText() const { return label_.get_text(); }
  bool closeMarkShown() const { return close_.get_visible(); }

 private:
  Gtk::Image check_;
  Gtk::Label label_;
  Gtk::Image close_;
};

// One OAuth provider of the account. Connected rows react to a tap: unlink when another way to
// sign in remains, otherwise the refusal. Others show an inactive "Connect".
class ProviderRow : public Gtk::Button {
 public:
  struct Look {
    bool connected = false;
    bool canUnlink = false;
    bool busy = false;
  };
  ProviderRow(std::string logo, std::string name, std::function<void()> unlink,
              std::function<void()> refused);

  void setLook(const Look& look, const AppLocalizations& texts);
  const Look& look() const { return look_; }
  bool connectShown() const { return connect_.get_visible(); }
  bool badgeShown() const { return badge_.get_visible(); }
  bool spinnerShown() const { return spinner_.get_visible(); }
  ConnectedBadge& badge() { return badge_; }
  Gtk::Button& connectButton() { return connect_; }

 private:
  Look look_;
  std::function<void()> unlink_, refused_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label logo_;
  Gtk::Label name_;
  Gtk::Spinner spinner_;
  ConnectedBadge badge_{"", false};
  Gtk::Button connect_;
};

struct AuthorizationSectionPorts {
  AccountRepositoryInterface* repository = nullptr;
  // The auth service's session events (may be none).
  engine::ReplayStream<vantrel::AuthState>* authEvents = nullptr;
  std::function<const AppLocalizations&()> texts;
  std::function<engine::Subscription(std::function<void()>)> listenLanguage;
  std::function<void(const std::string&, SnackKind)> snackBar;
  std::function<void()> loadProfile;
  PanelLayers* layers = nullptr;
};

// "Authorization & Security" for a signed-in listener: the linked providers, the password and the
// e-mail of the account. The methods are read on start, after every change and on the service's
// sign-in, token and user events; the last answer to arrive wins. One unlink runs at a time.
class AuthorizationSection : public Gtk::Box {
 public:
  static constexpr const char* kSuccessColour = "#34C759";

  explicit AuthorizationSection(AuthorizationSectionPorts ports);
  ~AuthorizationSection() override;

  const AccountAuthMethods& methods() const { return methods_; }
  const std::optional<std::string>& busyAction() const { return busy_; }
  ProviderRow& appleRow() { return apple_; }
  ProviderRow& googleRow() { return google_; }
  SettingsTile& passwordTile() { return passwordTile_; }
  SettingsTile& emailTile() { return emailTile_; }
  std::string pendingText() const { return pending_.get_visible() ? pending_.get_text() : ""; }
  std::string titleText() const { return title_.get_text(); }
  std::string noticeText() const { return notice_.message(); }

  void reload();
  void openPasswordSheet();
  void openEmailSheet();

 private:
  engine::Task<void> load();
  void redraw();
  void relabel();
  void unlink(const std::string& provider, const std::string& label);
  void guarded(std::string key, std::function<engine::Task<void>()> action,
               std::function<void()> onSuccess);
  engine::Task<void> runGuarded(std::string key, std::function<engine::Task<void>()> action,
                                std::function<void()> onSuccess);
  void refused();
  void snack(const std::string& text, SnackKind kind);

  AuthorizationSectionPorts ports_;
  AccountAuthMethods methods_;
  std::optional<std::string> busy_;

  Gtk::Label title_;
  DesktopLinkingNotice notice_{""};
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL};
  ProviderRow apple_;
  ProviderRow google_;
  SettingsTile passwordTile_;
  SettingsTile emailTile_;
  Gtk::Label pending_;
  GlassCard card_{rows_, GlassCard::Options{.padding = 4, .radius = 18}};

  engine::Subscription authSub_, languageSub_;
  engine::TaskScope tasks_;
};

}  // namespace vantrel
