#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/common_widgets/app_overlay.h"
#include "app/features/profile/presentation/widgets/settings_tile.h"
#include "app/l10n/app_localizations.h"
#include "engine/stream.h"
#include "engine/task.h"

namespace vantrel {

class NotificationService;

using TextsSource = std::function<const AppLocalizations*()>;
using ListenFn = std::function<engine::Subscription(std::function<void()>)>;

// The notification switches: the master switch and, only while it is on, the three kinds with
// their explanations. A view of the notification service: it hands every change to the service
// and redraws when the service reports one. It re-reads the system's permission after its first
// frame and whenever the window becomes active again.
class NotificationsSettingsSheet : public Gtk::ScrolledWindow {
 public:
  NotificationsSettingsSheet(NotificationService& service, TextsSource texts,
                             ListenFn listenResumed);
  ~NotificationsSettingsSheet() override;

  Gtk::Switch& masterSwitch() { return master_.toggle; }
  Gtk::Switch& dailySegmentsSwitch() { return daily_.toggle; }
  Gtk::Switch& superHotNewsSwitch() { return hot_.toggle; }
  Gtk::Switch& originalsSwitch() { return originals_.toggle; }
  bool kindsShown() const { return kinds_.get_visible(); }
  std::string titleText() const { return title_.get_text(); }

 private:
  struct SwitchRow {
    Gtk::Box row{Gtk::ORIENTATION_HORIZONTAL, 12};
    Gtk::Image icon;
    Gtk::Box texts{Gtk::ORIENTATION_VERTICAL, 2};
    Gtk::Label title;
    Gtk::Label hint;
    Gtk::Switch toggle;
    std::function<bool()> current;  // the service's switch
    bool shown = false;             // what the sheet last set
  };
  void setUpRow(SwitchRow& row, const char* iconName, bool withHint, std::function<bool()> current,
                std::function<engine::Task<void>(bool)> change);
  void redraw();
  void checkPermission();

  NotificationService& service_;
  TextsSource texts_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 14};
  Gtk::Label title_;
  SwitchRow master_, daily_, hot_, originals_;
  Gtk::Box kinds_{Gtk::ORIENTATION_VERTICAL, 14};
  engine::Subscription serviceSub_, resumedSub_;
  sigc::connection firstFrame_;
  engine::TaskScope tasks_;
};

// The "Notifications" row: "On" or "Off" from the master switch, following the service. A tap
// opens the settings sheet in a blurred panel of its own.
class NotificationsTile : public SettingsTile {
 public:
  static constexpr int kSheetMaxWidth = 420;
  static constexpr int kSheetMaxHeight = 640;

  NotificationsTile(NotificationService& service, TextsSource texts,
                    std::function<void(AppOverlay::ContentBuilder)> showDialog,
                    ListenFn listenResumed);

  void relabel();

 private:
  void open();

  NotificationService& service_;
  TextsSource texts_;
  std::function<void(AppOverlay::ContentBuilder)> showDialog_;
  ListenFn listenResumed_;
  engine::Subscription serviceSub_;
};

}  // namespace vantrel
