#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/core/common_widgets/app_overlay.h"
#include "app/core/l10n/language_bloc.h"
#include "app/features/auth/presentation/bloc/auth_bloc.h"
#include "app/features/profile/presentation/bloc/profile_bloc.h"
#include "engine/stream.h"

namespace vantrel {

enum class MainScreenContent { desktop, loading, setup };

// What the main screen shows for an authentication and a profile state.
MainScreenContent mainScreenContentFor(const auth::AuthState& auth, const ProfileState& profile);

// Applies the profile's language to the interface once each time the profile's language appears.
class LanguageSync {
 public:
  // The locale to switch to after this rebuild, if any.
  std::optional<Locale> onRebuild(const ProfileState& profile, const Locale& current);
  bool synced() const { return synced_; }

 private:
  bool synced_ = false;
};

// The page of a signed-in listener (and of everyone who reaches it before signing in): the desktop
// screen, a loading indicator while the profile loads, or the set-up page.
class MainScreen : public Gtk::Stack {
 public:
  using PageFactory = std::function<std::unique_ptr<Gtk::Widget>()>;
  struct Deps {
    auth::AuthBloc* auth = nullptr;
    ProfileBloc* profile = nullptr;
    LanguageBloc* language = nullptr;
    AppOverlay* overlay = nullptr;  // snack bars
    PageFactory desktop;
    PageFactory setup;
    // Error messages of the saved-items controller arrive here (red snack bar).
    engine::Stream<std::string>* savedErrors = nullptr;
  };

  explicit MainScreen(Deps deps);
  ~MainScreen() override;

  MainScreenContent content() const { return content_; }
  const LanguageSync& languageSync() const { return sync_; }

 private:
  void rebuild();
  void show(MainScreenContent content);

  Deps deps_;
  MainScreenContent content_ = MainScreenContent::loading;
  LanguageSync sync_;
  std::unique_ptr<Gtk::Widget> desktop_, setup_;
  Gtk::Spinner spinner_;
  engine::Subscription authSub_, profileSub_, savedSub_;
  sigc::connection pendingLanguage_;
  std::optional<std::string> lastProfileError_;
};

}  // namespace vantrel
