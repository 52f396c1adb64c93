/*
 * Supplies the Spanish user-interface text by overriding each text accessor of AppLocalizations
 * with a member that returns a fixed string literal. The class holds no state, so every call
 * returns the same text and one instance can serve every screen in any order. languageCode is the
 * one member that returns an identifier rather than wording. Several texts read as fragments that
 * are joined with a number or a name, which is why they keep a leading or trailing space. Texts
 * that read alike are separate literals, so editing one never changes another.
 */
#pragma once
// Spanish texts.

#include "app/l10n/app_localizations.h"

namespace vantrel {

// Marked final, so no further subclass can replace these texts. Each override takes no arguments
// and returns a literal, and the class declares no fields, so there is nothing to set up before
// the first call and nothing to release afterwards.
class AppLocalizationsEs final : public AppLocalizations {
 public:
  // Returns the short code rather than display wording. The Spanish name for the language is a
  // separate text, languageNameSpanish, so changing how the language is named on screen leaves
  // this code untouched.
  Text languageCode() const override { return "es"; }

  // Shared screen elements.
  Text loginRequiredButton() const override { return "Iniciar sesión"; }

  // Desktop layout.
  Text desktopTabMyDigest() const override { return "Mi Digest"; }
  Text desktopTabSegments() const override { return "Segmentos"; }
  Text desktopTabNewsFeed() const override { return "Noticias"; }
  // Same words as notificationsOriginals, but the two are separate literals. A change to one does
  // not reach the other.
  Text desktopTabOriginals() const override { return "VTL Originals"; }
  // Same text as dockIdleTitle. Each is its own literal, so the title bar and the idle dock can be
  // reworded independently.
  Text titleBarTitle() const override { return "Vantrel"; }
  // The caption buttons speak English in every language, as the window manager's own do.
  Text titleBarMinimize() const override { return "Minimize"; }
  Text titleBarMaximize() const override { return "Maximize"; }
  Text titleBarRestore() const override { return "Restore"; }
  Text titleBarClose() const override { return "Close"; }

  // Feed screen.
  Text feedHot() const override { return "HOT"; }
  Text feedAllCategories() const override { return "Todo"; }
  // Returns the same "+Digest" as segmentDigestAdd. The feed and the segments list therefore show
  // identical wording only while both literals are kept alike.
  Text feedAddToDigest() const override { return "+Digest"; }
  Text feedInDigest() const override { return "En Digest"; }
  Text feedListen() const override { return "Escuchar"; }
  Text feedPlaying() const override { return "Reproduciendo"; }
  Text feedShare() const override { return "Compartir"; }
  Text feedOriginalSource() const override { return "Vantrel Original"; }
  // Accented letters and inverted marks such as á, ñ and ¿ are written directly in narrow string
  // literals. The bytes they become depend on the source and execution character sets the build
  // uses, so the file's encoding must match what the build expects.
  Text feedEmpty() const override { return "No hay noticias para las categorías seleccionadas."; }
  // Same "Intentar de nuevo" as originalsTryAgain and shareTryAgain, each a separate literal.
  Text feedTryAgain() const override { return "Intentar de nuevo"; }
  // Ends in three ASCII dots. accountWaitingBrowser and shareVia end in the single ellipsis
  // character instead. These are different bytes, so any search or comparison over these texts has
  // to allow for both forms.
  Text feedCurating() const override { return "Seleccionando tus últimas noticias..."; }

  // Desktop dock.
  Text dockSettings() const override { return "Ajustes"; }
  Text dockBackgroundMusic() const override { return "Música de fondo"; }
  Text dockIdleTitle() const override { return "Vantrel"; }

  // Reader.
  Text readerEmpty() const override { return "Leer"; }
  // Ends in a space so that a source name appended after it stays separate. Joined with a name X,
  // it reads "Leer la historia completa en X".
  Text readerReadFullStoryAt() const override { return "Leer la historia completa en "; }
  Text readerSources() const override { return "Fuentes"; }
  Text readerNoSourceLink() const override { return "No source link available."; }
  Text readerLinkFailed() const override { return "Could not open the link."; }
  Text readerBack() const override { return "Atrás"; }

