#pragma once
// The app's text sets. Every text a screen shows is one pure virtual method here and one override
// in each language's final class (app_localizations_en.h, _es.h, _uk.h); since one constant object
// of every set is built, a text left out of any language stops the build instead of showing up
// blank at run time.
//
// Adding a text: declare it below in its group, then add the matching one-line override to each of
// the three language classes.

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/core/l10n/locale.h"

namespace vantrel {

class AppLocalizations;

// Asking for a text set in a language the app does not ship.
class UnsupportedLocaleError : public std::invalid_argument {
 public:
  explicit UnsupportedLocaleError(const Locale& locale);
};

// Hands the user-interface shell the text set of a locale. The sets are built once and never
// change, so loading is immediate and a reload is never needed.
class AppLocalizationsDelegate {
 public:
  bool isSupported(const Locale& locale) const;
  // Throws UnsupportedLocaleError for a locale that isSupported rejects.
  const AppLocalizations& load(const Locale& locale) const;
  bool shouldReload(const AppLocalizationsDelegate& old) const;
};

// "en", "es" and "uk" give their sets; any other language code throws UnsupportedLocaleError.
const AppLocalizations& lookupAppLocalizations(const Locale& locale);
const AppLocalizations& lookupAppLocalizations(std::string_view languageCode);

class AppLocalizations {
 public:
  // Texts are string literals, alive for the whole process.
  using Text = std::string_view;

  static const AppLocalizationsDelegate delegate;
  // In the order the shell offers them: English, Ukrainian, Spanish.
  static std::span<const Locale> supportedLocales();
  // The set for the current locale. The shell only settles on supported locales; anything else
  // gets English, the app's fallback language.
  static const AppLocalizations& of(const Locale& locale);

  virtual ~AppLocalizations() = default;

  // "en", "es" or "uk".
  virtual Text languageCode() const = 0;

  // Shared screen elements.
  virtual Text loginRequiredButton() const = 0;

  // Desktop layout: the column toggles and the title bar.
  virtual Text desktopTabMyDigest() const = 0;
  virtual Text desktopTabSegments() const = 0;
  virtual Text desktopTabNewsFeed() const = 0;
  virtual Text desktopTabOriginals() const = 0;
  virtual Text titleBarTitle() const = 0;
  virtual Text titleBarMinimize() const = 0;
  virtual Text titleBarMaximize() const = 0;
  virtual Text titleBarRestore() const = 0;
  virtual Text titleBarClose() const = 0;

  // Feed screen.
  virtual Text feedHot() const = 0;
  virtual Text feedAllCategories() const = 0;
  virtual Text feedAddToDigest() const = 0;
  virtual Text feedInDigest() const = 0;
  virtual Text feedListen() const = 0;
  virtual Text feedPlaying() const = 0;
  virtual Text feedShare() const = 0;
  virtual Text feedOriginalSource() const = 0;
  virtual Text feedEmpty() const = 0;
  virtual Text feedTryAgain() const = 0;
  virtual Text feedCurating() const = 0;

  // Desktop dock.
  virtual Text dockSettings() const = 0;
  virtual Text dockBackgroundMusic() const = 0;
  virtual Text dockIdleTitle() const = 0;

  // Reader.
  virtual Text readerEmpty() const = 0;
  // readerReadFullStoryAt is followed by the source name; the two link messages are English in
  // every language.
  virtual Text readerReadFullStoryAt() const = 0;
  virtual Text readerSources() const = 0;
  virtual Text readerNoSourceLink() const = 0;
  virtual Text readerLinkFailed() const = 0;
  virtual Text readerBack() const = 0;

  // Originals page.
  virtual Text originalsEmptyTitle() const = 0;
  virtual Text originalsEmptySubtitle() const = 0;
  virtual Text originalsError() const = 0;
  virtual Text originalsTryAgain() const = 0;

  // Settings panel.
  virtual Text settingsAppearance() const = 0;
  virtual Text settingsThemeDark() const = 0;
  virtual Text settingsThemeLight() const = 0;

  // Control names: tooltips and accessible names of icon-only buttons.
  virtual Text controlPlay() const = 0;
  virtual Text controlPause() const = 0;
  virtual Text controlPrevious() const = 0;
  virtual Text controlNext() const = 0;
  virtual Text controlBack10() const = 0;
  virtual Text controlForward10() const = 0;
  virtual Text controlMute() const = 0;
  virtual Text controlUnmute() const = 0;
  virtual Text controlClose() const = 0;
  virtual Text controlRefresh() const = 0;

