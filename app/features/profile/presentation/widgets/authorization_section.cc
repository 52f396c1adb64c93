/*
 * The sign-in methods section: Apple and Google rows, password and e-mail tiles, and a line for a
 * pending address. What it shows comes from methods_, fetched by load, plus the busy_ key of the
 * action in progress; redraw paints both. guarded lets one action run at a time, reloads
 * afterwards and then clears busy_. Reloads also follow construction, the signedIn, tokenRefreshed
 * and userUpdated events and a successful sheet, while a language change only relabels and
 * redraws.
 */
#include "app/features/profile/presentation/widgets/authorization_section.h"

#include "app/features/profile/presentation/settings_rules.h"
#include "app/features/profile/presentation/widgets/email_sheet.h"
#include "app/features/profile/presentation/widgets/password_sheet.h"
#include "engine/log.h"

namespace vantrel {

ConnectedBadge::ConnectedBadge(const std::string& label, bool canUnlink)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4) {
  get_style_context()->add_class("vt-connected-badge");
  check_.set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_MENU);
  close_.set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
  pack_start(check_, false, false);
  pack_start(label_, false, false);
  pack_start(close_, false, false);
  show_all_children();
  // Set after show_all_children so later show_all calls leave the close icon alone; set decides
  // its visibility.
  close_.set_no_show_all(true);
  set(label, canUnlink);
}

void ConnectedBadge::set(const std::string& label, bool canUnlink) {
  label_.set_text(label);
  close_.set_visible(canUnlink);
}

ProviderRow::ProviderRow(std::string logo, std::string name, std::function<void()> unlink,
                         std::function<void()> refused)
    : unlink_(std::move(unlink)), refused_(std::move(refused)) {
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("vt-settings-row");
  logo_.set_text(logo);
  logo_.get_style_context()->add_class("vt-provider-logo");
  logo_.set_size_request(22, 22);
  name_.set_text(name);
  name_.set_xalign(0.0);
  name_.get_style_context()->add_class("vt-settings-row-title");
  connect_.set_relief(Gtk::RELIEF_NONE);
  connect_.get_style_context()->add_class("vt-text-action");
  // Linking is done in the mobile apps; the button stays, but does nothing here.
  connect_.set_sensitive(false);
  row_.pack_start(logo_, false, false);
  row_.pack_start(name_, true, true);
  row_.pack_start(spinner_, false, false);
  row_.pack_start(badge_, false, false);
  row_.pack_start(connect_, false, false);
  add(row_);
  row_.show_all();
  // From here on setLook alone decides which of the three is visible.
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&spinner_, &badge_, &connect_}) {
    w->set_no_show_all(true);
  }
  if (auto a = get_accessible()) a->set_name(name);
  signal_clicked().connect([this] {
    // A tap on a row that is not connected does nothing; a connected one unlinks when allowed,
    // else shows the refusal.
    if (!look_.connected) return;
    if (look_.canUnlink) {
      if (unlink_) unlink_();
    } else if (refused_) {
      refused_();
    }
  });
}

void ProviderRow::setLook(const Look& look, const AppLocalizations& texts) {
  look_ = look;
  spinner_.set_visible(look.busy);
  if (look.busy) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
  badge_.set(std::string(texts.authConnected()), look.canUnlink);
  // Exactly one of spinner, badge and connect button shows: busy gives the spinner, connected the
  // badge, otherwise the button.
  badge_.set_visible(!look.busy && look.connected);
  connect_.set_label(std::string(texts.authConnect()));
  connect_.set_visible(!look.busy && !look.connected);
  std::string name = name_.get_text();
  // Screen readers hear the provider followed by ", " and the connected text.
  if (look.connected) name += ", " + std::string(texts.authConnected());
  if (auto a = get_accessible()) a->set_name(name);
}

