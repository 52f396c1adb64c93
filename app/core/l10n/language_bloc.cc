#include "app/core/l10n/language_bloc.h"

#include "app/core/l10n/language_codes.h"
#include "app/core/services/notification_service.h"
#include "engine/log.h"
#include "engine/outcome.h"

namespace vantrel {

LanguageBloc::LanguageBloc(Locale initial, LanguageBlocDependencies deps)
    : Bloc(LanguageState{localeFromLanguageCode(initial.languageCode())}), deps_(std::move(deps)) {
  if (!deps_.applyScheduledNotifications) {
    deps_.applyScheduledNotifications = [](std::string code) {
      return NotificationService::instance().applyScheduledNotifications(std::move(code));
    };
  }
  codeForwarding_ = listen([this](const LanguageState& s) { codes_.add(s.locale.languageCode()); });
}

LanguageBloc::~LanguageBloc() = default;

AccountRepositoryInterface& LanguageBloc::repository() const {
  return deps_.repository ? *deps_.repository : AppRepository::instance();
}

Locale LanguageBloc::savedLocaleIn(const engine::PreferenceStore& store) {
  return localeFromLanguageCode(store.getString("app_language"));
}

engine::Task<Locale> LanguageBloc::loadSavedLocale() {
  auto store = co_await engine::PreferenceStore::instance();
  co_return savedLocaleIn(*store);
}

engine::Task<void> LanguageBloc::handle(SetLanguage event) {
  // Only the three shipped languages can be shown; anything else reads as English.
  const Locale locale = localeFromLanguageCode(event.locale.languageCode());
  const std::string code = locale.languageCode();
  emit(LanguageState{locale});

  // Saving and re-scheduling run even when the language did not change: the stored value may
  // differ from the one shown (a save of an earlier run that failed).
  std::exception_ptr error =
      (co_await engine::attempt(repository().persistAppLanguage(code))).error();
  if (error) engine::log("Language persist failed: " + engine::describeException(error));

  engine::spawn(deps_.applyScheduledNotifications(code));
}

}  // namespace vantrel
