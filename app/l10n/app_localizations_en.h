/*
 * Supplies the English text set: a final subclass of AppLocalizations whose overrides each return
 * a view of a string literal. app_localizations.cc builds one constinit object of it, returns it
 * for the code "en", and returns it from AppLocalizations::of whenever findSet finds no set.
 * Because the base declares each text pure virtual, a text added there and not overridden here
 * stops that object from being built. Several texts are fragments that other text is placed before
 * or after, so their leading and trailing spaces and their punctuation matter.
 */
#pragma once
// English texts, the fallback for every language the app does not ship.

#include "app/l10n/app_localizations.h"

namespace vantrel {

// Final and without data members, only overrides returning literals; that is what lets
// app_localizations.cc build its single object with constinit, during static initialization rather
// than at first use.
class AppLocalizationsEn final : public AppLocalizations {
 public:
  // findSet picks this object for "en", and AppLocalizations::of also returns it for unsupported
  // codes, so a caller that asked for "fr" still reads "en" here rather than the code it asked
  // for.
  Text languageCode() const override { return "en"; }

  // Shared screen elements.
  Text loginRequiredButton() const override { return "Log In"; }

  // Desktop layout.
  Text desktopTabMyDigest() const override { return "My Digest"; }
  Text desktopTabSegments() const override { return "Segments"; }
  Text desktopTabNewsFeed() const override { return "News Feed"; }
  Text desktopTabOriginals() const override { return "VTL Originals"; }
  // Same literal as dockIdleTitle, but the two are separate overrides, so changing one leaves the
  // other as it is.
  Text titleBarTitle() const override { return "Vantrel"; }
  // The caption buttons speak English in every language, as the window manager's own do.
  Text titleBarMinimize() const override { return "Minimize"; }
  Text titleBarMaximize() const override { return "Maximize"; }
  Text titleBarRestore() const override { return "Restore"; }
  Text titleBarClose() const override { return "Close"; }

  // Feed screen.
  Text feedHot() const override { return "HOT"; }
  Text feedAllCategories() const override { return "All"; }
  // The feed's pair for the digest button; segment cards use segmentDigestAdd and
  // segmentDigestSaved instead, so the saved state reads "In Digest" here but "✓ Digest" on a
  // segment card.
  Text feedAddToDigest() const override { return "+Digest"; }
  Text feedInDigest() const override { return "In Digest"; }
  Text feedListen() const override { return "Listen"; }
  Text feedPlaying() const override { return "Playing"; }
  Text feedShare() const override { return "Share"; }
  Text feedOriginalSource() const override { return "Vantrel Original"; }
  // Adjacent string literals are joined by the compiler into one literal, so the view still covers
  // a single static string; the space ending the first piece is what keeps "more tags" from
  // becoming "moretags".
  Text feedEmpty() const override {
    return "We are unable to find articles for your selected tags and region. Please choose more "
           "tags or update your region in settings.";
  }
  Text feedTryAgain() const override { return "Try Again"; }
  // Three ASCII dots, whereas accountWaitingBrowser ends with the single ellipsis character; the
  // two are not the same bytes.
  Text feedCurating() const override { return "Curating your latest news..."; }

  // Desktop dock.
  Text dockSettings() const override { return "Settings"; }
  // Same words as backgroundMusicTitle, held in a separate override.
  Text dockBackgroundMusic() const override { return "Background music"; }
  Text dockIdleTitle() const override { return "Vantrel"; }

  // Reader.
  Text readerEmpty() const override { return "Read"; }
  // The trailing space is the only separator before the name placed after it, e.g. "Read full
  // story at " followed by "Example" gives "Read full story at Example".
  Text readerReadFullStoryAt() const override { return "Read full story at "; }
  Text readerSources() const override { return "Sources"; }
  Text readerNoSourceLink() const override { return "No source link available."; }
  Text readerLinkFailed() const override { return "Could not open the link."; }
  Text readerBack() const override { return "Back"; }

  // Originals page.
  Text originalsEmptyTitle() const override {
    return "No Originals published yet for this language.";
  }
  Text originalsEmptySubtitle() const override {
    return "Check back soon for in-depth Vantrel stories.";
  }
  Text originalsError() const override { return "Could not load Originals."; }
  // Same words as feedTryAgain and shareTryAgain, kept as three methods so each screen's wording
  // can differ in a translation.
  Text originalsTryAgain() const override { return "Try Again"; }