  // The keyboard shortcuts window.
  virtual Text shortcutsTitle() const = 0;
  virtual Text shortcutsGroupPlayback() const = 0;
  virtual Text shortcutsGroupGeneral() const = 0;
  virtual Text shortcutPlayPause() const = 0;
  virtual Text shortcutPrevious() const = 0;
  virtual Text shortcutNext() const = 0;
  virtual Text shortcutRefreshFeed() const = 0;
  virtual Text shortcutOpenSettings() const = 0;
  virtual Text shortcutShowShortcuts() const = 0;
  virtual Text shortcutCloseDialog() const = 0;

  // The daily segments reminder, raised outside any screen.
  virtual Text dailySegmentsNotificationTitle() const = 0;
  virtual Text dailySegmentsNotificationBody() const = 0;

  // Article categories (categoryLabel).
  virtual Text categoryWorldNews() const = 0;
  virtual Text categorySocietyHumanRights() const = 0;
  virtual Text categoryLifestyleTravel() const = 0;
  virtual Text categoryCryptoWeb3() const = 0;
  virtual Text categoryArtCulture() const = 0;
  virtual Text categoryEnvironmentClimate() const = 0;
  virtual Text categoryHealthWellness() const = 0;
  virtual Text categoryEntertainmentCinema() const = 0;
  virtual Text categorySports() const = 0;
  virtual Text categoryScienceSpace() const = 0;
  virtual Text categoryBusinessEconomy() const = 0;
  virtual Text categoryTechnologyAi() const = 0;
  virtual Text categoryGoodNews() const = 0;
  virtual Text categoryInspiringPeople() const = 0;
  virtual Text categoryTrendingNow() const = 0;
  virtual Text categoryFutureInnovation() const = 0;
  virtual Text categoryHot() const = 0;

  // Regions (regionLabel).
  virtual Text regionNorthAmerica() const = 0;
  virtual Text regionLatinAmerica() const = 0;
  virtual Text regionEurope() const = 0;
  virtual Text regionAsia() const = 0;
  virtual Text regionAfrica() const = 0;
  virtual Text regionMiddleEast() const = 0;
  virtual Text regionOceania() const = 0;

  // Daily segment categories (segmentCategoryLabel).
  virtual Text segmentCategoryHoroscope() const = 0;
  virtual Text segmentCategorySpiritual() const = 0;
  virtual Text segmentCategoryBirths() const = 0;
  virtual Text segmentCategoryEvents() const = 0;
  virtual Text segmentCategoryHolidays() const = 0;

  // Subcategories of notable births (segmentSubcategoryLabel).
  virtual Text segmentSubcategoryScience() const = 0;
  virtual Text segmentSubcategoryArts() const = 0;
  virtual Text segmentSubcategoryHistory() const = 0;

  // Zodiac signs (zodiacLabel).
  virtual Text zodiacAries() const = 0;
  virtual Text zodiacTaurus() const = 0;
  virtual Text zodiacGemini() const = 0;
  virtual Text zodiacCancer() const = 0;
  virtual Text zodiacLeo() const = 0;
  virtual Text zodiacVirgo() const = 0;
  virtual Text zodiacLibra() const = 0;
  virtual Text zodiacScorpio() const = 0;
  virtual Text zodiacSagittarius() const = 0;
  virtual Text zodiacCapricorn() const = 0;
  virtual Text zodiacAquarius() const = 0;
  virtual Text zodiacPisces() const = 0;

  // Sign-in messages, named after the codes the authentication controller reports (authMessage).
  virtual Text authErrorInvalidCredentials() const = 0;
  virtual Text authErrorEmailNotConfirmed() const = 0;
  virtual Text authErrorEmailInUse() const = 0;
  virtual Text authErrorWeakPassword() const = 0;
  virtual Text authErrorRateLimit() const = 0;
  virtual Text authErrorSignupsDisabled() const = 0;
  virtual Text authErrorNetwork() const = 0;
  virtual Text authErrorFillAll() const = 0;
  virtual Text confirmationEmailSent() const = 0;
  virtual Text passwordResetSent() const = 0;
  virtual Text authErrorGeneric() const = 0;