  // Originals page.
  Text originalsEmptyTitle() const override {
    return "Aún no hay Originales publicados en este idioma.";
  }
  Text originalsEmptySubtitle() const override {
    return "Vuelve pronto para historias a fondo de Vantrel.";
  }
  Text originalsError() const override { return "Could not load Originals."; }
  // Matches feedTryAgain word for word, yet is its own literal, so the Originals page and the feed
  // can diverge if only one is edited.
  Text originalsTryAgain() const override { return "Intentar de nuevo"; }

  // Settings panel.
  Text settingsAppearance() const override { return "Apariencia"; }
  Text settingsThemeDark() const override { return "Oscuro"; }
  Text settingsThemeLight() const override { return "Claro"; }

  // Control names.
  Text controlPlay() const override { return "Reproducir"; }
  Text controlPause() const override { return "Pausar"; }
  Text controlPrevious() const override { return "Anterior"; }
  Text controlNext() const override { return "Siguiente"; }
  // The ten seconds appears only in the wording, here and in controlForward10. Nothing in this
  // class ties that number to any seek step, so a different step would need both texts edited by
  // hand.
  Text controlBack10() const override { return "Retroceder 10 segundos"; }
  Text controlForward10() const override { return "Avanzar 10 segundos"; }
  Text controlMute() const override { return "Silenciar"; }
  Text controlUnmute() const override { return "Activar sonido"; }
  Text controlClose() const override { return "Cerrar"; }
  Text controlRefresh() const override { return "Actualizar"; }

  // Keyboard shortcuts window.
  Text shortcutsTitle() const override { return "Atajos de teclado"; }
  // The shortcut texts name actions only. No key appears in them, so a change to which key does
  // what needs no edit here.
  Text shortcutsGroupPlayback() const override { return "Reproducción"; }
  Text shortcutsGroupGeneral() const override { return "General"; }
  Text shortcutPlayPause() const override { return "Reproducir o pausar"; }
  Text shortcutPrevious() const override { return "Noticia anterior"; }
  Text shortcutNext() const override { return "Noticia siguiente"; }
  Text shortcutRefreshFeed() const override { return "Actualizar el feed"; }
  Text shortcutOpenSettings() const override { return "Abrir ajustes"; }
  Text shortcutShowShortcuts() const override { return "Mostrar los atajos de teclado"; }
  Text shortcutCloseDialog() const override { return "Cerrar el diálogo"; }

  // The daily segments reminder.
  Text dailySegmentsNotificationTitle() const override {
    return "Los segmentos de hoy están listos";
  }
  // Two adjacent literals that the compiler joins into one string. The space after "disponibles."
  // is what keeps the sentences apart; without it the result would read "disponibles.¡Agrégalos".
  Text dailySegmentsNotificationBody() const override {
    return "Las tradiciones culturales, horóscopos y figuras del día ya están disponibles. "
           "¡Agrégalos a tu radio personal!";
  }

  // Article categories.
  Text categoryWorldNews() const override { return "Noticias mundiales"; }
  Text categorySocietyHumanRights() const override { return "Sociedad y derechos humanos"; }
  Text categoryLifestyleTravel() const override { return "Estilo de vida y viajes"; }
  Text categoryCryptoWeb3() const override { return "Cripto y Web3"; }
  Text categoryArtCulture() const override { return "Arte y cultura"; }
  Text categoryEnvironmentClimate() const override { return "Medio ambiente y clima"; }
  Text categoryHealthWellness() const override { return "Salud y bienestar"; }
  Text categoryEntertainmentCinema() const override { return "Entretenimiento y cine"; }
  Text categorySports() const override { return "Deportes"; }
  Text categoryScienceSpace() const override { return "Ciencia y espacio"; }
  Text categoryBusinessEconomy() const override { return "Negocios y economía"; }
  Text categoryTechnologyAi() const override { return "Tecnología e IA"; }
  Text categoryGoodNews() const override { return "Buenas noticias"; }
  Text categoryInspiringPeople() const override { return "Personas inspiradoras"; }
  Text categoryTrendingNow() const override { return "Tendencias"; }
  Text categoryFutureInnovation() const override { return "Futuro e innovación"; }
  // Returns the same "HOT" as feedHot, written in capitals in both. The two are independent, so
  // the category list and the feed badge can drift apart if only one is edited.
  Text categoryHot() const override { return "HOT"; }

