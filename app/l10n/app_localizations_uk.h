/*
 * Supplies the Ukrainian wording for the interface by overriding the text accessors of
 * AppLocalizations, each returning one fixed string literal as Text. The methods are const, take
 * no arguments and read no shared state, so they can be called in any order and any number of
 * times with the same result. Several strings are fragments that carry their own leading or
 * trailing spaces and punctuation and only read correctly when joined with a name or a number. A
 * few texts appear under more than one accessor, so each screen's wording can change without
 * touching the others.
 */
#pragma once
// Ukrainian texts.

#include "app/l10n/app_localizations.h"

namespace vantrel {

// Marked final, so no class can derive from it and replace these texts again; code that holds an
// AppLocalizations reference reaches these strings through the overridden virtual accessors.
class AppLocalizationsUk final : public AppLocalizations {
 public:
  // Returns the two-letter ISO 639-1 code for Ukrainian. It is the only accessor here that is an
  // identifier rather than display wording, so rewording the translations never touches it, and
  // changing it would make this class report a language other than the one its texts are in.
  Text languageCode() const override { return "uk"; }

  // Shared screen elements.
  Text loginRequiredButton() const override { return "Увійти"; }

  // Desktop layout.
  Text desktopTabMyDigest() const override { return "Мій дайджест"; }
  Text desktopTabSegments() const override { return "Сегменти"; }
  Text desktopTabNewsFeed() const override { return "Стрічка новин"; }
  // Keeps the Latin letters VTL inside the Cyrillic text; notificationsOriginals returns the same
  // words, so the tab and the notification toggle read alike unless one of them is edited alone.
  Text desktopTabOriginals() const override { return "Оригінали VTL"; }
  Text titleBarTitle() const override { return "Vantrel"; }
  // The caption buttons speak English in every language, as the window manager's own do.
  Text titleBarMinimize() const override { return "Minimize"; }
  Text titleBarMaximize() const override { return "Maximize"; }
  Text titleBarRestore() const override { return "Restore"; }
  Text titleBarClose() const override { return "Close"; }

  // Feed screen.
  Text feedHot() const override { return "ГАРЯЧЕ"; }
  Text feedAllCategories() const override { return "Всі"; }
  // The leading plus sign is part of the label itself, and segmentDigestAdd returns the identical
  // text, so the feed button and the segment button match only while both literals are kept equal.
  Text feedAddToDigest() const override { return "+Дайджест"; }
  Text feedInDigest() const override { return "У дайджесті"; }
  Text feedListen() const override { return "Слухати"; }
  Text feedPlaying() const override { return "Грає"; }
  Text feedShare() const override { return "Поділитися"; }
  Text feedOriginalSource() const override { return "Vantrel Original"; }
  // Shown for an empty result for the chosen categories, which is distinct from feedCurating
  // below, the text for a feed that is still being prepared.
  Text feedEmpty() const override { return "Новин не знайдено для обраних категорій."; }
  Text feedTryAgain() const override { return "Спробувати знову"; }
  // Ends with three separate full stops, unlike accountWaitingBrowser and shareVia, which use a
  // single ellipsis character; the two forms render differently in some fonts.
  Text feedCurating() const override { return "Готуємо ваші останні новини..."; }

  // Desktop dock.
  Text dockSettings() const override { return "Налаштування"; }
  Text dockBackgroundMusic() const override { return "Фонова музика"; }
  Text dockIdleTitle() const override { return "Vantrel"; }

  // Reader.
  Text readerEmpty() const override { return "Читати"; }
  // Ends in a space after the preposition, so a source name appended straight after it reads as
  // one phrase; trimming the space would run the last word and the name together.
  Text readerReadFullStoryAt() const override { return "Прочитати повну історію на "; }
  Text readerSources() const override { return "Джерела"; }
  Text readerNoSourceLink() const override { return "No source link available."; }
  Text readerLinkFailed() const override { return "Could not open the link."; }
  Text readerBack() const override { return "Назад"; }

  // Originals page.
  Text originalsEmptyTitle() const override { return "Для цієї мови ще немає оригіналів."; }
  Text originalsEmptySubtitle() const override {
    return "Незабаром з’являться поглиблені історії Vantrel.";
  }
  Text originalsError() const override { return "Could not load Originals."; }
  // The same retry wording is returned by feedTryAgain and shareTryAgain, but each is its own
  // literal, so changing one leaves the others as they are.
  Text originalsTryAgain() const override { return "Спробувати знову"; }