  // Sign-in, registration and set-up screens.
  virtual Text accountSignInHeadlineTop() const = 0;
  virtual Text accountSignInHeadlineBottom() const = 0;
  virtual Text accountSignInSubtitle() const = 0;
  virtual Text accountEmailHint() const = 0;
  virtual Text accountPasswordHint() const = 0;
  virtual Text accountForgotPassword() const = 0;
  virtual Text accountSignIn() const = 0;
  virtual Text accountNoAccount() const = 0;
  virtual Text accountSignUp() const = 0;
  virtual Text accountExplore() const = 0;
  virtual Text accountShortPassword() const = 0;
  virtual Text accountCancel() const = 0;
  virtual Text accountSendResetLink() const = 0;
  virtual Text accountCreateTitle() const = 0;
  virtual Text accountCreateSubtitle() const = 0;
  virtual Text accountAgreeLead() const = 0;
  virtual Text accountTerms() const = 0;
  virtual Text accountPrivacy() const = 0;
  virtual Text accountHaveAccount() const = 0;
  virtual Text accountInboxTitle() const = 0;
  virtual Text accountOpenMail() const = 0;
  virtual Text accountResend() const = 0;
  virtual Text accountResent() const = 0;
  virtual Text accountBackToSignIn() const = 0;
  virtual Text accountContinueGoogle() const = 0;
  virtual Text accountContinueApple() const = 0;
  virtual Text accountOr() const = 0;
  virtual Text accountWaitingBrowser() const = 0;
  virtual Text accountWaitingBrowserDetail() const = 0;
  virtual Text accountShowPassword() const = 0;
  virtual Text accountHidePassword() const = 0;
  virtual Text controlBack() const = 0;
  virtual Text setupRegionTitle() const = 0;
  virtual Text setupRegionExplanation() const = 0;
  virtual Text setupLanguageTitle() const = 0;
  virtual Text setupLanguageExplanation() const = 0;
  virtual Text languageNameEnglish() const = 0;
  virtual Text languageNameUkrainian() const = 0;
  virtual Text languageNameSpanish() const = 0;
  virtual Text setupCategoriesTitle() const = 0;
  virtual Text setupCategoriesExplanation() const = 0;
  virtual Text setupCounterBefore() const = 0;
  virtual Text setupCounterAfter() const = 0;
  virtual Text setupContinue() const = 0;
  virtual Text setupGetStarted() const = 0;
  virtual Text onboardingSlide1Title() const = 0;
  virtual Text onboardingSlide1Text() const = 0;
  virtual Text onboardingSlide2Title() const = 0;
  virtual Text onboardingSlide2Text() const = 0;
  virtual Text onboardingSlide3Title() const = 0;
  virtual Text onboardingSlide3Text() const = 0;
  virtual Text onboardingNext() const = 0;
  virtual Text onboardingSlidesName() const = 0;

  // Feed radio.
  virtual Text noNarratedStories() const = 0;

  // Daily segments and the saved digest.
  virtual Text segmentsHeading() const = 0;
  virtual Text segmentsHint() const = 0;
  virtual Text segmentsEmpty() const = 0;
  virtual Text segmentsSectionSpiritual() const = 0;
  virtual Text segmentsSectionHoroscope() const = 0;
  virtual Text segmentsSectionHolidays() const = 0;
  virtual Text segmentsSectionBirths() const = 0;
  virtual Text segmentsSectionEvents() const = 0;
  virtual Text segmentDigestAdd() const = 0;
  virtual Text segmentDigestSaved() const = 0;
  virtual Text digestRetentionNote() const = 0;
  virtual Text digestCurateTitle() const = 0;
  virtual Text digestCurateText() const = 0;
  virtual Text digestChooseDay() const = 0;
  virtual Text dialogCancel() const = 0;
  virtual Text dialogOk() const = 0;
  virtual Text savedLoginRequired() const = 0;
  virtual Text savedHeader() const = 0;
  virtual Text savedToday() const = 0;
  virtual Text savedHint() const = 0;
  virtual Text savedPlayAll() const = 0;
  virtual Text savedPlayAllLine() const = 0;
  virtual Text savedSegmentSource() const = 0;
  virtual Text savedRead() const = 0;
  virtual Text savedRemove() const = 0;
  virtual Text radioBadge() const = 0;
  virtual Text radioTitle() const = 0;
  virtual Text radioSubtitle() const = 0;
  virtual Text radioStart() const = 0;
  virtual Text radioStop() const = 0;