  // Settings panel.
  Text settingsAppearance() const override { return "Appearance"; }
  Text settingsThemeDark() const override { return "Dark"; }
  Text settingsThemeLight() const override { return "Light"; }

  // Control names.
  Text controlPlay() const override { return "Play"; }
  Text controlPause() const override { return "Pause"; }
  Text controlPrevious() const override { return "Previous"; }
  Text controlNext() const override { return "Next"; }
  // The 10 seconds is written into these two literals, not read from the player, so a different
  // skip step means editing both texts by hand.
  Text controlBack10() const override { return "Back 10 seconds"; }
  Text controlForward10() const override { return "Forward 10 seconds"; }
  Text controlMute() const override { return "Mute"; }
  Text controlUnmute() const override { return "Unmute"; }
  Text controlClose() const override { return "Close"; }
  Text controlRefresh() const override { return "Refresh"; }

  // Keyboard shortcuts window.
  Text shortcutsTitle() const override { return "Keyboard Shortcuts"; }
  Text shortcutsGroupPlayback() const override { return "Playback"; }
  Text shortcutsGroupGeneral() const override { return "General"; }
  // One short description per shortcut; the key combinations themselves are not part of these
  // texts.
  Text shortcutPlayPause() const override { return "Play or pause"; }
  Text shortcutPrevious() const override { return "Previous story"; }
  Text shortcutNext() const override { return "Next story"; }
  Text shortcutRefreshFeed() const override { return "Refresh the feed"; }
  Text shortcutOpenSettings() const override { return "Open settings"; }
  Text shortcutShowShortcuts() const override { return "Show keyboard shortcuts"; }
  Text shortcutCloseDialog() const override { return "Close the dialog"; }

  // The daily segments reminder.
  Text dailySegmentsNotificationTitle() const override { return "Today's Segments Are Ready"; }
  Text dailySegmentsNotificationBody() const override {
    return "Fresh cultural traditions, horoscopes, and historical milestones are live. Add them to "
           "your personal radio!";
  }

  // Article categories.
  Text categoryWorldNews() const override { return "World News"; }
  // The "&" is a plain character; a label that took this text as Pango markup would need it
  // escaped as "&amp;", while plain text shows it as is.
  Text categorySocietyHumanRights() const override { return "Society & Human Rights"; }
  Text categoryLifestyleTravel() const override { return "Lifestyle & Travel"; }
  Text categoryCryptoWeb3() const override { return "Crypto & Web3"; }
  Text categoryArtCulture() const override { return "Art & Culture"; }
  Text categoryEnvironmentClimate() const override { return "Environment & Climate"; }
  Text categoryHealthWellness() const override { return "Health & Wellness"; }
  Text categoryEntertainmentCinema() const override { return "Entertainment & Cinema"; }
  Text categorySports() const override { return "Sports"; }
  Text categoryScienceSpace() const override { return "Science & Space"; }
  Text categoryBusinessEconomy() const override { return "Business & Economy"; }
  Text categoryTechnologyAi() const override { return "Technology & AI"; }
  Text categoryGoodNews() const override { return "Good News"; }
  Text categoryInspiringPeople() const override { return "Inspiring People"; }
  Text categoryTrendingNow() const override { return "Trending Now"; }
  Text categoryFutureInnovation() const override { return "Future & Innovation"; }
  // Same "HOT" as feedHot, but a separate override, so the category name and feedHot can be
  // translated apart.
  Text categoryHot() const override { return "HOT"; }

  // Regions.
  Text regionNorthAmerica() const override { return "North America"; }
  Text regionLatinAmerica() const override { return "Latin America"; }
  Text regionEurope() const override { return "Europe"; }
  Text regionAsia() const override { return "Asia"; }
  Text regionAfrica() const override { return "Africa"; }
  Text regionMiddleEast() const override { return "Middle East"; }
  Text regionOceania() const override { return "Oceania"; }

  // Daily segment categories.
  Text segmentCategoryHoroscope() const override { return "Daily Horoscope"; }
  // These five match the segmentsSection texts further down word for word, yet are separate
  // overrides; editing one group does not change the other.
  Text segmentCategorySpiritual() const override { return "Daily Wisdom & Spiritual"; }
  Text segmentCategoryBirths() const override { return "Notable Figures of the Day"; }
  Text segmentCategoryEvents() const override { return "World Breakthroughs & Events"; }
  Text segmentCategoryHolidays() const override { return "Holidays & Traditions"; }