  // Regions.
  Text regionNorthAmerica() const override { return "Norteamérica"; }
  Text regionLatinAmerica() const override { return "Latinoamérica"; }
  Text regionEurope() const override { return "Europa"; }
  Text regionAsia() const override { return "Asia"; }
  Text regionAfrica() const override { return "África"; }
  Text regionMiddleEast() const override { return "Oriente Medio"; }
  Text regionOceania() const override { return "Oceanía"; }

  // Daily segment categories.
  Text segmentCategoryHoroscope() const override { return "Horóscopo del día"; }
  // Same wording as segmentsSectionSpiritual. Each segmentCategory text matches one
  // segmentsSection text further down, but they are separate literals, so a reword must be made in
  // both members to keep them matching.
  Text segmentCategorySpiritual() const override { return "Sabiduría y espiritualidad del día"; }
  Text segmentCategoryBirths() const override { return "Figuras notables del día"; }
  Text segmentCategoryEvents() const override { return "Avances y eventos mundiales"; }
  Text segmentCategoryHolidays() const override { return "Fiestas y tradiciones"; }

  // Subcategories of notable births.
  Text segmentSubcategoryScience() const override { return "Ciencia"; }
  Text segmentSubcategoryArts() const override { return "Artes"; }
  Text segmentSubcategoryHistory() const override { return "Historia"; }

  // Zodiac signs.
  Text zodiacAries() const override { return "Aries"; }
  Text zodiacTaurus() const override { return "Tauro"; }
  // The accented sign names, such as Géminis and Cáncer, carry non-ASCII letters straight in the
  // literal, like the other accented texts in this class.
  Text zodiacGemini() const override { return "Géminis"; }
  Text zodiacCancer() const override { return "Cáncer"; }
  Text zodiacLeo() const override { return "Leo"; }
  Text zodiacVirgo() const override { return "Virgo"; }
  Text zodiacLibra() const override { return "Libra"; }
  Text zodiacScorpio() const override { return "Escorpio"; }
  Text zodiacSagittarius() const override { return "Sagitario"; }
  Text zodiacCapricorn() const override { return "Capricornio"; }
  Text zodiacAquarius() const override { return "Acuario"; }
  Text zodiacPisces() const override { return "Piscis"; }

  // Sign-in messages.
  Text authErrorInvalidCredentials() const override { return "Correo o contraseña no válidos."; }
  Text authErrorEmailNotConfirmed() const override {
    return "Confirma tu correo electrónico antes de iniciar sesión.";
  }
  Text authErrorEmailInUse() const override { return "Ya existe una cuenta con este correo."; }
  // States a minimum of 6 characters as wording only. accountShortPassword repeats the same
  // sentence as its own literal, and nothing in this class checks any password.
  Text authErrorWeakPassword() const override {
    return "La contraseña debe tener al menos 6 caracteres.";
  }
  Text authErrorRateLimit() const override { return "Demasiados intentos. Inténtalo más tarde."; }
  Text authErrorSignupsDisabled() const override {
    return "Los nuevos registros están desactivados.";
  }
  Text authErrorNetwork() const override { return "Sin conexión a internet. Comprueba tu red."; }
  Text authErrorFillAll() const override { return "Por favor, completa todos los campos."; }
  Text confirmationEmailSent() const override {
    // Two literals joined by the compiler. The first ends in "para " so that the joined sentence
    // keeps its space before "verificar".
    return "Te hemos enviado un enlace de confirmación. Ábrelo y haz clic en el enlace para "
           "verificar tu correo, y luego inicia sesión.";
  }
  Text passwordResetSent() const override {
    return "Enlace de restablecimiento enviado. Revisa tu correo.";
  }
  Text authErrorGeneric() const override { return "Algo salió mal. Inténtalo de nuevo."; }