  // Share sheet.
  virtual Text shareSheetTitle() const = 0;
  virtual Text shareSaveImage() const = 0;
  virtual Text shareCopyLink() const = 0;
  virtual Text shareMessages() const = 0;
  virtual Text shareMail() const = 0;
  virtual Text shareVia() const = 0;
  virtual Text shareLinkCopied() const = 0;
  virtual Text shareSavedToPhotos() const = 0;
  virtual Text shareTryAgain() const = 0;
  // Profile and settings panel: the profile page and its sub-pages, the sign-in methods
  // section with its sheets, and the notification settings.
  virtual Text controlShowPassword() const = 0;
  virtual Text controlHidePassword() const = 0;
  virtual Text profileTitle() const = 0;
  virtual Text profileManagePreferences() const = 0;
  virtual Text profilePreferredRegion() const = 0;
  virtual Text profileFavoriteCategories() const = 0;
  virtual Text profileSelectedSuffix() const = 0;
  virtual Text profileSettingsSection() const = 0;
  virtual Text profileGlobalLanguage() const = 0;
  virtual Text profileLegalSupport() const = 0;
  virtual Text profileTerms() const = 0;
  virtual Text profilePrivacy() const = 0;
  virtual Text profileContact() const = 0;
  virtual Text profileLogOut() const = 0;
  virtual Text profileGuestLine() const = 0;
  virtual Text profileGuestLogIn() const = 0;
  virtual Text profileGuestCreateAccount() const = 0;
  virtual Text editProfileTitle() const = 0;
  virtual Text editProfileSave() const = 0;
  virtual Text editProfileNameField() const = 0;
  virtual Text editProfileEmailField() const = 0;
  virtual Text editProfileNote() const = 0;
  virtual Text editProfileNameRequired() const = 0;
  virtual Text regionPageTitle() const = 0;
  virtual Text authSectionTitle() const = 0;
  virtual Text authDesktopNotice() const = 0;
  virtual Text authConnected() const = 0;
  virtual Text authConnect() const = 0;
  virtual Text authSetAccountPassword() const = 0;
  virtual Text authChangePassword() const = 0;
  virtual Text authSetPassword() const = 0;
  virtual Text authChangeEmail() const = 0;
  virtual Text authPendingPrefix() const = 0;
  virtual Text authUnlinkRefused() const = 0;
  virtual Text authUnlink() const = 0;
  virtual Text authUnlinkQuestionPrefix() const = 0;
  virtual Text authUnlinkQuestionSuffix() const = 0;
  virtual Text authCancel() const = 0;
  virtual Text authUnlinkedSuffix() const = 0;
  virtual Text authEmailChangeSent() const = 0;
  virtual Text authEmailSheetInfo() const = 0;
  virtual Text authNewEmailField() const = 0;
  virtual Text authCurrentPasswordField() const = 0;
  virtual Text authSendVerification() const = 0;
  virtual Text authInvalidEmail() const = 0;
  virtual Text authWrongCurrentPassword() const = 0;
  virtual Text authNewPasswordField() const = 0;
  virtual Text authConfirmPasswordField() const = 0;
  virtual Text authUpdateButton() const = 0;
  virtual Text authSaveButton() const = 0;
  virtual Text authPasswordMismatch() const = 0;
  virtual Text authPasswordTooShort() const = 0;
  virtual Text authPasswordNeedsNumberOrSymbol() const = 0;
  virtual Text authPasswordSet() const = 0;
  virtual Text authPasswordChanged() const = 0;
  virtual Text notificationsTitle() const = 0;
  virtual Text notificationsOn() const = 0;
  virtual Text notificationsOff() const = 0;
  virtual Text notificationsAllow() const = 0;
  virtual Text notificationsDailySegments() const = 0;
  virtual Text notificationsDailySegmentsHint() const = 0;
  virtual Text notificationsSuperHotNews() const = 0;
  virtual Text notificationsSuperHotNewsHint() const = 0;
  virtual Text notificationsOriginals() const = 0;
  virtual Text notificationsOriginalsHint() const = 0;

  // Player screens: the mini and full players, the background-music tile and sheet, the queue mix.
  virtual Text playerNowPlaying() const = 0;
  virtual Text playerOpen() const = 0;
  virtual Text playerSeek() const = 0;
  virtual Text backgroundMusicTitle() const = 0;
  virtual Text backgroundMusicOff() const = 0;
  virtual Text backgroundMusicEnable() const = 0;
  virtual Text backgroundMusicVolume() const = 0;
  virtual Text mixSmart() const = 0;
  virtual Text mixRandom() const = 0;
  virtual Text mixAsAdded() const = 0;
};

}  // namespace vantrel