  // Subcategories of notable births.
  Text segmentSubcategoryScience() const override { return "Science"; }
  Text segmentSubcategoryArts() const override { return "Arts"; }
  Text segmentSubcategoryHistory() const override { return "History"; }

  // Zodiac signs.
  Text zodiacAries() const override { return "Aries"; }
  Text zodiacTaurus() const override { return "Taurus"; }
  Text zodiacGemini() const override { return "Gemini"; }
  Text zodiacCancer() const override { return "Cancer"; }
  Text zodiacLeo() const override { return "Leo"; }
  Text zodiacVirgo() const override { return "Virgo"; }
  Text zodiacLibra() const override { return "Libra"; }
  Text zodiacScorpio() const override { return "Scorpio"; }
  Text zodiacSagittarius() const override { return "Sagittarius"; }
  Text zodiacCapricorn() const override { return "Capricorn"; }
  Text zodiacAquarius() const override { return "Aquarius"; }
  Text zodiacPisces() const override { return "Pisces"; }

  // Sign-in messages.
  Text authErrorInvalidCredentials() const override { return "Invalid email or password."; }
  Text authErrorEmailNotConfirmed() const override {
    return "Please confirm your email address before signing in.";
  }
  Text authErrorEmailInUse() const override { return "An account with this email already exists."; }
  // The length is part of the literal and is the same 6 as in accountShortPassword, while
  // authPasswordTooShort states 8; none of these numbers is read from a validation rule.
  Text authErrorWeakPassword() const override {
    return "Password must be at least 6 characters long.";
  }
  Text authErrorRateLimit() const override { return "Too many attempts. Please try again later."; }
  Text authErrorSignupsDisabled() const override { return "New sign-ups are currently disabled."; }
  Text authErrorNetwork() const override {
    return "No internet connection. Please check your network.";
  }
  Text authErrorFillAll() const override { return "Please fill in all fields."; }
  // The break between the two pieces falls after "link to ", whose trailing space keeps "to" and
  // "verify" apart in the joined literal.
  Text confirmationEmailSent() const override {
    return "We've emailed you a confirmation link. Please open the email and click the link to "
           "verify your address, then sign in.";
  }
  Text passwordResetSent() const override {
    return "Password reset link sent. Please check your email.";
  }
  Text authErrorGeneric() const override { return "Something went wrong. Please try again."; }