  // Sign-in, registration and set-up screens.
  Text accountSignInHeadlineTop() const override { return "Tu agregador de noticias"; }
  // Second half of a headline whose first half is accountSignInHeadlineTop. Read one after the
  // other they give "Tu agregador de noticias personal con IA", so the split point lies where the
  // two members divide the phrase.
  Text accountSignInHeadlineBottom() const override { return "personal con IA"; }
  Text accountSignInSubtitle() const override { return "Lee y escucha solo lo que te interesa."; }
  Text accountEmailHint() const override { return "Correo electrónico"; }
  Text accountPasswordHint() const override { return "Contraseña"; }
  Text accountForgotPassword() const override { return "¿Olvidaste tu contraseña?"; }
  Text accountSignIn() const override { return "Iniciar sesión"; }
  // Ends in a space so the sign-up text can follow on the same line: joined with accountSignUp it
  // reads "¿No tienes una cuenta? Registrarse".
  Text accountNoAccount() const override { return "¿No tienes una cuenta? "; }
  Text accountSignUp() const override { return "Registrarse"; }
  Text accountExplore() const override { return "Explorar sin cuenta"; }
  Text accountShortPassword() const override {
    return "La contraseña debe tener al menos 6 caracteres.";
  }
  Text accountCancel() const override { return "Cancelar"; }
  Text accountSendResetLink() const override { return "Enviar enlace"; }
  Text accountCreateTitle() const override { return "Crear cuenta"; }
  Text accountCreateSubtitle() const override {
    return "Únete a Vantrel para empezar tu viaje de noticias personalizadas.";
  }
  Text accountAgreeLead() const override { return "Acepto"; }
  Text accountTerms() const override { return "Términos del servicio"; }
  Text accountPrivacy() const override { return "Política de privacidad"; }
  // Keeps a trailing space for the same reason as accountNoAccount, so whatever text follows does
  // not touch the question mark.
  Text accountHaveAccount() const override { return "¿Ya tienes una cuenta? "; }
  Text accountInboxTitle() const override { return "Revisa tu bandeja de entrada"; }
  Text accountOpenMail() const override { return "Abrir aplicación de correo"; }
  Text accountResend() const override { return "Reenviar correo"; }
  Text accountResent() const override {
    return "Correo de verificación enviado. Revisa tu bandeja de entrada.";
  }
  Text accountBackToSignIn() const override { return "Volver a iniciar sesión"; }
  Text accountContinueGoogle() const override { return "Continuar con Google"; }
  Text accountContinueApple() const override { return "Continuar con Apple"; }
  Text accountOr() const override { return "o"; }
  // Ends in the single ellipsis character, unlike the three ASCII dots in feedCurating.
  Text accountWaitingBrowser() const override { return "Esperando al navegador…"; }
  Text accountWaitingBrowserDetail() const override {
    // Two literals joined at compile time. The first ends in "aquí " so the words stay separated
    // in the result.
    return "Termina de iniciar sesión en la ventana del navegador que se abrió. Volverás aquí "
           "automáticamente.";
  }
  Text accountShowPassword() const override { return "Mostrar contraseña"; }
  Text accountHidePassword() const override { return "Ocultar contraseña"; }
  // Same "Atrás" as readerBack, held as a separate literal.
  Text controlBack() const override { return "Atrás"; }
  Text setupRegionTitle() const override { return "Selecciona tu región"; }
  Text setupRegionExplanation() const override {
    return "Tu feed prioriza las noticias de tu región y luego las globales y de otras regiones.";
  }
  Text setupLanguageTitle() const override { return "Selecciona el idioma"; }
  Text setupLanguageExplanation() const override { return "Elige tu idioma preferido."; }
  // Each language name is given in Spanish rather than in its own form, for example "Inglés"
  // rather than the English word, so the language list reads in the active language.
  Text languageNameEnglish() const override { return "Inglés"; }
  Text languageNameUkrainian() const override { return "Ucraniano"; }
  Text languageNameSpanish() const override { return "Español"; }
  Text setupCategoriesTitle() const override { return "Categorías favoritas"; }
  Text setupCategoriesExplanation() const override {
    return "Personaliza tu feed y resúmenes diarios";
  }
  Text setupCounterBefore() const override {
    // First half of a counter line. With a count placed between this text and setupCounterAfter,
    // for example 2, the parts read "Selecciona al menos 3 categorías para continuar (2/3
    // seleccionadas)". The 3 is written into both literals, so they must be edited together.
    return "Selecciona al menos 3 categorías para continuar (";
  }
  Text setupCounterAfter() const override { return "/3 seleccionadas)"; }
  Text setupContinue() const override { return "Continuar"; }
  Text setupGetStarted() const override { return "Empezar"; }
  Text onboardingSlide1Title() const override { return "Tu radio de noticias con IA"; }
  Text onboardingSlide1Text() const override {
    // Contains an em dash, another non-ASCII character written straight into the literal.
    return "Lee y escucha en breve — solo las noticias que te importan.";
  }
  Text onboardingSlide2Title() const override { return "Arma tu Digest diario"; }
  Text onboardingSlide2Text() const override {
    // Two adjacent literals. The space after "sabiduría) " keeps "para" from running into the
    // closing parenthesis once they are joined.
    return "Elige tus noticias y segmentos diarios favoritos (horóscopos, historia, sabiduría) "
           "para crear tu emisión personal.";
  }
  Text onboardingSlide3Title() const override { return "Escucha donde y cuando quieras"; }
  Text onboardingSlide3Text() const override {
    // Joined from two literals. The space ending "con " keeps the words apart in the final
    // sentence.
    return "Transmite tu estación de noticias en el paseo matinal, el trayecto o el café con "
           "nuestras voces neuronales beta.";
  }
  Text onboardingNext() const override { return "Siguiente"; }
  Text onboardingSlidesName() const override { return "Introducción"; }

