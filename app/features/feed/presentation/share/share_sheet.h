#pragma once
// The share sheet: the one place an article or a saved segment leaves the app. It slides up from
// the bottom of the window over a darkened page, shows the item's story card and offers ten
// targets in two rows: X, Threads, Facebook, Telegram and WhatsApp; Save Image, Copy Link,
// Messages, Mail and Share via…. Escape, the close button or a click on the darkened page closes
// it.

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/common_widgets/app_overlay.h"
#include "app/data/models/feed_item.h"
#include "app/features/feed/presentation/share/share_sheet_session.h"
#include "app/features/feed/presentation/widgets/story_card.h"
#include "app/l10n/app_localizations.h"
#include "engine/completer.h"
#include "engine/task.h"

namespace vantrel {

// One target of the sheet: a 54-unit circle with its icon or glyph and its label underneath.
struct ShareCircleSpec {
  std::string label;
  std::function<void()> action;
  bool enabled = true;
  bool busy = false;  // a spinner instead of the icon
  std::string icon;   // a symbolic icon name, or empty for the glyph
  std::string glyph;
  std::string colourClass;  // the circle's colour
};

class ShareCircle : public Gtk::Box {
 public:
  explicit ShareCircle(const ShareCircleSpec& circle);
  void update(bool enabled, bool busy);
  Gtk::Button& button() { return button_; }
  std::string labelText() const { return label_.get_text(); }
  bool busyShown() const { return spinner_.get_visible(); }

 private:
  Gtk::Button button_;
  Gtk::Overlay face_;
  Gtk::Image icon_;
  Gtk::Label glyph_;
  Gtk::Spinner spinner_;
  Gtk::Label label_;
};

// The sheet on screen. It shows what its session says and calls the session's actions.
class ShareSheet : public Gtk::EventBox {
 public:
  static constexpr double kVeilOpacity = 0.45;
  static constexpr int kPreviewHeight = 210;

  enum class Target { x, threads, facebook, telegram, whatsapp, save, copy, messages, mail, more };

  ShareSheet(std::shared_ptr<ShareSheetSession> session, const AppLocalizations& texts,
             std::function<void()> dismiss);
  ~ShareSheet() override;

  // Shows busy state: spinners on the working targets, every target disabled while busy.
  void refresh();
  void slideIn();
  // True once the panel has finished sliding in.
  bool shownInFull() const { return revealer_.get_child_revealed(); }

  ShareCircle& circle(Target target);
  std::string titleText() const { return title_.get_text(); }
  StoryCardWidget& preview() { return *preview_; }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Widget& panel() { return panel_; }

 protected:
  // The sheet is modal: Tab past its last control comes back to its first, Shift+Tab the other way.
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  class PreviewClip;
  bool onVeilDraw(const Cairo::RefPtr<Cairo::Context>& cr);
  void addRow(std::vector<std::pair<Target, ShareCircleSpec>> specs);

  std::shared_ptr<ShareSheetSession> session_;
  std::function<void()> dismiss_;
  Gtk::Revealer revealer_;
  Gtk::EventBox panelHolder_;
  Gtk::Box panel_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::DrawingArea handle_;
  Gtk::Box titleRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label title_;
  Gtk::Button close_;
  Gtk::Image closeIcon_;
  std::unique_ptr<PreviewClip> previewClip_;
  std::unique_ptr<StoryCardWidget> preview_;
  std::vector<std::unique_ptr<Gtk::ScrolledWindow>> rows_;
  std::vector<std::unique_ptr<Gtk::Box>> rowBoxes_;
  std::vector<std::pair<Target, std::unique_ptr<ShareCircle>>> circles_;
};

// Opens share sheets over the window and runs their work, which outlives the sheet (a target
// closes the sheet first and then waits on another application).
class ShareHub {
 public:
  // `language` gives the app's current language code.
  ShareHub(AppOverlay& overlay, std::function<std::string()> language,
           ShareServices services = ShareServices::fromRegistry());
  ~ShareHub();
  ShareHub(const ShareHub&) = delete;
  ShareHub& operator=(const ShareHub&) = delete;

  // Opens the sheet for the item in the app's language; a sheet already open is closed first.
  // The future completes when this sheet closes.
  engine::Future<void> showArticleShareSheet(const FeedItemPtr& item);

  bool sheetOpen() const { return sheet_ != nullptr; }
  // Closes the open sheet (Escape, the close button, a click beside it).
  void closeSheet();
  ShareSheet* sheet() { return sheet_.get(); }
  ShareSheetSession* session() { return session_.get(); }

 private:
  void notify(ShareNotice notice);

  AppOverlay& overlay_;
  std::function<std::string()> language_;
  ShareServices services_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  std::unique_ptr<ShareSheet> sheet_;
  std::shared_ptr<ShareSheetSession> session_;
  std::unique_ptr<engine::Completer<void>> closed_;
  engine::TaskScope tasks_;
};

}  // namespace vantrel
