#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/core/common_widgets/language_toggle.h"
#include "app/core/l10n/locale.h"
#include "app/features/desktop/presentation/dock_model.h"
#include "app/l10n/app_localizations.h"
#include "engine/task.h"

namespace vantrel {

// What the dock reaches outside itself. The screen that places the dock wires these to the
// playback, language and profile controllers, the preference store and the radio bed.
struct DesktopDockPorts {
  std::function<void(PlaybackEvent)> playback;
  std::function<void(double)> applyMasterVolume;
  std::function<void()> cutPlaybackImmediate;
  // The chosen locale, after any cut: SetLanguage to the language controller and SelectLanguage
  // (the code in lower case) to the profile controller.
  std::function<void(const Locale&, const std::string& code)> selectLanguage;
  std::function<engine::Task<std::optional<double>>()> readMasterVolume;
  std::function<void(double)> storeMasterVolume;
  std::function<engine::Task<double>()> readMusicVolume;
  // Stores the music volume, then applies it to a playing bed.
  std::function<void(double)> setMusicVolume;
  std::function<void()> openSettings;
  // A click on the title opens the full player for the story playing.
  std::function<void()> openPlayer;
};

// The playback bar along the bottom of the desktop screen.
class DesktopDock : public Gtk::Box {
 public:
  static constexpr int kHeight = 88;

  DesktopDock(DesktopDockPorts ports, const AppLocalizations& texts, Locale locale);
  ~DesktopDock() override;

  void setPlaybackState(const PlaybackState& state);
  void setLanguage(const AppLocalizations& texts, const Locale& locale);
  // Reads the stored volumes; the sliders stay disabled until then. The reading ends with the dock.
  void startLoadingVolumes();

  const DockTransport& transport() const { return transport_; }
  const DockVolumes& volumes() const { return volumes_; }

  // Controls, for tests and keyboard shortcuts.
  Gtk::Button& settingsButton() { return settings_; }
  Gtk::Button& titleButton() { return titleButton_; }
  Gtk::Button& previousButton() { return previous_; }
  Gtk::Button& back10Button() { return back10_; }
  Gtk::Button& playPauseButton() { return playPause_; }
  Gtk::Button& forward10Button() { return forward10_; }
  Gtk::Button& nextButton() { return next_; }
  Gtk::Button& muteButton() { return mute_; }
  Gtk::Scale& timeline() { return timeline_; }
  Gtk::Scale& musicSlider() { return music_; }
  Gtk::Scale& volumeSlider() { return volume_; }
  LanguageToggle& languageToggle() { return *language_; }
  std::string titleText() const { return title_.get_text(); }
  std::string elapsedText() const { return elapsed_.get_text(); }
  std::string remainingText() const { return remaining_.get_text(); }
  std::string playPauseIcon() const;
  std::string muteIcon() const;

  // The same actions the controls run.
  void playPause();
  void previous();
  void next();
  void skip(std::chrono::milliseconds by);
  void toggleMute();
  // Opens the full player while something is loaded; idle, the title stays just a title.
  void openPlayer();

 private:
  engine::Task<void> loadVolumes();
  void send(std::optional<PlaybackEvent> event);
  void refreshTransport();
  void refreshVolumes();
  void chooseLanguage(const std::string& code);
  void setIcon(Gtk::Button& button, const char* icon, int size);

  DesktopDockPorts ports_;
  const AppLocalizations* texts_;
  Locale locale_;
  PlaybackState state_;
  DockTransport transport_;
  DockVolumes volumes_;
  bool updating_ = false;  // set while the dock moves its own sliders

  Gtk::Button settings_, previous_, back10_, playPause_, forward10_, next_, mute_;
  Gtk::Box transportBox_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Box timelineBox_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Button titleButton_;
  Gtk::Label title_;
  Gtk::Box timeRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label elapsed_, remaining_;
  Gtk::Scale timeline_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box musicBox_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Image musicIcon_;
  Gtk::Scale music_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box volumeBox_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Scale volume_{Gtk::ORIENTATION_HORIZONTAL};
  std::unique_ptr<LanguageToggle> language_;
  // Last: the volume reading still under way ends before the sliders it would set.
  engine::TaskScope tasks_;
};

}  // namespace vantrel