  // Settings panel.
  Text settingsAppearance() const override { return "Вигляд"; }
  Text settingsThemeDark() const override { return "Темна"; }
  Text settingsThemeLight() const override { return "Світла"; }

  // Control names.
  Text controlPlay() const override { return "Відтворити"; }
  Text controlPause() const override { return "Пауза"; }
  Text controlPrevious() const override { return "Попередній"; }
  Text controlNext() const override { return "Наступний"; }
  // The ten seconds are written into the text, as in controlForward10; the step the player
  // actually skips is not read from here, so a different step needs both labels edited by hand.
  Text controlBack10() const override { return "Назад на 10 секунд"; }
  Text controlForward10() const override { return "Вперед на 10 секунд"; }
  Text controlMute() const override { return "Вимкнути звук"; }
  Text controlUnmute() const override { return "Увімкнути звук"; }
  Text controlClose() const override { return "Закрити"; }
  Text controlRefresh() const override { return "Оновити"; }

  // Keyboard shortcuts window.
  Text shortcutsTitle() const override { return "Клавіатурні скорочення"; }
  Text shortcutsGroupPlayback() const override { return "Відтворення"; }
  Text shortcutsGroupGeneral() const override { return "Загальне"; }
  Text shortcutPlayPause() const override { return "Відтворити або призупинити"; }
  Text shortcutPrevious() const override { return "Попередня новина"; }
  Text shortcutNext() const override { return "Наступна новина"; }
  Text shortcutRefreshFeed() const override { return "Оновити стрічку"; }
  Text shortcutOpenSettings() const override { return "Відкрити налаштування"; }
  Text shortcutShowShortcuts() const override { return "Показати клавіатурні скорочення"; }
  Text shortcutCloseDialog() const override { return "Закрити діалог"; }

  // The daily segments reminder.
  Text dailySegmentsNotificationTitle() const override { return "Щоденні сегменти вже зібрані"; }
  // The body is two adjacent string literals that the compiler joins into one; the first piece
  // ends with a space, so the words stay apart at the join. Dropping that space would glue two
  // words together.
  Text dailySegmentsNotificationBody() const override {
    return "Свіжі традиції, гороскопи та видатні постаті дня вже готові. Додайте їх до свого "
           "персонального радіо!";
  }

  // Article categories.
  Text categoryWorldNews() const override { return "Світові новини"; }
  Text categorySocietyHumanRights() const override { return "Суспільство та права людини"; }
  Text categoryLifestyleTravel() const override { return "Лайфстайл та подорожі"; }
  Text categoryCryptoWeb3() const override { return "Крипто та Web3"; }
  Text categoryArtCulture() const override { return "Мистецтво та культура"; }
  Text categoryEnvironmentClimate() const override { return "Довкілля та клімат"; }
  Text categoryHealthWellness() const override { return "Здоров'я та добробут"; }
  Text categoryEntertainmentCinema() const override { return "Розваги та кіно"; }
  Text categorySports() const override { return "Спорт"; }
  Text categoryScienceSpace() const override { return "Наука та космос"; }
  Text categoryBusinessEconomy() const override { return "Бізнес та економіка"; }
  Text categoryTechnologyAi() const override { return "Технології та ІТ"; }
  Text categoryGoodNews() const override { return "Добрі новини"; }
  Text categoryInspiringPeople() const override { return "Люди, що надихають"; }
  Text categoryTrendingNow() const override { return "В тренді"; }
  Text categoryFutureInnovation() const override { return "Майбутнє та інновації"; }
  // Same upper-case text as feedHot, yet a separate accessor, so the category label and the feed
  // badge can be reworded independently.
  Text categoryHot() const override { return "ГАРЯЧЕ"; }

  // Regions.
  Text regionNorthAmerica() const override { return "Північна Америка"; }
  Text regionLatinAmerica() const override { return "Латинська Америка"; }
  Text regionEurope() const override { return "Європа"; }
  Text regionAsia() const override { return "Азія"; }
  Text regionAfrica() const override { return "Африка"; }
  Text regionMiddleEast() const override { return "Близький Схід"; }
  Text regionOceania() const override { return "Океанія"; }