AuthorizationSection::AuthorizationSection(AuthorizationSectionPorts ports)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10),
      ports_(std::move(ports)),
      apple_(
          "🍎", "Apple", [this] { unlink("apple", "Apple"); }, [this] { refused(); }),
      google_(
          "G", "Google", [this] { unlink("google", "Google"); }, [this] { refused(); }),
      passwordTile_("changes-prevent-symbolic", "", std::nullopt, [this] { openPasswordSheet(); }),
      emailTile_("mail-unread-symbolic", "", std::string(), [this] { openEmailSheet(); }) {
  set_margin_top(6);
  title_.set_xalign(0.0);
  title_.get_style_context()->add_class("vt-settings-section-title");
  pending_.set_xalign(0.0);
  pending_.set_line_wrap(true);
  pending_.get_style_context()->add_class("vt-pending-line");
  pending_.set_margin_start(46);
  pending_.set_margin_bottom(8);
  pending_.set_no_show_all(true);
  // Separators go between rows, not before the first: four rows, three dividers.
  Gtk::Widget* rows[] = {&apple_, &google_, &passwordTile_, &emailTile_};
  for (size_t i = 0; i < std::size(rows); ++i) {
    if (i > 0) {
      auto* divider = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL));
      divider->get_style_context()->add_class("vt-settings-divider");
      rows_.pack_start(*divider, false, false);
    }
    rows_.pack_start(*rows[i], false, false);
  }
  rows_.pack_start(pending_, false, false);
  pack_start(title_, false, false);
  pack_start(notice_, false, false);
  pack_start(card_, false, false);
  show_all_children();

  // The first redraw paints the empty methods_; the fetch started by reload repaints when it
  // answers.
  relabel();
  redraw();
  reload();
  if (ports_.authEvents) {
    authSub_ = ports_.authEvents->listen([this](const vantrel::AuthState& state) {
      // Other events, such as signing out, do not reload.
      switch (state.event) {
        case AuthChangeEvent::signedIn:
        case AuthChangeEvent::tokenRefreshed:
        case AuthChangeEvent::userUpdated:
          reload();
          break;
        default:
          break;
      }
    });
  }
  if (ports_.listenLanguage) {
    languageSub_ = ports_.listenLanguage([this] {
      relabel();
      redraw();
    });
  }
}

AuthorizationSection::~AuthorizationSection() {
  // The subscriptions are ended first, before the members their callbacks touch are destroyed.
  authSub_ = {};
  languageSub_ = {};
}

void AuthorizationSection::relabel() {
  const auto& t = ports_.texts();
  title_.set_text(std::string(t.authSectionTitle()));
  notice_.setMessage(std::string(t.authDesktopNotice()));
  emailTile_.setTitle(std::string(t.authChangeEmail()));
}

void AuthorizationSection::redraw() {
  const auto& t = ports_.texts();
  // Unlinking needs at least two methods, so the last one stays: with methodCount 1 and Google
  // linked the badge has no close icon and a tap shows the refusal.
  const bool twoOrMore = methods_.methodCount >= 2;
  // busy_ holds the key passed to guarded, such as "unlink-google", so only that row shows the
  // spinner.
  const auto isBusy = [this](const char* key) { return busy_ && *busy_ == key; };
  apple_.setLook({methods_.hasApple, methods_.hasApple && twoOrMore, isBusy("unlink-apple")}, t);
  google_.setLook({methods_.hasGoogle, methods_.hasGoogle && twoOrMore, isBusy("unlink-google")},
                  t);
  passwordTile_.setTitle(
      std::string(methods_.hasEmail ? t.authChangePassword() : t.authSetAccountPassword()));
  const std::string email = methods_.email.value_or("");
  // An empty or missing address shows a dash.
  emailTile_.setValue(email.empty() ? std::string("—") : email);
  const std::string pending = methods_.pendingEmail.value_or("");
  pending_.set_visible(!pending.empty());
  pending_.set_text(std::string(t.authPendingPrefix()) + pending);
}

void AuthorizationSection::reload() {
  tasks_.spawn(load());
}

engine::Task<void> AuthorizationSection::load() {
  std::exception_ptr failure;
  try {
    // The scope ends with the section: an answer that arrives afterwards is never seen.
    methods_ = co_await ports_.repository->fetchAccountAuthMethods();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // On failure methods_ keeps its last value and nothing is redrawn.
    engine::logWithStack("Failed to load auth methods: " + engine::describeException(failure));
    co_return;
  }
  redraw();
}