  // Sign-in, registration and set-up screens.
  Text accountSignInHeadlineTop() const override { return "Your Personal AI-Powered"; }
  Text accountSignInHeadlineBottom() const override { return "News Aggregator"; }
  Text accountSignInSubtitle() const override {
    return "Read and listen only to the news you want.";
  }
  Text accountEmailHint() const override { return "Email Address"; }
  Text accountPasswordHint() const override { return "Password"; }
  Text accountForgotPassword() const override { return "Forgot Password?"; }
  Text accountSignIn() const override { return "Sign In"; }
  // The trailing space separates it from what follows; with accountSignUp after it the line reads
  // "Don't have an account? Sign Up".
  Text accountNoAccount() const override { return "Don't have an account? "; }
  Text accountSignUp() const override { return "Sign Up"; }
  Text accountExplore() const override { return "Explore without an account"; }
  Text accountShortPassword() const override {
    return "Password must be at least 6 characters long.";
  }
  Text accountCancel() const override { return "Cancel"; }
  Text accountSendResetLink() const override { return "Send Reset Link"; }
  Text accountCreateTitle() const override { return "Create Account"; }
  Text accountCreateSubtitle() const override {
    return "Join Vantrel to start your personalized audio news journey.";
  }
  // Unlike accountNoAccount and accountHaveAccount, this lead has no trailing space, so any text
  // placed after it, such as accountTerms, needs its separator from the code that joins them.
  Text accountAgreeLead() const override { return "I agree to the"; }
  Text accountTerms() const override { return "Terms of Service"; }
  Text accountPrivacy() const override { return "Privacy Policy"; }
  Text accountHaveAccount() const override { return "Already have an account? "; }
  Text accountInboxTitle() const override { return "Check your inbox"; }
  Text accountOpenMail() const override { return "Open Email App"; }
  Text accountResend() const override { return "Resend Email"; }
  Text accountResent() const override { return "Verification email sent. Check your inbox."; }
  Text accountBackToSignIn() const override { return "Back to Sign In"; }
  Text accountContinueGoogle() const override { return "Continue with Google"; }
  Text accountContinueApple() const override { return "Continue with Apple"; }
  Text accountOr() const override { return "or"; }
  // Ends with the single character "…", which in a UTF-8 build is three bytes, so size() of this
  // view is larger than its visible character count.
  Text accountWaitingBrowser() const override { return "Waiting for the browser…"; }
  Text accountWaitingBrowserDetail() const override {
    return "Complete the sign-in in the browser window that opened; you will come back here on "
           "your own.";
  }
  // Same words as controlShowPassword and controlHidePassword below; they are separate overrides
  // and are edited separately.
  Text accountShowPassword() const override { return "Show password"; }
  Text accountHidePassword() const override { return "Hide password"; }
  Text controlBack() const override { return "Back"; }
  Text setupRegionTitle() const override { return "Select Your Region"; }
  Text setupRegionExplanation() const override {
    return "Your feed prioritizes news from your region, then global and other regions.";
  }
  Text setupLanguageTitle() const override { return "Select Language"; }
  Text setupLanguageExplanation() const override { return "Choose your preferred language."; }
  // Each language is named in English, not in its own language, so this set shows "Ukrainian" and
  // "Spanish" rather than their native spellings.
  Text languageNameEnglish() const override { return "English"; }
  Text languageNameUkrainian() const override { return "Ukrainian"; }
  Text languageNameSpanish() const override { return "Spanish"; }
  Text setupCategoriesTitle() const override { return "Favorite Categories"; }
  Text setupCategoriesExplanation() const override {
    return "Personalize your feed and daily digests";
  }
  // Opens a parenthesis that only setupCounterAfter closes; with a count of 2 placed between them
  // the line reads "Select at least 3 categories to continue (2/3 selected)". The 3 is written
  // into both texts.
  Text setupCounterBefore() const override { return "Select at least 3 categories to continue ("; }
  Text setupCounterAfter() const override { return "/3 selected)"; }
  Text setupContinue() const override { return "Continue"; }
  Text setupGetStarted() const override { return "Get Started"; }
  Text onboardingSlide1Title() const override { return "Your Personal AI News Radio"; }
  Text onboardingSlide1Text() const override {
    // The dash is the em dash character, not a hyphen; like the other non-ASCII texts here it is
    // stored in the literal as its encoded bytes.
    return "Read and listen in brief — only to news that matters to you.";
  }
  Text onboardingSlide2Title() const override { return "Curate Your Daily Digest"; }
  Text onboardingSlide2Text() const override {
    return "Pick your favorite news and daily segments (horoscopes, history, wisdom) to build your "
           "personal broadcast.";
  }
  Text onboardingSlide3Title() const override { return "Listen Anywhere, Anytime"; }
  Text onboardingSlide3Text() const override {
    return "Stream your custom news station on your morning walk, commute, or coffee break with "
           "our beta neural voices.";
  }
  Text onboardingNext() const override { return "Next"; }
  Text onboardingSlidesName() const override { return "Introduction"; }

  // Feed radio.
  Text noNarratedStories() const override {
    return "No narrated stories are available in your feed right now.";
  }