  // Daily segment categories.
  Text segmentCategoryHoroscope() const override { return "Гороскоп дня"; }
  // The five segment category names here are repeated word for word by the segmentsSection
  // accessors further down; editing one set leaves the other unchanged.
  Text segmentCategorySpiritual() const override { return "Мудрість та духовність дня"; }
  Text segmentCategoryBirths() const override { return "Видатні постаті дня"; }
  Text segmentCategoryEvents() const override { return "Світові прориви та події"; }
  Text segmentCategoryHolidays() const override { return "Свята та традиції"; }

  // Subcategories of notable births.
  Text segmentSubcategoryScience() const override { return "Наука"; }
  Text segmentSubcategoryArts() const override { return "Мистецтво"; }
  Text segmentSubcategoryHistory() const override { return "Історія"; }

  // Zodiac signs.
  Text zodiacAries() const override { return "Овен"; }
  // With Aries above, the twelve sign names run in calendar order, one accessor per sign, each a
  // single word or short noun.
  Text zodiacTaurus() const override { return "Телець"; }
  Text zodiacGemini() const override { return "Близнюки"; }
  Text zodiacCancer() const override { return "Рак"; }
  Text zodiacLeo() const override { return "Лев"; }
  Text zodiacVirgo() const override { return "Діва"; }
  Text zodiacLibra() const override { return "Терези"; }
  Text zodiacScorpio() const override { return "Скорпіон"; }
  Text zodiacSagittarius() const override { return "Стрілець"; }
  Text zodiacCapricorn() const override { return "Козеріг"; }
  Text zodiacAquarius() const override { return "Водолій"; }
  Text zodiacPisces() const override { return "Риби"; }

  // Sign-in messages.
  Text authErrorInvalidCredentials() const override {
    return "Невірна електронна пошта або пароль.";
  }
  Text authErrorEmailNotConfirmed() const override {
    return "Будь ласка, підтвердіть свою електронну пошту перед входом.";
  }
  Text authErrorEmailInUse() const override { return "Обліковий запис із такою поштою вже існує."; }
  Text authErrorWeakPassword() const override {
    // The minimum of 6 is literal text, identical to accountShortPassword; changing the required
    // length means editing both literals, since neither is derived from a number.
    return "Пароль має містити щонайменше 6 символів.";
  }
  Text authErrorRateLimit() const override { return "Забагато спроб. Спробуйте пізніше."; }
  Text authErrorSignupsDisabled() const override { return "Нові реєстрації наразі вимкнено."; }
  Text authErrorNetwork() const override {
    // Plain ASCII apostrophe, while authUnlinkRefused and authUnlink use the typographic one; both
    // forms appear in this class.
    return "Немає з'єднання з інтернетом. Перевірте мережу.";
  }
  Text authErrorFillAll() const override { return "Будь ласка, заповніть усі поля."; }
  Text confirmationEmailSent() const override {
    // Two adjacent literals form one message; the first ends with a space before the second
    // begins, so the joined sentence keeps its word break.
    return "Ми надіслали вам лист із посиланням для підтвердження. Відкрийте його та натисніть "
           "посилання, щоб підтвердити адресу, а потім увійдіть.";
  }
  Text passwordResetSent() const override {
    return "Посилання для скидання пароля надіслано. Перевірте пошту.";
  }
  Text authErrorGeneric() const override { return "Щось пішло не так. Спробуйте ще раз."; }