  // Feed radio.
  Text noNarratedStories() const override {
    return "No hay historias narradas disponibles en tu feed ahora mismo.";
  }

  // Daily segments and the saved digest.
  Text segmentsHeading() const override { return "Segmentos"; }
  Text segmentsHint() const override {
    return "Explora el microcontenido diario. Toca +Digest para añadirlo a tu estación.";
  }
  Text segmentsEmpty() const override { return "Aún no hay segmentos diarios. Vuelve pronto."; }
  // Same as segmentCategorySpiritual. This group of five section headings mirrors the five
  // segmentCategory texts one for one, each pair held as two literals.
  Text segmentsSectionSpiritual() const override { return "Sabiduría y espiritualidad del día"; }
  Text segmentsSectionHoroscope() const override { return "Horóscopo del día"; }
  Text segmentsSectionHolidays() const override { return "Fiestas y tradiciones"; }
  Text segmentsSectionBirths() const override { return "Figuras notables del día"; }
  Text segmentsSectionEvents() const override { return "Avances y eventos mundiales"; }
  Text segmentDigestAdd() const override { return "+Digest"; }
  // Begins with a check-mark character, non-ASCII like the accented letters, so it depends on the
  // same character-set handling.
  Text segmentDigestSaved() const override { return "✓ Digest"; }
  Text digestRetentionNote() const override {
    // The 14 days is part of the literal only. Editing it changes what the note says, not how long
    // anything is kept. The first piece ends in "los " so the join reads correctly.
    return "Las historias del digest guardadas y el historial de radio se conservan durante los "
           "últimos 14 días";
  }
  Text digestCurateTitle() const override { return "Arma tu emisión diaria"; }
  Text digestCurateText() const override {
    // Joined from two literals. The break falls after "propia " so the space survives the join.
    return "¿Quieres una lista personalizada? Guarda noticias y segmentos para crear tu propia "
           "cola.";
  }
  Text digestChooseDay() const override { return "Elegir un día"; }
  Text dialogCancel() const override { return "Cancelar"; }
  Text dialogOk() const override { return "Aceptar"; }
  Text savedLoginRequired() const override {
    return "Inicia sesión para ver tus artículos guardados";
  }
  Text savedHeader() const override { return "Mi resumen personalizado"; }
  Text savedToday() const override { return "Hoy"; }
  Text savedHint() const override {
    return "Tu sala de noticias. Pulsa Reproducir todo para escuchar tu programa diario.";
  }
  Text savedPlayAll() const override { return "Reproducir todo"; }
  // Starts with a space and has no number of its own. Preceded by a count such as 5, it reads "5
  // historias • seguidas". The bullet is a non-ASCII character.
  Text savedPlayAllLine() const override { return " historias • seguidas"; }
  Text savedSegmentSource() const override { return "Vantrel • hoy"; }
  Text savedRead() const override { return "Leer"; }
  Text savedRemove() const override { return "Quitar del digest"; }
  Text radioBadge() const override { return "RADIO EN VIVO"; }
  Text radioTitle() const override { return "Radio de Noticias al Instante"; }
  Text radioSubtitle() const override {
    return "Transmisión continua de noticias frescas y sabiduría";
  }
  Text radioStart() const override { return "Iniciar radio en vivo"; }
  Text radioStop() const override { return "Detener"; }

