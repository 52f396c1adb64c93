/*
 * A settings tile shows whether background music is on and its volume, and opens a bottom sheet
 * with a switch and a stepped slider to change them. All reading, storing and applying goes
 * through BackgroundMusicPorts function slots; defaultBackgroundMusicPorts wires them to
 * AudioSettingsPrefs, RadioBedService and the overlay. The tile loads the stored values
 * asynchronously, hands its current values to a new sheet, and the sheet reports each change back
 * to the tile while a spawned task stores and then applies it.
 */
#include "app/features/digests/presentation/widgets/background_music_tile.h"

#include <cmath>

#include "app/core/common_widgets/app_overlay.h"
#include "app/core/services/radio_bed_service.h"
#include "app/core/utils/audio_settings_prefs.h"
#include "app/features/digests/presentation/widgets/player_rules.h"

namespace vantrel {

// The sheet presenter captures the overlay by reference, so the overlay must outlive these ports.
BackgroundMusicPorts defaultBackgroundMusicPorts(AppOverlay& overlay) {
  return BackgroundMusicPorts{
      .readEnabled = [] { return AudioSettingsPrefs::isBackgroundMusicEnabled(); },
      .readVolume = [] { return AudioSettingsPrefs::backgroundMusicVolume(); },
      .storeEnabled = [](bool e) { return AudioSettingsPrefs::setBackgroundMusicEnabled(e); },
      .storeVolume = [](double v) { return AudioSettingsPrefs::setBackgroundMusicVolume(v); },
      .applyEnabled =
          [](bool e) { return RadioBedService::instance().applyBackgroundMusicEnabled(e); },
      .applyVolume = [](double v) { return RadioBedService::instance().applyVolume(v); },
      .presentSheet =
          [&overlay](std::unique_ptr<BackgroundMusicSheet> sheet) {
            overlay.showBottomSheet(std::move(sheet));
          },
  };
}

namespace {

// Store first, then apply: a bed started in between reads the new value either way.
template <typename T>
engine::Task<void> storeThenApply(std::function<engine::Task<void>(T)> store,
                                  std::function<engine::Task<void>(T)> apply, T value) {
  // An empty slot is skipped; if store throws, the coroutine ends before apply runs.
  if (store) co_await store(value);
  if (apply) co_await apply(value);
}

}  // namespace

void storeAndApplyMusicEnabled(const BackgroundMusicPorts& ports, bool enabled) {
  // Spawned rather than awaited, so the widget handler returns at once while storing and applying
  // continue.
  engine::spawn(storeThenApply<bool>(ports.storeEnabled, ports.applyEnabled, enabled));
}

void storeAndApplyMusicVolume(const BackgroundMusicPorts& ports, double volume) {
  engine::spawn(storeThenApply<double>(ports.storeVolume, ports.applyVolume, volume));
}

BackgroundMusicSheet::BackgroundMusicSheet(bool enabled, double volume,
                                           const AppLocalizations& texts,
                                           BackgroundMusicPorts ports, Changed changed)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14),
      texts_(&texts),
      ports_(std::move(ports)),
      changed_(std::move(changed)),
      enabled_(enabled),
      volume_(AudioSettingsPrefs::clampVolume(volume)) {
  get_style_context()->add_class("vt-music-sheet");
  set_margin_start(24);
  set_margin_end(24);
  set_margin_bottom(28);

  heading_.set_xalign(0.0);
  heading_.get_style_context()->add_class("vt-sheet-heading");
  pack_start(heading_, false, false);

  switchLabel_.set_xalign(0.0);
  switchLabel_.set_line_wrap(true);
  switch_.set_valign(Gtk::ALIGN_CENTER);
  switchRow_.pack_start(switchLabel_, true, true);
  switchRow_.pack_end(switch_, false, false);
  pack_start(switchRow_, false, false);
  // refresh sets the switch itself; updating_ keeps that programmatic change from coming back here
  // and storing the same value again.
  switch_.property_active().signal_changed().connect([this] {
    if (!updating_) changeEnabled(switch_.get_active());
  });

  volumeLine_.set_xalign(0.0);
  volumeLine_.get_style_context()->add_class("vt-secondary");
  pack_start(volumeLine_, false, false);

  slider_.set_range(kMin, kMax);
  // Arrow and page moves both go one step, a kSteps-th of the range.
  slider_.set_increments((kMax - kMin) / kSteps, (kMax - kMin) / kSteps);
  slider_.set_digits(2);
  slider_.set_round_digits(2);
  slider_.set_draw_value(false);
  slider_.set_hexpand(true);
  slider_.get_style_context()->add_class("vt-music-slider");
  slider_.signal_value_changed().connect([this] {
    if (!updating_) changeVolume(slider_.get_value());
  });
  sliderValue_.set_width_chars(4);
  sliderValue_.set_xalign(1.0);
  sliderRow_.pack_start(slider_, true, true);
  sliderRow_.pack_start(sliderValue_, false, false);
  pack_start(sliderRow_, false, false);

  refresh();
  show_all_children();
}

BackgroundMusicSheet::~BackgroundMusicSheet() = default;

