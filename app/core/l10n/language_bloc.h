#pragma once
// The program's display language: English, Spanish or Ukrainian. Every screen is built in it, the
// narration follows it, and the reminder notification is re-scheduled in it. A change is saved
// locally and, for a signed-in listener, in the profile, so the next start and other devices begin
// in the same language.

#include <functional>
#include <memory>
#include <string>

#include "app/core/l10n/locale.h"
#include "app/data/repositories/app_repository.h"
#include "engine/bloc.h"
#include "engine/preferences.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace vantrel {

// Equal when the language codes are equal, so asking for the language already shown publishes
// nothing.
struct LanguageState {
  Locale locale = Locale::english();
  bool operator==(const LanguageState&) const = default;
};

struct SetLanguage {
  Locale locale;
};

struct LanguageBlocDependencies {
  // Default: AppRepository::instance().
  AccountRepositoryInterface* repository = nullptr;
  // Re-schedules the enabled reminders with texts in the given language; started without waiting.
  // Default: the process-wide NotificationService.
  std::function<engine::Task<void>(std::string languageCode)> applyScheduledNotifications;
};

class LanguageBloc final : public engine::Bloc<SetLanguage, LanguageState> {
 public:
  explicit LanguageBloc(Locale initial, LanguageBlocDependencies deps = {});
  ~LanguageBloc() override;

  // The locale stored under "app_language" in the process-wide preference store (English when
  // nothing is stored).
  static engine::Task<Locale> loadSavedLocale();
  // The same read from a given store.
  static Locale savedLocaleIn(const engine::PreferenceStore& store);

  // The language codes of the states to come ("en", "es", "uk"); for the playback controller,
  // which takes the current code from state() first.
  engine::Stream<std::string>& languageCodes() { return codes_; }

 protected:
  engine::Task<void> handle(SetLanguage event) override;

 private:
  AccountRepositoryInterface& repository() const;

  LanguageBlocDependencies deps_;
  engine::Stream<std::string> codes_;
  engine::Subscription codeForwarding_;
};

}  // namespace vantrel
