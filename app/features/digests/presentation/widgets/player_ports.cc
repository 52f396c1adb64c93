/*
 * Wires PlayerPorts to the app's playback, language and theme controllers, and holds the two
 * helpers that style player buttons. Each port lambda captures a raw controller pointer taken from
 * the scope, so the controllers must outlive every widget holding the ports. setPlayerIcon builds
 * a button's image on first use and only swaps the icon afterwards. namePlayerControl sets the
 * tooltip and the accessible name to one text.
 */
#include "app/features/digests/presentation/widgets/player_ports.h"

#include "app/my_app.h"

namespace vantrel {

PlayerPorts playerPortsFor(const AppScope& scope) {
  auto* playback = scope.playback;
  auto* language = scope.language;
  auto* theme = scope.theme;
  return PlayerPorts{
      .playback = [playback] { return playback->state(); },
      .listenPlayback =
          [playback](std::function<void(const PlaybackState&)> fn) {
            return playback->listen(std::move(fn));
          },
      .sendPlayback = [playback](PlaybackEvent e) { playback->add(std::move(e)); },
      .texts = [language]() -> const AppLocalizations& {
        return lookupAppLocalizations(language->state().locale);
      },
      .listenLanguage =
          [language](std::function<void()> fn) {
            // The new state is dropped and the plain callback is called; the players reread texts
            // or theme through their own ports.
            return language->listen([fn = std::move(fn)](const LanguageState&) { fn(); });
          },
      .darkTheme = [theme] { return theme->state().mode == ThemeMode::dark; },
      .listenTheme =
          [theme](std::function<void()> fn) {
            return theme->listen([fn = std::move(fn)](const ThemeState&) { fn(); });
          },
      .openFullPlayer = scope.openFullPlayer,
  };
}

void setPlayerIcon(Gtk::Button& button, const std::string& icon, int size) {
  // A button whose child is already an Image is being updated, so only the icon and size change.
  // Repeated calls, such as play/pause on every state, do not stack images or style classes.
  auto* image = dynamic_cast<Gtk::Image*>(button.get_child());
  if (!image) {
    image = Gtk::manage(new Gtk::Image());
    button.add(*image);
    button.set_relief(Gtk::RELIEF_NONE);
    button.get_style_context()->add_class("vt-player-button");
    // The image is shown at once, so its icon appears even when the button is added to a parent
    // that is already shown.
    image->show();
  }
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
}

void namePlayerControl(Gtk::Widget& widget, std::string_view name) {
  const std::string text(name);
  widget.set_tooltip_text(text);
  // The accessible name is set only when the widget has an accessible object.
  if (auto accessible = widget.get_accessible()) accessible->set_name(text);
}

}  // namespace vantrel