void BackgroundMusicSheet::changeEnabled(bool enabled) {
  enabled_ = enabled;
  refresh();
  if (changed_) changed_(enabled_, volume_);
  storeAndApplyMusicEnabled(ports_, enabled_);
}

void BackgroundMusicSheet::changeVolume(double volume) {
  // The slider has 10 steps; a value between two of them snaps to the nearer.
  const double step = (kMax - kMin) / kSteps;
  const double clamped = AudioSettingsPrefs::clampVolume(volume);
  const double snapped = kMin + std::round((clamped - kMin) / step) * step;
  // For a 0..1 range with 10 steps, 0.37 gives round(3.7) = 4, so 0.4. The tolerance absorbs
  // floating error, so a value that snaps back onto the current step is neither reported nor
  // stored.
  if (std::abs(snapped - volume_) < 1e-9) {
    refresh();  // the handle settles on the step it is already on
    return;
  }
  volume_ = snapped;
  refresh();
  if (changed_) changed_(enabled_, volume_);
  storeAndApplyMusicVolume(ports_, volume_);
}

void BackgroundMusicSheet::refresh() {
  const std::string percent = musicVolumePercent(volume_);
  heading_.set_text(std::string(texts_->backgroundMusicTitle()));
  switchLabel_.set_text(std::string(texts_->backgroundMusicEnable()));
  volumeLine_.set_text(std::string(texts_->backgroundMusicVolume()) + " " + percent);
  sliderValue_.set_text(percent);
  if (auto a = switch_.get_accessible()) a->set_name(std::string(texts_->backgroundMusicEnable()));
  if (auto a = slider_.get_accessible()) a->set_name(std::string(texts_->backgroundMusicVolume()));
  // The guard is held only around the programmatic sets, so both signal handlers ignore them.
  updating_ = true;
  switch_.set_active(enabled_);
  slider_.set_value(volume_);
  updating_ = false;
  // While music is off the volume stays stored but the slider can't be moved.
  slider_.set_sensitive(enabled_);
  sliderValue_.set_sensitive(enabled_);
}

BackgroundMusicTile::BackgroundMusicTile(BackgroundMusicPorts ports, const AppLocalizations& texts)
    : ports_(std::move(ports)), texts_(&texts) {
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("vt-settings-tile");
  get_style_context()->add_class("vt-music-tile");
  icon_.set_from_icon_name("emblem-music-symbolic", Gtk::ICON_SIZE_BUTTON);
  title_.set_xalign(0.0);
  value_.get_style_context()->add_class("vt-secondary");
  row_.pack_start(icon_, false, false);
  row_.pack_start(title_, true, true);
  row_.pack_start(value_, false, false);
  add(row_);
  signal_clicked().connect([this] { openSheet(); });
  refresh();
  show_all_children();
  // Held in the tile's own task scope rather than spawned globally.
  tasks_.spawn(load());
}

BackgroundMusicTile::~BackgroundMusicTile() = default;

engine::Task<void> BackgroundMusicTile::load() {
  bool enabled = true;
  // Used when a read port is absent: music on at the default volume.
  double volume = AudioSettingsPrefs::kDefaultVolume;
  if (ports_.readEnabled) enabled = co_await ports_.readEnabled();
  if (ports_.readVolume) volume = co_await ports_.readVolume();
  loaded_ = true;
  // A choice made while the stored values were on their way wins over them.
  if (touched_) co_return;
  enabled_ = enabled;
  volume_ = AudioSettingsPrefs::clampVolume(volume);
  refresh();
}

void BackgroundMusicTile::setTexts(const AppLocalizations& texts) {
  texts_ = &texts;
  refresh();
}

void BackgroundMusicTile::refresh() {
  title_.set_text(std::string(texts_->backgroundMusicTitle()));
  // When music is off the tile shows the off text instead of a percentage.
  value_.set_text(enabled_ ? musicVolumePercent(volume_)
                           : std::string(texts_->backgroundMusicOff()));
  if (auto a = get_accessible()) {
    a->set_name(title_.get_text() + ", " + value_.get_text());
  }
}

void BackgroundMusicTile::sheetChanged(bool enabled, double volume) {
  // Tells a still-running load not to overwrite this choice.
  touched_ = true;
  enabled_ = enabled;
  // Not clamped again: the sheet only reports values it has already clamped and snapped.
  volume_ = volume;
  refresh();
}

void BackgroundMusicTile::openSheet() {
  // The overlay may keep the sheet after the tile is gone (the settings rebuilt for another
  // language): the slot tracks the tile and does nothing once it is destroyed.
  sigc::slot<void, bool, double> toTile = sigc::mem_fun(*this, &BackgroundMusicTile::sheetChanged);
  auto sheet = std::make_unique<BackgroundMusicSheet>(
      enabled_, volume_, *texts_, ports_,
      [toTile](bool enabled, double volume) { toTile(enabled, volume); });
  // The raw pointer is taken before the move below, which leaves the unique_ptr empty.
  sheet_ = SheetRef{sheet.get(), sigc::track_obj([] {}, *sheet)};
  // Without a presenter the sheet is destroyed when this function returns.
  if (ports_.presentSheet) ports_.presentSheet(std::move(sheet));
}

}  // namespace vantrel
