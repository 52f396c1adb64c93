/*
 * Serves a fixed table of narration voices for Ukrainian, Spanish and English, picked by a
 * normalized language code. voicesFor maps any code onto one of the three tables. resolveSpeaker
 * uses that table to turn a stored voice id into the catalogue's spelling, or into the table's
 * first voice.
 */
#include "app/core/utils/supertonic_catalog.h"

#include "app/core/utils/text.h"

namespace vantrel {
namespace {

// Each table lists its default voice first, which resolveSpeaker relies on through voices.front().
constexpr NeuralVoiceOption kUkVoices[] = {
    {"M1", 0, "Оксана (Новинний, Рекомендовано)", 1.0,
     "Привіт, я Оксана, твій персональний голос новин у Vantrel."},
    {"M3", 2, "Тетяна (Дружній, М'який)", 1.18,
     "Привіт, я Тетяна, твій персональний голос новин у Vantrel."},
};

constexpr NeuralVoiceOption kEsVoices[] = {
    {"M1", 0, "Lucia (Noticiero, Recomendado)", 1.0,
     "Hola, soy Lucía, tu voz personal de noticias en Vantrel."},
    {"M3", 2, "Elena (Amigable, Natural)", 1.18,
     "Hola, soy Elena, tu voz personal de noticias en Vantrel."},
};

constexpr NeuralVoiceOption kEnVoices[] = {
    {"M1", 0, "Sarah (News Anchor, Recommended)", 1.0,
     "Hello, I am Sarah, your personal Vantrel news voice."},
    {"M3", 2, "Emma (Friendly, Natural)", 1.18,
     "Hello, I am Emma, your personal Vantrel news voice."},
};

}  // namespace

std::string SupertonicCatalog::normalizeLanguage(std::string_view code) {
  std::string lower = text::toLower(code);
  // find gives npos when there is no "-", so substr keeps the whole string. Examples: "es-MX" →
  // "es", "UK" → "uk", "pt-BR" → "pt" → "en".
  std::string base = lower.substr(0, lower.find('-'));
  if (base == "uk" || base == "en" || base == "es") return base;
  return "en";
}

std::span<const NeuralVoiceOption> SupertonicCatalog::voicesFor(std::string_view code) {
  const std::string lang = normalizeLanguage(code);
  if (lang == "uk") return kUkVoices;
  if (lang == "es") return kEsVoices;
  return kEnVoices;
}

std::string SupertonicCatalog::resolveSpeaker(std::string_view code,
                                              const std::optional<std::string>& stored) {
  const auto voices = voicesFor(code);
  // An empty stored string counts as nothing stored.
  if (stored && !stored->empty()) {
    const std::string wanted = text::toLower(*stored);
    for (const auto& voice : voices) {
      // Returns the catalogue's id, so a stored "m3" comes back as "M3". An id from another
      // language's table does not match here and yields this language's default.
      if (text::toLower(voice.id) == wanted) return std::string(voice.id);
    }
  }
  // Every table has entries, so front() always names a voice.
  return std::string(voices.front().id);
}

}  // namespace vantrel
