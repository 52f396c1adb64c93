#pragma once
// What the player screens read and send. The screens keep no playback state of their own: they
// show the controller's state and rebuild on each change.

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/features/digests/presentation/bloc/playback_event.h"
#include "app/features/digests/presentation/bloc/playback_state.h"
#include "app/l10n/app_localizations.h"
#include "engine/stream.h"

namespace vantrel {

struct AppScope;

struct PlayerPorts {
  std::function<PlaybackState()> playback;
  std::function<engine::Subscription(std::function<void(const PlaybackState&)>)> listenPlayback;
  std::function<void(PlaybackEvent)> sendPlayback;
  std::function<const AppLocalizations&()> texts;
  // Optional: the texts change with the app language.
  std::function<engine::Subscription(std::function<void()>)> listenLanguage;
  // The artwork's fallback logo follows the theme; absent means dark.
  std::function<bool()> darkTheme;
  std::function<engine::Subscription(std::function<void()>)> listenTheme;
  // Opens the full player as a page over the main screen (the mini player's title area).
  std::function<void()> openFullPlayer;
};

// The ports wired to the app's playback, language and theme controllers.
PlayerPorts playerPortsFor(const AppScope& scope);

// An icon-only button of a player: flat, symbolic icon, tooltip and accessible name.
void setPlayerIcon(Gtk::Button& button, const std::string& icon, int size);
void namePlayerControl(Gtk::Widget& widget, std::string_view name);

}  // namespace vantrel
