#pragma once
// The narration voices per language. Only a voice's id travels further (as the playback state's
// voice style); the other columns are catalogue data.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantrel {

struct NeuralVoiceOption {
  std::string_view id;
  int speakerIndex;
  std::string_view label;
  double speed;
  std::string_view greeting;
};

class SupertonicCatalog {
 public:
  // Lower-cased, cut at the first "-"; "uk", "en" or "es", anything else "en".
  static std::string normalizeLanguage(std::string_view code);
  // The voices of normalizeLanguage(code); the first is the language's default.
  static std::span<const NeuralVoiceOption> voicesFor(std::string_view code);
  // The catalogue's spelling of the stored id (matched ignoring case) among the language's voices;
  // the default voice when nothing is stored or nothing matches.
  static std::string resolveSpeaker(std::string_view code,
                                    const std::optional<std::string>& stored);
};

}  // namespace vantrel