  // Sign-in, registration and set-up screens.
  Text accountSignInHeadlineTop() const override { return "Ваш персональний"; }
  // The headline is split between HeadlineTop and this accessor; the Ukrainian phrase only reads
  // whole when the top part is shown first and this one second.
  Text accountSignInHeadlineBottom() const override { return "новинний агрегатор на AI"; }
  Text accountSignInSubtitle() const override { return "Читайте й слухайте лише потрібні новини."; }
  Text accountEmailHint() const override { return "Електронна пошта"; }
  Text accountPasswordHint() const override { return "Пароль"; }
  Text accountForgotPassword() const override { return "Забули пароль?"; }
  Text accountSignIn() const override { return "Увійти"; }
  // Ends with a question mark and a space, so the sign-up text placed directly after it sits on
  // the same line with a gap before it.
  Text accountNoAccount() const override { return "Немає облікового запису? "; }
  Text accountSignUp() const override { return "Зареєструватися"; }
  Text accountExplore() const override { return "Переглянути без облікового запису"; }
  // Same wording and the same literal 6 as authErrorWeakPassword, kept as a separate accessor.
  Text accountShortPassword() const override { return "Пароль має містити щонайменше 6 символів."; }
  Text accountCancel() const override { return "Скасувати"; }
  Text accountSendResetLink() const override { return "Надіслати посилання"; }
  Text accountCreateTitle() const override { return "Створити обліковий запис"; }
  Text accountCreateSubtitle() const override {
    return "Приєднуйтесь до Vantrel, щоб почати свій персоналізований новинний шлях.";
  }
  // Unlike the prefixes that end in a space, this lead-in stops right after the preposition, so
  // any gap before the Terms or Privacy text has to come from where the pieces are placed
  // together.
  Text accountAgreeLead() const override { return "Я погоджуюсь з"; }
  Text accountTerms() const override { return "Умови використання"; }
  Text accountPrivacy() const override { return "Політика конфіденційності"; }
  // Trailing space for the same reason as accountNoAccount: the sign-in link text follows it
  // directly.
  Text accountHaveAccount() const override { return "Уже є обліковий запис? "; }
  Text accountInboxTitle() const override { return "Перевірте поштову скриньку"; }
  Text accountOpenMail() const override { return "Відкрити поштовий застосунок"; }
  Text accountResend() const override { return "Надіслати лист ще раз"; }
  Text accountResent() const override {
    return "Лист із підтвердженням надіслано. Перевірте поштову скриньку.";
  }
  Text accountBackToSignIn() const override { return "Повернутися до входу"; }
  // The provider names here and in accountContinueApple stay in Latin script inside the Ukrainian
  // sentence.
  Text accountContinueGoogle() const override { return "Продовжити з Google"; }
  Text accountContinueApple() const override { return "Продовжити з Apple"; }
  Text accountOr() const override { return "або"; }
  Text accountWaitingBrowser() const override { return "Очікуємо на браузер…"; }
  Text accountWaitingBrowserDetail() const override {
    return "Завершіть вхід у вікні браузера, що відкрилося. Ви повернетеся сюди автоматично.";
  }
  // Identical to controlShowPassword, just as accountHidePassword matches controlHidePassword;
  // each pair is two accessors, so account screens and generic controls can diverge.
  Text accountShowPassword() const override { return "Показати пароль"; }
  Text accountHidePassword() const override { return "Приховати пароль"; }
  // Same word as readerBack, returned by a separate accessor.
  Text controlBack() const override { return "Назад"; }
  Text setupRegionTitle() const override { return "Виберіть ваш регіон"; }
  Text setupRegionExplanation() const override {
    return "Ваша стрічка спершу показує новини вашого регіону, потім світові та з інших регіонів.";
  }
  Text setupLanguageTitle() const override { return "Виберіть мову"; }
  Text setupLanguageExplanation() const override { return "Оберіть бажану мову."; }
  // Each language is named in Ukrainian rather than in its own language, so in this class the
  // English entry reads as the Ukrainian word for English.
  Text languageNameEnglish() const override { return "Англійська"; }
  Text languageNameUkrainian() const override { return "Українська"; }
  Text languageNameSpanish() const override { return "Іспанська"; }
  Text setupCategoriesTitle() const override { return "Улюблені категорії"; }
  Text setupCategoriesExplanation() const override {
    return "Налаштуйте стрічку та щоденні дайджести";
  }
  Text setupCounterBefore() const override {
    // Opens a parenthesis that setupCounterAfter closes. With a count of 2 placed between the two
    // fragments the line ends in (2/3 вибрано). The 3 is written out both here and in
    // setupCounterAfter.
    return "Оберіть щонайменше 3 категорії, щоб продовжити (";
  }
  // Starts with the slash and the fixed total of 3 and ends with the closing parenthesis, so only
  // the selected count belongs between this and setupCounterBefore.
  Text setupCounterAfter() const override { return "/3 вибрано)"; }
  Text setupContinue() const override { return "Продовжити"; }
  Text setupGetStarted() const override { return "Почати"; }
  Text onboardingSlide1Title() const override { return "Ваше персональне AI-новинне радіо"; }
  Text onboardingSlide1Text() const override {
    return "Читайте і слухайте коротко — лише новини, які важливі саме вам.";
  }
  Text onboardingSlide2Title() const override { return "Зберіть свій щоденний дайджест"; }
  Text onboardingSlide2Text() const override {
    // Two adjacent literals joined by the compiler; the space at the end of the first piece keeps
    // the words apart.
    return "Обирайте улюблені новини та щоденні сегменти (гороскопи, історія, мудрість), щоб "
           "створити персональний ефір.";
  }
  Text onboardingSlide3Title() const override { return "Слухайте будь-де і будь-коли"; }
  Text onboardingSlide3Text() const override {
    // Same joining as the slide above: the first literal ends in a space, so the second continues
    // the sentence cleanly.
    return "Стрімте свою кастомну новинну станцію на ранковій прогулянці, в дорозі чи за кавою з "
           "нашими бета нейромережевими голосами.";
  }
  Text onboardingNext() const override { return "Далі"; }
  Text onboardingSlidesName() const override { return "Знайомство"; }