  // Daily segments and the saved digest.
  Text segmentsHeading() const override { return "Segments"; }
  Text segmentsHint() const override {
    // "+Digest" in this hint is typed out, not taken from segmentDigestAdd, so renaming that
    // button leaves the hint naming the old label.
    return "Explore daily micro-content. Tap +Digest to add to your personal station.";
  }
  Text segmentsEmpty() const override { return "No daily segments yet. Check back soon."; }
  Text segmentsSectionSpiritual() const override { return "Daily Wisdom & Spiritual"; }
  Text segmentsSectionHoroscope() const override { return "Daily Horoscope"; }
  Text segmentsSectionHolidays() const override { return "Holidays & Traditions"; }
  Text segmentsSectionBirths() const override { return "Notable Figures of the Day"; }
  Text segmentsSectionEvents() const override { return "World Breakthroughs & Events"; }
  Text segmentDigestAdd() const override { return "+Digest"; }
  // The check mark is one character but, in a UTF-8 build, three bytes, so "✓ Digest" has 8
  // visible characters and a size() of 10.
  Text segmentDigestSaved() const override { return "✓ Digest"; }
  Text digestRetentionNote() const override {
    // The 14 days is fixed in the literal; nothing in this set derives it from a retention
    // setting.
    return "Saved digest stories and radio history are preserved for the last 14 days";
  }
  Text digestCurateTitle() const override { return "Build Your Daily Broadcast"; }
  Text digestCurateText() const override {
    return "Want a custom playlist? Save articles and daily segments from the feed to curate your "
           "personalized queue.";
  }
  Text digestChooseDay() const override { return "Choose a day"; }
  Text dialogCancel() const override { return "Cancel"; }
  Text dialogOk() const override { return "OK"; }
  Text savedLoginRequired() const override { return "Log in to see your saved articles"; }
  Text savedHeader() const override { return "My Curated Digest"; }
  Text savedToday() const override { return "Today"; }
  Text savedHint() const override {
    return "Your personal newsroom. Press Play All to listen to your curated daily show.";
  }
  Text savedPlayAll() const override { return "Play All"; }
  // Starts with a space because a count is meant to go before it: with 5 the line reads "5 stories
  // • back-to-back".
  Text savedPlayAllLine() const override { return " stories • back-to-back"; }
  // The "•" is the same non-ASCII bullet as in savedPlayAllLine.
  Text savedSegmentSource() const override { return "Vantrel • today"; }
  Text savedRead() const override { return "Read"; }
  Text savedRemove() const override { return "Remove from digest"; }
  Text radioBadge() const override { return "LIVE NEWSROOM RADIO"; }
  Text radioTitle() const override { return "Instant News Radio"; }
  Text radioSubtitle() const override { return "Continuous stream of fresh news & daily wisdom"; }
  Text radioStart() const override { return "Start Radio Stream"; }
  Text radioStop() const override { return "Stop"; }

