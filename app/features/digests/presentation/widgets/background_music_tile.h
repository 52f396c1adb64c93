#pragma once
// The background-music row of the settings list and the sheet it opens: music on or off and the
// volume of the bed under the narration. Every change is shown, stored and applied to a playing
// bed at once.

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/l10n/app_localizations.h"
#include "engine/task.h"

namespace vantrel {

class AppOverlay;
class BackgroundMusicSheet;

// Where the music settings live and where they take effect.
struct BackgroundMusicPorts {
  std::function<engine::Task<bool>()> readEnabled;
  std::function<engine::Task<double>()> readVolume;
  std::function<engine::Task<void>(bool)> storeEnabled;
  std::function<engine::Task<void>(double)> storeVolume;
  // The radio bed: turning the music off stops a playing bed at once.
  std::function<engine::Task<void>(bool)> applyEnabled;
  std::function<engine::Task<void>(double)> applyVolume;
  // Shows the sheet as a modal bottom sheet with a drag handle.
  std::function<void(std::unique_ptr<BackgroundMusicSheet>)> presentSheet;
};

// AudioSettingsPrefs for storage, RadioBedService::instance() for the bed, the overlay's bottom
// sheet for the sheet.
BackgroundMusicPorts defaultBackgroundMusicPorts(AppOverlay& overlay);

// Stores the change, then applies it to the bed. Runs to its end even when the sheet that asked
// has closed meanwhile.
void storeAndApplyMusicEnabled(const BackgroundMusicPorts& ports, bool enabled);
void storeAndApplyMusicVolume(const BackgroundMusicPorts& ports, double volume);

class BackgroundMusicSheet : public Gtk::Box {
 public:
  // 0.10..0.20 in 10 steps.
  static constexpr double kMin = 0.10;
  static constexpr double kMax = 0.20;
  static constexpr int kSteps = 10;
  using Changed = std::function<void(bool enabled, double volume)>;

  BackgroundMusicSheet(bool enabled, double volume, const AppLocalizations& texts,
                       BackgroundMusicPorts ports, Changed changed);
  ~BackgroundMusicSheet() override;

  // What the listener does with the switch and the slider.
  void changeEnabled(bool enabled);
  void changeVolume(double volume);

  bool enabled() const { return enabled_; }
  double volume() const { return volume_; }
  Gtk::Switch& enableSwitch() { return switch_; }
  Gtk::Scale& volumeSlider() { return slider_; }
  std::string headingText() const { return heading_.get_text(); }
  std::string switchText() const { return switchLabel_.get_text(); }
  std::string volumeLineText() const { return volumeLine_.get_text(); }
  std::string sliderValueText() const { return sliderValue_.get_text(); }

 private:
  void refresh();

  const AppLocalizations* texts_;
  BackgroundMusicPorts ports_;
  Changed changed_;
  bool enabled_;
  double volume_;
  bool updating_ = false;

  Gtk::Label heading_;
  Gtk::Box switchRow_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label switchLabel_;
  Gtk::Switch switch_;
  Gtk::Label volumeLine_;
  Gtk::Box sliderRow_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Scale slider_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label sliderValue_;
};

// One row of the settings list: music-note icon, "Background music" and the current value
// ("15%", or "Off" while disabled). A tap opens the sheet.
class BackgroundMusicTile : public Gtk::Button {
 public:
  BackgroundMusicTile(BackgroundMusicPorts ports, const AppLocalizations& texts);
  ~BackgroundMusicTile() override;

  void setTexts(const AppLocalizations& texts);
  void openSheet();

  bool enabled() const { return enabled_; }
  double volume() const { return volume_; }
  bool loaded() const { return loaded_; }
  std::string titleText() const { return title_.get_text(); }
  std::string valueText() const { return value_.get_text(); }
  // The sheet while it is open.
  BackgroundMusicSheet* sheet() const { return sheet_.get(); }

 private:
  // Reads the stored values; started by the constructor, it ends with the tile.
  engine::Task<void> load();
  void refresh();
  void sheetChanged(bool enabled, double volume);

  BackgroundMusicPorts ports_;
  const AppLocalizations* texts_;
  bool enabled_ = true;
  double volume_ = 0.15;
  bool loaded_ = false;
  bool touched_ = false;  // the listener changed something before the stored values arrived

  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Image icon_;
  Gtk::Label title_, value_;
  // Observes the open sheet without owning it; the overlay owns what it shows. The watch is a
  // slot tracking the sheet, so it empties when the sheet is destroyed.
  struct SheetRef {
    BackgroundMusicSheet* get() const { return watch.empty() ? nullptr : sheet; }
    BackgroundMusicSheet* sheet = nullptr;
    sigc::slot<void> watch;
  } sheet_;
  // Last: the reading of the stored values ends before the labels it would set.
  engine::TaskScope tasks_;
};

}  // namespace vantrel
