#pragma once
// What the profile panel and its pages read and send. The desktop wires these to the long-lived
// controllers; tests hand in recording fakes.

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/common_widgets/app_overlay.h"
#include "app/core/l10n/locale.h"
#include "app/core/theme/theme_bloc.h"
#include "app/data/backend/auth_session.h"
#include "app/data/repositories/app_repository.h"
#include "app/features/auth/presentation/bloc/auth_state.h"
#include "app/features/profile/presentation/bloc/profile_bloc.h"
#include "app/l10n/app_localizations.h"
#include "engine/facilities/url_launcher.h"
#include "engine/stream.h"

namespace vantrel {

class NotificationService;

struct ProfilePorts {
  using Listen = std::function<engine::Subscription(std::function<void()>)>;

  // Language.
  std::function<Locale()> locale;
  Listen listenLanguage;
  std::function<void(const Locale&)> setLanguage;
  // Profile.
  std::function<ProfileState()> profile;
  Listen listenProfile;
  std::function<void(ProfileEvent)> sendProfile;
  // Who is signed in.
  std::function<auth::AuthState()> auth;
  Listen listenAuth;
  std::function<void()> logout;
  // Theme.
  std::function<ThemeMode()> theme;
  Listen listenTheme;
  std::function<void()> toggleTheme;
  // Stops all sound at once before the language changes.
  std::function<void()> cutPlaybackImmediate;

  // Links and the support mail go only through the desktop's URL opener.
  std::shared_ptr<engine::UrlLauncher> urls;
  std::string websiteUrl;
  std::string supportEmail;
  std::function<std::string()> osVersion;

  // The sign-in methods section: the repository and the auth service's session events.
  AccountRepositoryInterface* repository = nullptr;
  engine::ReplayStream<vantrel::AuthState>* authEvents = nullptr;

  // The notification switches (none: the row and its sheet are left out).
  NotificationService* notifications = nullptr;
  // Told when the window becomes active again (the desktop's "resumed").
  Listen listenResumed;

  // Snack bars over everything, and a blurred dialog over the panel.
  std::function<void(const std::string&, SnackKind)> snackBar;
  std::function<void(AppOverlay::ContentBuilder)> showDialog;

  // Optional rows and pages that other parts of the app provide.
  std::function<std::unique_ptr<Gtk::Widget>()> backgroundMusicTile;
  std::function<void()> openLogin;
  std::function<void()> openRegister;

  const AppLocalizations& texts() const { return lookupAppLocalizations(locale()); }
};

}  // namespace vantrel
