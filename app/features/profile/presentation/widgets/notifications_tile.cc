/*
 * Implements the notification settings. The tile shows On or Off from the service's master switch
 * and opens a panel holding the sheet. The sheet builds one switch row per setting and hands each
 * flip by the listener to the service as a detached task. It redraws from the service whenever the
 * service reports a change. Texts are fetched anew on every redraw and relabel.
 */
#include "app/features/profile/presentation/widgets/notifications_tile.h"

#include "app/core/services/notification_service.h"
#include "engine/log.h"

namespace vantrel {

namespace {

// Switch changes belong to the service, not to the sheet: they finish even when the sheet closes
// at once.
engine::Task<void> handOver(std::function<engine::Task<void>(bool)> change, bool on) {
  // Failures are logged and swallowed, because nothing awaits this detached task.
  try {
    co_await change(on);
  } catch (...) {
    engine::log("[Notifications] setting change failed: " +
                engine::describeException(std::current_exception()));
  }
}

}  // namespace

NotificationsSettingsSheet::NotificationsSettingsSheet(NotificationService& service,
                                                       TextsSource texts, ListenFn listenResumed)
    : service_(service), texts_(std::move(texts)) {
  get_style_context()->add_class("vt-notifications-sheet");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  set_propagate_natural_height(true);
  // The scroll area may grow to 592 px, which is the 640 px panel height less 48.
  set_max_content_height(NotificationsTile::kSheetMaxHeight - 48);
  title_.set_xalign(0.0);
  title_.get_style_context()->add_class("vt-sheet-title");
  column_.pack_start(title_, false, false);
  // The getters and setters capture the service pointer, not the sheet.
  auto* svc = &service_;
  setUpRow(
      master_, "preferences-system-notifications-symbolic", false,
      [svc] { return svc->masterEnabled(); }, [svc](bool on) { return svc->setMasterEnabled(on); });
  setUpRow(
      daily_, "x-office-calendar-symbolic", true, [svc] { return svc->dailySegmentsEnabled(); },
      [svc](bool on) { return svc->setDailySegmentsEnabled(on); });
  setUpRow(
      hot_, "starred-symbolic", true, [svc] { return svc->superHotNewsEnabled(); },
      [svc](bool on) { return svc->setSuperHotNewsEnabled(on); });
  setUpRow(
      originals_, "audio-headphones-symbolic", true, [svc] { return svc->vtlOriginalsEnabled(); },
      [svc](bool on) { return svc->setVtlOriginalsEnabled(on); });
  column_.pack_start(master_.row, false, false);
  kinds_.pack_start(daily_.row, false, false);
  kinds_.pack_start(hot_.row, false, false);
  kinds_.pack_start(originals_.row, false, false);
  column_.pack_start(kinds_, false, false);
  column_.set_margin_start(24);
  column_.set_margin_end(24);
  column_.set_margin_top(24);
  column_.set_margin_bottom(24);
  add(column_);
  // kinds_ is shown first and then marked no_show_all, so later show_all calls leave it alone and
  // only redraw's set_visible decides whether the three kinds appear.
  column_.show_all();
  kinds_.set_no_show_all(true);
  // The first redraw sets texts and switch positions before any service event arrives.
  redraw();

  serviceSub_ = service_.listen([this] { redraw(); });
  // Resume events are optional; without a listener the permission is checked only after the first
  // frame.
  if (listenResumed) resumedSub_ = listenResumed([this] { checkPermission(); });
  // After the first frame, not before: the sheet is on screen when the question goes out.
  firstFrame_ = signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        // Disconnecting first makes the check run once. The idle callback moves it out of the draw
        // handler, and returning false lets drawing go on.
        firstFrame_.disconnect();
        Glib::signal_idle().connect_once([this] { checkPermission(); });
        return false;
      },
      true);
}

// Drops the first-frame handler and both subscriptions before the members are torn down.
NotificationsSettingsSheet::~NotificationsSettingsSheet() {
  firstFrame_.disconnect();
  serviceSub_ = {};
  resumedSub_ = {};
}