  // Feed radio.
  Text noNarratedStories() const override { return "Зараз у стрічці немає озвучених історій."; }

  // Daily segments and the saved digest.
  Text segmentsHeading() const override { return "Сегменти"; }
  // Quotes the button label +Дайджест inside the hint; it matches segmentDigestAdd only while both
  // literals are kept the same.
  Text segmentsHint() const override {
    return "Досліджуйте щоденний мікроконтент. Натисніть +Дайджест, щоб додати до своєї станції.";
  }
  Text segmentsEmpty() const override { return "Сьогодні сегментів ще немає. Завітайте згодом."; }
  Text segmentsSectionSpiritual() const override { return "Мудрість та духовність дня"; }
  Text segmentsSectionHoroscope() const override { return "Гороскоп дня"; }
  Text segmentsSectionHolidays() const override { return "Свята та традиції"; }
  Text segmentsSectionBirths() const override { return "Видатні постаті дня"; }
  Text segmentsSectionEvents() const override { return "Світові прориви та події"; }
  Text segmentDigestAdd() const override { return "+Дайджест"; }
  // The check mark is part of the string and marks the saved state that follows segmentDigestAdd.
  Text segmentDigestSaved() const override { return "✓ Дайджест"; }
  Text digestRetentionNote() const override {
    // The 14 days are literal text; the period during which digest entries are remembered is not
    // read from here.
    return "Пам'ять про додані в дайджест статті зберігається лише протягом останніх 14 днів";
  }
  Text digestCurateTitle() const override { return "Зберіть свій щоденний ефір"; }
  Text digestCurateText() const override {
    // Two adjacent literals make one sentence; the trailing space on the first keeps the word
    // break at the join.
    return "Бажаєте власний плейлист? Додавайте новини та сегменти зі стрічки для створення "
           "персональної черги.";
  }
  Text digestChooseDay() const override { return "Вибрати день"; }
  Text dialogCancel() const override { return "Скасувати"; }
  Text dialogOk() const override { return "OK"; }
  Text savedLoginRequired() const override { return "Увійдіть, щоб побачити збережені статті"; }
  Text savedHeader() const override { return "Мій персональний дайджест"; }
  Text savedToday() const override { return "Сьогодні"; }
  Text savedHint() const override {
    // Names the button as Грати всі, the same words savedPlayAll returns, so renaming that button
    // leaves this hint pointing at the old label unless both are edited.
    return "Ваша персональна ньюзрум. Натисніть Грати всі, щоб послухати своє щоденне шоу.";
  }
  Text savedPlayAll() const override { return "Грати всі"; }
  // Starts with a space so a count can precede it: with 5 stories the line reads 5 історій • одна
  // за одною. The noun form is fixed here for every count.
  Text savedPlayAllLine() const override { return " історій • одна за одною"; }
  Text savedSegmentSource() const override { return "Vantrel • сьогодні"; }
  Text savedRead() const override { return "Читати"; }
  Text savedRemove() const override { return "Прибрати з дайджесту"; }
  // Written in upper case in the string itself rather than converted at display time.
  Text radioBadge() const override { return "ПРЯМИЙ ЕФІР НОВИН"; }
  Text radioTitle() const override { return "Експрес Радіоефір"; }
  Text radioSubtitle() const override { return "Безперервний потік свіжих новин та мудрості"; }
  Text radioStart() const override { return "Увімкнути радіоефір"; }
  Text radioStop() const override { return "Зупинити"; }

