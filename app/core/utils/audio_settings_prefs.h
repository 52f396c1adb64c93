#pragma once
// The listener's audio choices: the music bed under narration, its volume, and the narration voice
// per language.

#include <string>

#include "engine/task.h"

namespace vantrel {

class AudioSettingsPrefs {
 public:
  static constexpr const char* kBgmEnabledKey = "bgm_enabled";
  // Written by older versions; read only while the newer key has never been written.
  static constexpr const char* kLegacyBgmEnabledKey = "background_music_enabled";
  static constexpr const char* kBgmVolumeKey = "bgm_volume";
  static constexpr const char* kVoiceKeyPrefix = "voice_";
  static constexpr double kDefaultVolume = 0.15;
  static constexpr double kMinVolume = 0.1;
  static constexpr double kMaxVolume = 0.2;

  static engine::Task<bool> isBackgroundMusicEnabled();
  static engine::Task<void> setBackgroundMusicEnabled(bool enabled);
  // Always within kMinVolume..kMaxVolume.
  static engine::Task<double> backgroundMusicVolume();
  static engine::Task<void> setBackgroundMusicVolume(double volume);
  // The voice id for the language ("M1" unless a stored "voice_<lang>" names another voice).
  static engine::Task<std::string> getVoiceForLanguage(std::string code);

  // The volume rule shared by reading and writing; a value that is not a number gives the default.
  static double clampVolume(double volume);
};

}  // namespace vantrel