  // Share sheet.
  Text shareSheetTitle() const override { return "Compartir artículo"; }
  Text shareSaveImage() const override { return "Guardar"; }
  Text shareCopyLink() const override { return "Copiar enlace"; }
  Text shareMessages() const override { return "Mensajes"; }
  Text shareMail() const override { return "Correo"; }
  // Ends in the single ellipsis character, like accountWaitingBrowser.
  Text shareVia() const override { return "Compartir…"; }
  Text shareLinkCopied() const override { return "Enlace copiado"; }
  Text shareSavedToPhotos() const override { return "Guardado en Fotos"; }
  Text shareTryAgain() const override { return "Intentar de nuevo"; }
  // Profile and settings panel.
  Text controlShowPassword() const override { return "Mostrar contraseña"; }
  // Same wording as accountHidePassword, and controlShowPassword matches accountShowPassword. Each
  // pair is two literals.
  Text controlHidePassword() const override { return "Ocultar contraseña"; }
  Text profileTitle() const override { return "Perfil"; }
  Text profileManagePreferences() const override { return "Manage Preferences"; }
  Text profilePreferredRegion() const override { return "Preferred Region"; }
  Text profileFavoriteCategories() const override { return "Categorías favoritas"; }
  // Starts with a space and ends with a closing parenthesis that this literal never opens, so it
  // reads correctly only after text that opens it. For example "(3" followed by this text gives
  // "(3 seleccionadas)".
  Text profileSelectedSuffix() const override { return " seleccionadas)"; }
  Text profileSettingsSection() const override { return "Ajustes"; }
  Text profileGlobalLanguage() const override { return "Idioma global"; }
  Text profileLegalSupport() const override { return "Legal y soporte"; }
  Text profileTerms() const override { return "Términos del servicio"; }
  Text profilePrivacy() const override { return "Política de privacidad"; }
  Text profileContact() const override { return "Contáctanos"; }
  Text profileLogOut() const override { return "Cerrar sesión"; }
  Text profileGuestLine() const override { return "Estás navegando como invitado."; }
  Text profileGuestLogIn() const override { return "Iniciar sesión"; }
  Text profileGuestCreateAccount() const override { return "Crear cuenta"; }
  Text editProfileTitle() const override { return "Editar perfil"; }
  Text editProfileSave() const override { return "Guardar"; }
  Text editProfileNameField() const override { return "Nombre completo"; }
  Text editProfileEmailField() const override { return "Correo electrónico"; }
  Text editProfileNote() const override {
    return "Tu información se usa para personalizar tus resúmenes y tu feed.";
  }
  Text editProfileNameRequired() const override { return "Introduce tu nombre"; }
  Text regionPageTitle() const override { return "Region"; }
  Text authSectionTitle() const override { return "Autorización y seguridad"; }
  Text authDesktopNotice() const override {
    // Four adjacent literals that the compiler joins into one string. Each piece but the last ends
    // in a space, which is what separates the words at the three joins.
    return "La vinculación y sincronización de cuentas está disponible en todas las plataformas, "
           "pero vincular cuentas actualmente solo se puede hacer desde las apps móviles (iOS y "
           "Android). Pedimos disculpas por las molestias: ya estamos trabajando para llevar esta "
           "función al escritorio.";
  }
  Text authConnected() const override { return "Conectado"; }
  Text authConnect() const override { return "Conectar"; }
  Text authSetAccountPassword() const override { return "Establecer contraseña de la cuenta"; }
  Text authChangePassword() const override { return "Cambiar contraseña"; }
  Text authSetPassword() const override { return "Establecer contraseña"; }
  Text authChangeEmail() const override { return "Cambiar correo electrónico"; }
  // Ends in a space so an address appended after it stays separate: with an address A it reads
  // "Verificación pendiente para A".
  Text authPendingPrefix() const override { return "Verificación pendiente para "; }
  Text authUnlinkRefused() const override {
    return "Añade otro método de inicio de sesión antes de desvincular este.";
  }
  Text authUnlink() const override { return "Desvincular"; }
  // Opening half of a question completed by authUnlinkQuestionSuffix. With a name X between them
  // the result is "¿Desvincular X de esta cuenta?", so both spaces are needed.
  Text authUnlinkQuestionPrefix() const override { return "¿Desvincular "; }
  Text authUnlinkQuestionSuffix() const override { return " de esta cuenta?"; }
  Text authCancel() const override { return "Cancelar"; }
  // Leading space so that a name placed before it reads "X desvinculado".
  Text authUnlinkedSuffix() const override { return " desvinculado"; }
  Text authEmailChangeSent() const override {
    return "¡Correo de confirmación enviado! Revisa tu bandeja anterior y la nueva.";
  }
  Text authEmailSheetInfo() const override {
    return "Se enviará un enlace de confirmación para verificar tu nuevo correo. Revisa tu bandeja "
           "actual y la nueva.";
  }
  Text authNewEmailField() const override { return "Nueva dirección de correo"; }
  Text authCurrentPasswordField() const override { return "Contraseña actual"; }
  Text authSendVerification() const override { return "Enviar verificación"; }
  Text authInvalidEmail() const override { return "Introduce una dirección de correo válida"; }
  Text authWrongCurrentPassword() const override { return "La contraseña actual es incorrecta"; }
  Text authNewPasswordField() const override { return "Nueva contraseña"; }
  Text authConfirmPasswordField() const override { return "Confirmar contraseña"; }
  Text authUpdateButton() const override { return "Actualizar"; }
  Text authSaveButton() const override { return "Guardar"; }
  Text authPasswordMismatch() const override { return "Las contraseñas no coinciden"; }
  // The minimum of 8 is wording only. Nothing in this class measures a password.
  Text authPasswordTooShort() const override {
    return "La contraseña debe tener al menos 8 caracteres";
  }
  Text authPasswordNeedsNumberOrSymbol() const override {
    return "La contraseña debe incluir al menos un número o símbolo";
  }
  Text authPasswordSet() const override { return "¡Contraseña establecida correctamente!"; }
  Text authPasswordChanged() const override { return "Contraseña actualizada correctamente"; }
  Text notificationsTitle() const override { return "Notificaciones"; }
  Text notificationsOn() const override { return "Sí"; }
  // Same "No" as backgroundMusicOff. The two are independent literals.
  Text notificationsOff() const override { return "No"; }
  Text notificationsAllow() const override { return "Permitir notificaciones"; }
  Text notificationsDailySegments() const override { return "Segmentos diarios"; }
  // The hour is part of the text only. Changing it here alters what is shown and nothing else.
  Text notificationsDailySegmentsHint() const override { return "Entrega matutina a las 6:00"; }
  Text notificationsSuperHotNews() const override { return "Noticias de última hora"; }
  Text notificationsSuperHotNewsHint() const override {
    // The once-a-day limit is stated as text. This member enforces nothing, and
    // notificationsOriginalsHint repeats the same limit in its own literal.
    return "Actualizaciones críticas (Máx. 1 al día)";
  }
  Text notificationsOriginals() const override { return "VTL Originals"; }
  Text notificationsOriginalsHint() const override { return "Informes exclusivos (Máx. 1 al día)"; }

  // Player screens.
  Text playerNowPlaying() const override { return "Reproduciendo"; }
  Text playerOpen() const override { return "Abrir reproductor"; }
  Text playerSeek() const override { return "Posición"; }
  Text backgroundMusicTitle() const override { return "Música de fondo"; }
  Text backgroundMusicOff() const override { return "No"; }
  Text backgroundMusicEnable() const override { return "Activar música de fondo"; }
  Text backgroundMusicVolume() const override { return "Volumen"; }
  // The three mix labels are separate literals with no order or value attached. Which one is shown
  // for which mode is up to whoever calls them.
  Text mixSmart() const override { return "Mix inteligente"; }
  Text mixRandom() const override { return "Aleatorio"; }
  Text mixAsAdded() const override { return "Según añadido"; }
};

}  // namespace vantrel