  // Share sheet.
  Text shareSheetTitle() const override { return "Share Article"; }
  Text shareSaveImage() const override { return "Save Image"; }
  Text shareCopyLink() const override { return "Copy Link"; }
  Text shareMessages() const override { return "Messages"; }
  Text shareMail() const override { return "Mail"; }
  Text shareVia() const override { return "Share via..."; }
  Text shareLinkCopied() const override { return "Link copied"; }
  Text shareSavedToPhotos() const override { return "Saved to Photos"; }
  Text shareTryAgain() const override { return "Try Again"; }
  // Profile and settings panel.
  Text controlShowPassword() const override { return "Show password"; }
  Text controlHidePassword() const override { return "Hide password"; }
  Text profileTitle() const override { return "Profile"; }
  Text profileManagePreferences() const override { return "Manage Preferences"; }
  Text profilePreferredRegion() const override { return "Preferred Region"; }
  Text profileFavoriteCategories() const override { return "Favorite Categories"; }
  // Closes a parenthesis that this text never opens, so the "(" and the count must come from the
  // joining code; with 4 the result would read "(4 selected)".
  Text profileSelectedSuffix() const override { return " selected)"; }
  Text profileSettingsSection() const override { return "Settings"; }
  Text profileGlobalLanguage() const override { return "Global Language"; }
  Text profileLegalSupport() const override { return "Legal & Support"; }
  Text profileTerms() const override { return "Terms of Service"; }
  Text profilePrivacy() const override { return "Privacy Policy"; }
  Text profileContact() const override { return "Contact Us"; }
  Text profileLogOut() const override { return "Log Out"; }
  Text profileGuestLine() const override { return "You are browsing as a guest."; }
  Text profileGuestLogIn() const override { return "Log In"; }
  Text profileGuestCreateAccount() const override { return "Create Account"; }
  Text editProfileTitle() const override { return "Edit Profile"; }
  Text editProfileSave() const override { return "Save"; }
  Text editProfileNameField() const override { return "Full Name"; }
  Text editProfileEmailField() const override { return "Email Address"; }
  Text editProfileNote() const override {
    return "Your profile information is used for personalizing your daily digests and news feed.";
  }
  Text editProfileNameRequired() const override { return "Enter your name"; }
  Text regionPageTitle() const override { return "Region"; }
  Text authSectionTitle() const override { return "Authorization & Security"; }
  // Four literals joined into one; each break falls after a space so words stay apart, and the "—"
  // is a non-ASCII em dash.
  Text authDesktopNotice() const override {
    return "Account linking & synchronization is supported across all platforms, but account "
           "linking can currently only be performed via the mobile apps (iOS & Android). We "
           "apologize for the inconvenience — we are actively bringing this functionality to "
           "desktop soon.";
  }
  Text authConnected() const override { return "Connected"; }
  Text authConnect() const override { return "Connect"; }
  Text authSetAccountPassword() const override { return "Set Account Password"; }
  Text authChangePassword() const override { return "Change Password"; }
  Text authSetPassword() const override { return "Set Password"; }
  Text authChangeEmail() const override { return "Change Email"; }
  // The trailing space lets whatever follows sit directly after "Verification pending for "
  // without a separator of its own.
  Text authPendingPrefix() const override { return "Verification pending for "; }
  Text authUnlinkRefused() const override {
    return "Add another sign-in method before unlinking this one.";
  }
  Text authUnlink() const override { return "Unlink"; }
  // With authUnlinkQuestionSuffix this brackets the method's name: "Unlink " + "Google" + " from
  // this account?" gives "Unlink Google from this account?"; both pieces keep their spaces.
  Text authUnlinkQuestionPrefix() const override { return "Unlink "; }
  Text authUnlinkQuestionSuffix() const override { return " from this account?"; }
  Text authCancel() const override { return "Cancel"; }
  // Leading space for the same reason: "Google" followed by " unlinked" reads "Google unlinked".
  Text authUnlinkedSuffix() const override { return " unlinked"; }
  Text authEmailChangeSent() const override {
    return "Confirmation email sent! Please check both your old and new inbox to confirm.";
  }
  Text authEmailSheetInfo() const override {
    return "A confirmation link will be sent to verify your new email address. Please check both "
           "your current and new inbox.";
  }
  Text authNewEmailField() const override { return "New Email Address"; }
  Text authCurrentPasswordField() const override { return "Current Password"; }
  Text authSendVerification() const override { return "Send Verification"; }
  Text authInvalidEmail() const override { return "Enter a valid email address"; }
  Text authWrongCurrentPassword() const override { return "Current password is incorrect"; }
  Text authNewPasswordField() const override { return "New Password"; }
  Text authConfirmPasswordField() const override { return "Confirm Password"; }
  Text authUpdateButton() const override { return "Update"; }
  Text authSaveButton() const override { return "Save"; }
  Text authPasswordMismatch() const override { return "Passwords do not match"; }
  // States 8 in its wording; as with the other length texts, that number lives only in this
  // literal.
  Text authPasswordTooShort() const override { return "Password must be at least 8 characters"; }
  Text authPasswordNeedsNumberOrSymbol() const override {
    return "Password must include at least one number or symbol";
  }
  Text authPasswordSet() const override { return "Password successfully set!"; }
  Text authPasswordChanged() const override { return "Password updated successfully"; }
  Text notificationsTitle() const override { return "Notifications"; }
  Text notificationsOn() const override { return "On"; }
  Text notificationsOff() const override { return "Off"; }
  Text notificationsAllow() const override { return "Allow Notifications"; }
  Text notificationsDailySegments() const override { return "Daily Segments"; }
  // The 6:00 AM is typed into the hint, not formatted from a time value, so it does not follow the
  // user's clock format.
  Text notificationsDailySegmentsHint() const override { return "Morning delivery at 6:00 AM"; }
  Text notificationsSuperHotNews() const override { return "Super Hot News"; }
  Text notificationsSuperHotNewsHint() const override {
    // The "Max 1/day" limit exists here only as wording.
    return "Critical global updates (Max 1/day)";
  }
  // Same "VTL Originals" as desktopTabOriginals, held in a separate override.
  Text notificationsOriginals() const override { return "VTL Originals"; }
  Text notificationsOriginalsHint() const override {
    return "Exclusive investigative briefs (Max 1/day)";
  }

  // Player screens.
  Text playerNowPlaying() const override { return "Now Playing"; }
  Text playerOpen() const override { return "Open player"; }
  Text playerSeek() const override { return "Position"; }
  Text backgroundMusicTitle() const override { return "Background music"; }
  Text backgroundMusicOff() const override { return "Off"; }
  Text backgroundMusicEnable() const override { return "Enable background music"; }
  Text backgroundMusicVolume() const override { return "Volume"; }
  // The three queue mix names, grouped with the player texts in the base; each is a plain literal
  // with no surrounding spaces, unlike the fragment texts above.
  Text mixSmart() const override { return "Smart Mix"; }
  Text mixRandom() const override { return "Random"; }
  Text mixAsAdded() const override { return "As Added"; }
};

}  // namespace vantrel