void AuthorizationSection::refused() {
  snack(std::string(ports_.texts().authUnlinkRefused()), SnackKind::error);
}

void AuthorizationSection::snack(const std::string& text, SnackKind kind) {
  if (ports_.snackBar) ports_.snackBar(text, kind);
}

void AuthorizationSection::unlink(const std::string& provider, const std::string& label) {
  // Needs the layers for the confirmation; a tap while another action runs is dropped.
  if (busy_ || !ports_.layers) return;
  const auto& t = ports_.texts();
  ports_.layers->confirm(
      std::string(t.authUnlink()),
      std::string(t.authUnlinkQuestionPrefix()) + label + std::string(t.authUnlinkQuestionSuffix()),
      std::string(t.authCancel()), std::string(t.authUnlink()), [this, provider, label](bool yes) {
        if (!yes) return;
        // The action captures only the repository pointer and the provider key, not the section.
        auto* repository = ports_.repository;
        guarded(
            "unlink-" + provider,
            [repository, provider] { return repository->unlinkOAuthProvider(provider); },
            [this, label] {
              snack(label + std::string(ports_.texts().authUnlinkedSuffix()), SnackKind::success);
            });
      });
}

void AuthorizationSection::guarded(std::string key, std::function<engine::Task<void>()> action,
                                   std::function<void()> onSuccess) {
  // A second action while one runs is dropped, not queued.
  if (busy_) return;
  busy_ = key;
  redraw();
  tasks_.spawn(runGuarded(std::move(key), std::move(action), std::move(onSuccess)));
}

engine::Task<void> AuthorizationSection::runGuarded(std::string key,
                                                    std::function<engine::Task<void>()> action,
                                                    std::function<void()> onSuccess) {
  std::exception_ptr failure;
  try {
    co_await action();
    if (onSuccess) onSuccess();
  } catch (...) {
    failure = std::current_exception();
  }
  // Reloads whether the action worked or not, so the rows follow the server's state.
  reload();
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const LastLoginMethodException&) {
      // The repository's last-method refusal gets the same snack as tapping a row that cannot be
      // unlinked.
      refused();
    } catch (...) {
      engine::logWithStack("Auth settings error: " + engine::describeException(failure));
      // Other failures are logged and shown as a snack; this marker is longer than the one the
      // sheets use.
      snack(settings_rules::accountFailureText(failure, ports_.texts(),
                                               "current password is incorrect"),
            SnackKind::error);
    }
  }
  busy_.reset();
  redraw();
}

void AuthorizationSection::openPasswordSheet() {
  if (busy_ || !ports_.layers) return;
  // Captured when the sheet opens, so the success snack matches the sheet's wording even if
  // methods_ reloads meanwhile.
  const bool hadPassword = methods_.hasEmail;
  auto* repository = ports_.repository;
  ports_.layers->openSheet(std::make_unique<PasswordSheet>(
      ports_.texts, hadPassword,
      [repository](std::optional<std::string> current, std::string next) {
        return repository->updatePassword(std::move(current), std::move(next));
      },
      [this, hadPassword] {
        // The sheet closes first, then the methods reload and the snack shows.
        ports_.layers->closeSheet();
        reload();
        const auto& t = ports_.texts();
        snack(std::string(hadPassword ? t.authPasswordChanged() : t.authPasswordSet()),
              SnackKind::success);
      }));
}

void AuthorizationSection::openEmailSheet() {
  if (busy_ || !ports_.layers) return;
  auto* repository = ports_.repository;
  ports_.layers->openSheet(std::make_unique<EmailSheet>(
      ports_.texts, methods_.email.value_or(""), methods_.hasEmail,
      [repository](std::optional<std::string> current, std::string email) {
        return repository->updateEmail(std::move(current), std::move(email));
      },
      [this] {
        ports_.layers->closeSheet();
        reload();
        // The profile is asked to reload too when that port is wired.
        if (ports_.loadProfile) ports_.loadProfile();
        snack(std::string(ports_.texts().authEmailChangeSent()), SnackKind::plain);
      }));
}

}  // namespace vantrel