void NotificationsSettingsSheet::setUpRow(SwitchRow& row, const char* iconName, bool withHint,
                                          std::function<bool()> current,
                                          std::function<engine::Task<void>(bool)> change) {
  row.icon.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  row.icon.set_pixel_size(20);
  row.icon.get_style_context()->add_class("vt-settings-row-icon");
  row.title.set_xalign(0.0);
  row.title.get_style_context()->add_class("vt-settings-row-title");
  row.hint.set_xalign(0.0);
  row.hint.set_ellipsize(Pango::ELLIPSIZE_END);
  row.hint.get_style_context()->add_class("vt-settings-row-value");
  row.texts.pack_start(row.title, false, false);
  // Only rows with a hint pack the second label; the master row has title only.
  if (withHint) row.texts.pack_start(row.hint, false, false);
  row.texts.set_valign(Gtk::ALIGN_CENTER);
  row.toggle.set_valign(Gtk::ALIGN_CENTER);
  row.row.pack_start(row.icon, false, false);
  row.row.pack_start(row.texts, true, true);
  row.row.pack_start(row.toggle, false, false);
  row.current = std::move(current);
  // The row is captured by reference because it is a member of this sheet; change is copied into
  // the handler.
  row.toggle.property_active().signal_changed().connect([&row, change] {
    // Only a change away from what the sheet last showed is the listener's: the redraws from the
    // service (whose notifications GTK may deliver late) set the switch to what is stored.
    const bool on = row.toggle.get_active();
    if (on == row.shown) return;
    row.shown = on;
    engine::spawn(handOver(change, on));
  });
}

void NotificationsSettingsSheet::redraw() {
  // texts_ must return a non-null pointer, because it is dereferenced on every redraw.
  const auto& t = *texts_();
  title_.set_text(std::string(t.notificationsTitle()));
  master_.title.set_text(std::string(t.notificationsAllow()));
  daily_.title.set_text(std::string(t.notificationsDailySegments()));
  daily_.hint.set_text(std::string(t.notificationsDailySegmentsHint()));
  hot_.title.set_text(std::string(t.notificationsSuperHotNews()));
  hot_.hint.set_text(std::string(t.notificationsSuperHotNewsHint()));
  originals_.title.set_text(std::string(t.notificationsOriginals()));
  originals_.hint.set_text(std::string(t.notificationsOriginalsHint()));
  // Each switch's accessible name follows its row title.
  for (auto* row : {&master_, &daily_, &hot_, &originals_}) {
    if (auto a = row->toggle.get_accessible()) a->set_name(row->title.get_text());
  }
  for (auto* row : {&master_, &daily_, &hot_, &originals_}) {
    // shown is updated before set_active. So when the switch's changed signal fires, for example
    // with on = true and shown = true, the handler returns without calling the service.
    row->shown = row->current();
    row->toggle.set_active(row->shown);
  }
  // The three kinds are visible only while the master switch is on in the service.
  kinds_.set_visible(service_.masterEnabled());
}

void NotificationsSettingsSheet::checkPermission() {
  auto* service = &service_;
  // The service is a coroutine parameter, so it is stored in the coroutine frame. A lambda capture
  // would live in the temporary lambda object, which is destroyed while the task may still be
  // running.
  tasks_.spawn([](NotificationService* svc) -> engine::Task<void> {
    try {
      co_await svc->checkSystemPermission();
    } catch (...) {
      engine::log("[Notifications] permission check failed: " +
                  engine::describeException(std::current_exception()));
    }
  }(service));
}

// The title and value start empty; relabel fills them just below.
NotificationsTile::NotificationsTile(NotificationService& service, TextsSource texts,
                                     std::function<void(AppOverlay::ContentBuilder)> showDialog,
                                     ListenFn listenResumed)
    : SettingsTile("preferences-system-notifications-symbolic", "", std::string(), {}),
      service_(service),
      texts_(std::move(texts)),
      showDialog_(std::move(showDialog)),
      listenResumed_(std::move(listenResumed)) {
  setOnTap([this] { open(); });
  relabel();
  // The tile relabels on every service change, so "On" or "Off" follows the master switch.
  serviceSub_ = service_.listen([this] { relabel(); });
}

void NotificationsTile::relabel() {
  const auto& t = *texts_();
  setTitle(std::string(t.notificationsTitle()));
  setValue(std::string(service_.masterEnabled() ? t.notificationsOn() : t.notificationsOff()));
}

void NotificationsTile::open() {
  // Without a dialog host, a tap does nothing.
  if (!showDialog_) return;
  auto* service = &service_;
  // The builder gets its own copies of the texts source and resume hook, plus the service pointer.
  auto texts = texts_;
  auto resumed = listenResumed_;
  showDialog_([service, texts, resumed](DialogHandle&) -> std::unique_ptr<Gtk::Widget> {
    auto panel = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    panel->get_style_context()->add_class("vt-settings-panel");
    panel->get_style_context()->add_class("vt-notifications-panel");
    // The panel's width is fixed at 420 px, while its height is left to the content.
    panel->set_size_request(kSheetMaxWidth, -1);
    // Gtk::manage lets the panel that packs the sheet own it.
    auto* sheet = Gtk::manage(new NotificationsSettingsSheet(*service, texts, resumed));
    panel->pack_start(*sheet, true, true);
    panel->show_all();
    return panel;
  });
}

}  // namespace vantrel