  // Share sheet.
  Text shareSheetTitle() const override { return "Поділитися статтею"; }
  Text shareSaveImage() const override { return "Зберегти"; }
  Text shareCopyLink() const override { return "Скопіювати посилання"; }
  Text shareMessages() const override { return "Повідомлення"; }
  Text shareMail() const override { return "Пошта"; }
  // Uses a single ellipsis character, as accountWaitingBrowser does.
  Text shareVia() const override { return "Поділитися…"; }
  Text shareLinkCopied() const override { return "Посилання скопійовано"; }
  Text shareSavedToPhotos() const override { return "Збережено в Фото"; }
  Text shareTryAgain() const override { return "Спробувати знову"; }
  // Profile and settings panel.
  Text controlShowPassword() const override { return "Показати пароль"; }
  Text controlHidePassword() const override { return "Приховати пароль"; }
  Text profileTitle() const override { return "Профіль"; }
  Text profileManagePreferences() const override { return "Manage Preferences"; }
  Text profilePreferredRegion() const override { return "Preferred Region"; }
  Text profileFavoriteCategories() const override { return "Улюблені категорії"; }
  // Starts with a space and ends with a closing parenthesis that has no opening one in this
  // string, so the text placed before it has to supply the parenthesis and the count.
  Text profileSelectedSuffix() const override { return " обрано)"; }
  Text profileSettingsSection() const override { return "Налаштування"; }
  Text profileGlobalLanguage() const override { return "Глобальна мова"; }
  Text profileLegalSupport() const override { return "Правові питання та підтримка"; }
  Text profileTerms() const override { return "Умови використання"; }
  Text profilePrivacy() const override { return "Політика конфіденційності"; }
  Text profileContact() const override { return "Зв'язатися з нами"; }
  Text profileLogOut() const override { return "Вийти"; }
  Text profileGuestLine() const override { return "Ви переглядаєте як гість."; }
  Text profileGuestLogIn() const override { return "Увійти"; }
  Text profileGuestCreateAccount() const override { return "Створити обліковий запис"; }
  Text editProfileTitle() const override { return "Редагувати профіль"; }
  Text editProfileSave() const override { return "Зберегти"; }
  Text editProfileNameField() const override { return "Повне ім'я"; }
  Text editProfileEmailField() const override { return "Електронна пошта"; }
  Text editProfileNote() const override {
    return "Ваша інформація використовується для персоналізації дайджестів і стрічки.";
  }
  Text editProfileNameRequired() const override { return "Введіть ім'я"; }
  Text regionPageTitle() const override { return "Region"; }
  Text authSectionTitle() const override { return "Авторизація та безпека"; }
  Text authDesktopNotice() const override {
    // Three adjacent literals form one notice; the first two end in a space, so the words stay
    // separated where they join.
    return "Синхронізація підтримується на всіх платформах, але прив'язати чи синхронізувати "
           "акаунти наразі можна лише через мобільні версії додатку (iOS та Android). Перепрошуємо "
           "за тимчасові незручності — ми вже працюємо над цим функціоналом для десктопу.";
  }
  Text authConnected() const override { return "Підключено"; }
  Text authConnect() const override { return "Підключити"; }
  Text authSetAccountPassword() const override { return "Встановити пароль облікового запису"; }
  Text authChangePassword() const override { return "Змінити пароль"; }
  Text authSetPassword() const override { return "Встановити пароль"; }
  Text authChangeEmail() const override { return "Змінити Email"; }
  // Ends in a space so the pending address can be appended straight after it.
  Text authPendingPrefix() const override { return "Очікується підтвердження для "; }
  Text authUnlinkRefused() const override {
    return "Спочатку додайте інший спосіб входу, перш ніж від’єднувати цей.";
  }
  Text authUnlink() const override { return "Від’єднати"; }
  // Together with authUnlinkQuestionSuffix this wraps a name: the prefix ends in a space, and the
  // suffix starts with one and ends with the question mark, so a provider name between them forms
  // one question.
  Text authUnlinkQuestionPrefix() const override { return "Від’єднати "; }
  Text authUnlinkQuestionSuffix() const override { return " від цього облікового запису?"; }
  Text authCancel() const override { return "Скасувати"; }
  // Leading space so that it can follow a provider name directly, giving a name followed by the
  // word for unlinked.
  Text authUnlinkedSuffix() const override { return " від’єднано"; }
  Text authEmailChangeSent() const override {
    return "Лист підтвердження надіслано! Перевірте стару та нову скриньки.";
  }
  Text authEmailSheetInfo() const override {
    // Two adjacent literals; the first ends in a space before the second piece continues the
    // sentence.
    return "Ми надішлемо посилання для підтвердження нової адреси. Перевірте поточну та нову "
           "скриньки.";
  }
  Text authNewEmailField() const override { return "Нова адреса Email"; }
  Text authCurrentPasswordField() const override { return "Поточний пароль"; }
  Text authSendVerification() const override { return "Надіслати підтвердження"; }
  Text authInvalidEmail() const override { return "Введіть дійсну адресу Email"; }
  Text authWrongCurrentPassword() const override { return "Поточний пароль неправильний"; }
  Text authNewPasswordField() const override { return "Новий пароль"; }
  Text authConfirmPasswordField() const override { return "Підтвердьте пароль"; }
  Text authUpdateButton() const override { return "Оновити"; }
  Text authSaveButton() const override { return "Зберегти"; }
  Text authPasswordMismatch() const override { return "Паролі не збігаються"; }
  // States 8 characters, a literal separate from the 6 in authErrorWeakPassword and
  // accountShortPassword; each number is edited on its own.
  Text authPasswordTooShort() const override { return "Пароль має містити щонайменше 8 символів"; }
  Text authPasswordNeedsNumberOrSymbol() const override {
    // Only describes the rule in words; nothing in this class checks a password against it.
    return "Пароль має містити хоча б одну цифру або символ";
  }
  Text authPasswordSet() const override { return "Пароль успішно встановлено!"; }
  Text authPasswordChanged() const override { return "Пароль успішно змінено"; }
  Text notificationsTitle() const override { return "Сповіщення"; }
  // Abbreviated forms with a full stop; backgroundMusicOff returns the same abbreviation for Off.
  Text notificationsOn() const override { return "Увімк."; }
  Text notificationsOff() const override { return "Вимк."; }
  Text notificationsAllow() const override { return "Дозволити сповіщення"; }
  Text notificationsDailySegments() const override { return "Щоденні сегменти"; }
  // The 6:00 delivery time is literal text; the scheduled time is not taken from here, so a
  // changed schedule needs this string edited too.
  Text notificationsDailySegmentsHint() const override { return "Ранкова доставка о 6:00"; }
  Text notificationsSuperHotNews() const override { return "Екстрені новини"; }
  Text notificationsSuperHotNewsHint() const override {
    // The limit of one per day is written into the text, as in notificationsOriginalsHint.
    return "Головні події світу (Макс. 1 на день)";
  }
  Text notificationsOriginals() const override { return "Оригінали VTL"; }
  Text notificationsOriginalsHint() const override {
    return "Ексклюзивні дослідження (Макс. 1 на день)";
  }

  // Player screens.
  Text playerNowPlaying() const override { return "Зараз грає"; }
  Text playerOpen() const override { return "Відкрити плеєр"; }
  Text playerSeek() const override { return "Позиція"; }
  Text backgroundMusicTitle() const override { return "Фонова музика"; }
  Text backgroundMusicOff() const override { return "Вимк."; }
  Text backgroundMusicEnable() const override { return "Увімкнути фонову музику"; }
  Text backgroundMusicVolume() const override { return "Гучність"; }
  // The three mix labels name playback orderings; this class holds only their wording, not which
  // order each one selects.
  Text mixSmart() const override { return "Розумний мікс"; }
  Text mixRandom() const override { return "Випадково"; }
  Text mixAsAdded() const override { return "Як додано"; }
};

}  // namespace vantrel
