/*
 * Builds the share sheet, its target circles and the hub that opens it. ShareHub installs the
 * sheet's stylesheet for the screen and, for each request, makes a ShareSheetSession with the
 * localised item plus a ShareSheet shown over the app overlay. The circles call the session's
 * actions, and the session reports back through the callbacks passed to attach: close, the panel
 * rectangle as origin for the system share, and busyChanged, which makes the sheet refresh its
 * circles. Every close path ends in ShareHub::closeSheet, which tells the session, removes the
 * sheet, completes the open future and frees the sheet on idle.
 */
#include "app/features/feed/presentation/share/share_sheet.h"

#include <cmath>

#include "app/core/common_widgets/cairo_shapes.h"
#include "app/core/l10n/language_codes.h"
#include "engine/log.h"

namespace vantrel {

namespace {

// Matches the stylesheet's 54px minimum size and 27px radius, half of it, so the button is a full
// circle.
constexpr int kCircle = 54;

// The sheet's own look; colours of the page come from the theme's named colours.
constexpr const char* kSheetCss = R"css(
.vt-share-panel {
  background-color: @vt_surface;
  color: @vt_on_surface;
  border-radius: 24px 24px 0 0;
  padding: 10px 20px 22px 20px;
  box-shadow: 0 -6px 24px rgba(0, 0, 0, 0.35);
}
.vt-share-title { font-weight: 700; font-size: 18px; }
.vt-share-handle { color: alpha(@vt_on_surface, 0.25); }
.vt-share-circle {
  min-width: 54px; min-height: 54px;
  padding: 0; border-radius: 27px; border: none;
  background-image: none; box-shadow: none;
  color: #ffffff;
  background-color: #6322E0;
}
.vt-share-circle:focus { outline: 2px solid @vt_on_surface; outline-offset: 2px; }
.vt-share-circle:disabled { color: #ffffff; }
.vt-share-x { background-color: #111114; box-shadow: inset 0 0 0 1px alpha(#ffffff, 0.18); }
.vt-share-threads { background-color: #1d1d22; box-shadow: inset 0 0 0 1px alpha(#ffffff, 0.18); }
.vt-share-facebook { background-color: #1877F2; }
.vt-share-telegram { background-color: #229ED9; }
.vt-share-whatsapp { background-color: #25D366; }
.vt-share-general { background-color: alpha(@vt_on_surface, 0.10); color: @vt_on_surface; }
.vt-share-general:disabled { color: @vt_on_surface; }
.vt-share-glyph { font-size: 24px; font-weight: 700; }
.vt-share-label { font-size: 12px; }
)css";

// Turns a localised text into the std::string the gtkmm setters take.
std::string str(AppLocalizations::Text text) {
  return std::string(text);
}

}  // namespace

// ---- one target ------------------------------------------------------------------------------

ShareCircle::ShareCircle(const ShareCircleSpec& circle) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  // The box is wider than the 54-unit circle so the label under it, two lines of about ten
  // characters, has room.
  set_size_request(72, -1);
  button_.set_size_request(kCircle, kCircle);
  button_.set_halign(Gtk::ALIGN_CENTER);
  button_.set_relief(Gtk::RELIEF_NONE);
  auto style = button_.get_style_context();
  style->add_class("vt-share-circle");
  // The colour rules come after .vt-share-circle in the stylesheet with the same specificity, so
  // their background overrides the default purple.
  if (!circle.colourClass.empty()) style->add_class(circle.colourClass);
  button_.set_tooltip_text(circle.label);
  if (auto a = button_.get_accessible()) a->set_name(circle.label);
  // An icon name wins over the glyph; only one of the two is ever added to the face.
  if (!circle.icon.empty()) {
    icon_.set_from_icon_name(circle.icon, Gtk::ICON_SIZE_LARGE_TOOLBAR);
    icon_.set_pixel_size(24);
    face_.add(icon_);
  } else {
    glyph_.set_text(circle.glyph);
    glyph_.get_style_context()->add_class("vt-share-glyph");
    face_.add(glyph_);
  }
  spinner_.set_size_request(22, 22);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  face_.add_overlay(spinner_);
  button_.add(face_);
  // The action is copied into the handler, so the spec need not outlive the circle; an empty
  // action makes a click do nothing.
  button_.signal_clicked().connect([action = circle.action] {
    if (action) action();
  });
  label_.set_text(circle.label);
  label_.set_line_wrap(true);
  label_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label_.set_lines(2);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  label_.set_justify(Gtk::JUSTIFY_CENTER);
  label_.set_max_width_chars(10);
  label_.get_style_context()->add_class("vt-share-label");
  pack_start(button_, false, false);
  pack_start(label_, false, false);
  show_all();
  // show_all also showed the spinner; hiding it here leaves it to update to show it only while
  // busy.
  spinner_.hide();
  update(circle.enabled, circle.busy);
}

void ShareCircle::update(bool enabled, bool busy) {
  button_.set_sensitive(enabled);
  // A disabled target dims as a whole, label included.
  set_opacity(enabled ? 1.0 : 0.4);
  if (busy) {
    // Opacity rather than hiding keeps the face its full size while the spinner sits over it; both
    // are set because either may be the one in the face.
    icon_.set_opacity(0);
    glyph_.set_opacity(0);
    spinner_.show();
    spinner_.start();
  } else {
    spinner_.stop();
    spinner_.hide();
    icon_.set_opacity(1);
    glyph_.set_opacity(1);
  }
}

// ---- the sheet -------------------------------------------------------------------------------

// Rounds the preview's corners.
class ShareSheet::PreviewClip : public Gtk::EventBox {
 public:
  // Without a window of its own it draws into its parent, and on_draw clips the child preview to a
  // rounded rectangle of radius 18.
  PreviewClip() { set_visible_window(false); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    roundedRectPath(cr, 0, 0, get_allocated_width(), get_allocated_height(), 18);
    cr->clip();
    return Gtk::EventBox::on_draw(cr);
  }
};

ShareSheet::ShareSheet(std::shared_ptr<ShareSheetSession> session, const AppLocalizations& t,
                       std::function<void()> dismiss)
    : session_(std::move(session)), dismiss_(std::move(dismiss)) {
  get_style_context()->add_class("vt-share-veil");
  // The veil needs its own window to receive presses and keys; its draw handler runs before the
  // default one so the dimming lies under the panel.
  set_visible_window(true);
  set_app_paintable(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  signal_draw().connect(sigc::mem_fun(*this, &ShareSheet::onVeilDraw), false);
  // Presses on the panel stop at its holder; only presses beside it reach the veil.
  signal_button_press_event().connect([this](GdkEventButton*) {
    if (dismiss_) dismiss_();
    // Returning true stops the press here.
    return true;
  });
  signal_key_press_event().connect([this](GdkEventKey* key) {
    // Other keys return false so they still reach the focused control.
    if (key->keyval != GDK_KEY_Escape) return false;
    if (dismiss_) dismiss_();
    return true;
  });

  handle_.set_size_request(40, 5);
  handle_.set_halign(Gtk::ALIGN_CENTER);
  handle_.get_style_context()->add_class("vt-share-handle");
  // The handle draws itself as a pill in the colour its style context gives it, the faded text
  // colour from .vt-share-handle.
  handle_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    auto colour = handle_.get_style_context()->get_color(handle_.get_state_flags());
    roundedRectPath(cr, 0, 0, handle_.get_allocated_width(), handle_.get_allocated_height(), 2.5);
    Gdk::Cairo::set_source_rgba(cr, colour);
    cr->fill();
    return true;
  });
  panel_.pack_start(handle_, false, false);

  title_.set_text(str(t.shareSheetTitle()));
  title_.set_xalign(0);
  title_.get_style_context()->add_class("vt-share-title");
  closeIcon_.set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  close_.add(closeIcon_);
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_tooltip_text(str(t.controlClose()));
  if (auto a = close_.get_accessible()) a->set_name(str(t.controlClose()));
  close_.signal_clicked().connect([this] {
    if (dismiss_) dismiss_();
  });
  titleRow_.pack_start(title_, true, true);
  titleRow_.pack_start(close_, false, false);
  panel_.pack_start(titleRow_, false, false);

  // The card laid out at 360 × 450 and drawn scaled into a 210-unit-high box.
  preview_ = StoryCardWidget::fromFeedItem(*session_->item(), t);
  // 210 × 360 / 450 = 168, so the preview box is 168 wide.
  const int previewWidth =
      int(std::lround(kPreviewHeight * double(StoryCardWidget::kWidth) / StoryCardWidget::kHeight));
  preview_->set_size_request(previewWidth, kPreviewHeight);
  previewClip_ = std::make_unique<PreviewClip>();
  previewClip_->add(*preview_);
  previewClip_->set_halign(Gtk::ALIGN_CENTER);
  panel_.pack_start(*previewClip_, false, false);

  // Circle actions hold the raw session; the sheet's own shared_ptr keeps it alive as long as the
  // circles it owns.
  auto* s = session_.get();
  // Fields in order: label, action, enabled, busy, icon, glyph, colour class; the first three
  // targets have no icon, so they show their glyph.
  addRow({
      {Target::x, {"X", [s] { s->openX(); }, true, false, "", "𝕏", "vt-share-x"}},
      {Target::threads,
       {"Threads", [s] { s->openThreads(); }, true, false, "", "@", "vt-share-threads"}},
      {Target::facebook,
       {"Facebook", [s] { s->openFacebook(); }, true, false, "", "f", "vt-share-facebook"}},
      {Target::telegram,
       {"Telegram", [s] { s->openTelegram(); }, true, false, "mail-send-symbolic", "",
        "vt-share-telegram"}},
      {Target::whatsapp,
       {"WhatsApp", [s] { s->openWhatsApp(); }, true, false, "chat-message-new-symbolic", "",
        "vt-share-whatsapp"}},
  });
  addRow({
      {Target::save,
       {str(t.shareSaveImage()), [s] { s->saveToPhotos(); }, true, false, "document-save-symbolic",
        "", "vt-share-general"}},
      {Target::copy,
       {str(t.shareCopyLink()), [s] { s->copyLink(); }, true, false, "insert-link-symbolic", "",
        "vt-share-general"}},
      {Target::messages,
       {str(t.shareMessages()), [s] { s->openMessages(); }, true, false,
        "mail-message-new-symbolic", "", "vt-share-general"}},
      {Target::mail,
       {str(t.shareMail()), [s] { s->openMail(); }, true, false, "mail-unread-symbolic", "",
        "vt-share-general"}},
      {Target::more,
       {str(t.shareVia()), [s] { s->shareMore(); }, true, false, "send-to-symbolic", "",
        "vt-share-general"}},
  });

  panel_.get_style_context()->add_class("vt-share-panel");
  panel_.set_size_request(440, -1);
  panelHolder_.set_visible_window(false);
  panelHolder_.add_events(Gdk::BUTTON_PRESS_MASK);
  // Swallowing presses on the panel keeps the veil's handler from dismissing on clicks inside it.
  panelHolder_.signal_button_press_event().connect([](GdkEventButton*) { return true; });
  panelHolder_.add(panel_);
  revealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  revealer_.set_transition_duration(220);
  // Starts hidden; slideIn reveals it with the 220 ms upward slide.
  revealer_.set_reveal_child(false);
  revealer_.set_halign(Gtk::ALIGN_CENTER);
  revealer_.set_valign(Gtk::ALIGN_END);
  revealer_.add(panelHolder_);
  add(revealer_);
  show_all();
  // Applies the session's current busy state at once, overriding each spec's own enabled and busy
  // values.
  refresh();
}

ShareSheet::~ShareSheet() = default;

// Widgets are added by reference, so the sheet keeps each row box, scroller and circle in its
// vectors. A row scrolls only sideways and takes its natural size, so it scrolls just when the
// panel is narrower than the row.
void ShareSheet::addRow(std::vector<std::pair<Target, ShareCircleSpec>> specs) {
  auto row = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->set_halign(Gtk::ALIGN_CENTER);
  for (auto& [target, look] : specs) {
    auto circle = std::make_unique<ShareCircle>(look);
    row->pack_start(*circle, false, false);
    circles_.emplace_back(target, std::move(circle));
  }
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  scroller->set_propagate_natural_width(true);
  scroller->set_propagate_natural_height(true);
  scroller->add(*row);
  panel_.pack_start(*scroller, false, false);
  rowBoxes_.push_back(std::move(row));
  rows_.push_back(std::move(scroller));
}

ShareCircle& ShareSheet::circle(Target target) {
  // Linear search over the ten circles; a target that was never added throws out_of_range.
  for (auto& [t, c] : circles_) {
    if (t == target) return *c;
  }
  throw std::out_of_range("no such share target");
}

void ShareSheet::refresh() {
  const ShareBusy busy = session_->busy();
  // Any busy state disables all targets, and only the matching ones spin: with save busy,
  // everything dims and only Save Image shows a spinner. Copy and Mail never spin.
  const bool enabled = busy == ShareBusy::none;
  for (auto& [target, circle] : circles_) {
    bool spinning = false;
    switch (target) {
      case Target::x:
      case Target::threads:
      case Target::facebook:
      case Target::telegram:
      case Target::whatsapp:
      case Target::messages:
        spinning = busy == ShareBusy::social;
        break;
      case Target::save:
        spinning = busy == ShareBusy::save;
        break;
      case Target::more:
        spinning = busy == ShareBusy::more;
        break;
      case Target::copy:
      case Target::mail:
        break;
    }
    circle->update(enabled, spinning);
  }
}

void ShareSheet::slideIn() {
  revealer_.set_reveal_child(true);
  // X is always added in the constructor, so this lookup does not throw.
  circle(Target::x).button().grab_focus();
}

bool ShareSheet::on_focus(Gtk::DirectionType direction) {
  // The base call moves focus among the sheet's children; false means focus would leave the sheet.
  if (Gtk::EventBox::on_focus(direction)) return true;
  // Moving on would leave the sheet for the screen beneath it. Start over from the sheet's other
  // end instead, the way the window wraps round: with no focus, the chain restarts from the edge.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) window->unset_focus();
  return Gtk::EventBox::on_focus(direction);
}

bool ShareSheet::onVeilDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Black at 0.45 over the whole allocation dims the page beneath.
  cr->set_source_rgba(0, 0, 0, kVeilOpacity);
  cr->paint();
  return false;  // the panel is drawn on top
}

// ---- the hub ---------------------------------------------------------------------------------

ShareHub::ShareHub(AppOverlay& overlay, std::function<std::string()> language,
                   ShareServices services)
    : overlay_(overlay), language_(std::move(language)), services_(std::move(services)) {
  // The priority sits just above application priority so these rules beat the theme and the app's
  // other providers.
  css_ = Gtk::CssProvider::create();
  css_->load_from_data(kSheetCss);
  if (auto screen = Gdk::Screen::get_default()) {
    Gtk::StyleContext::add_provider_for_screen(screen, css_,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
}

ShareHub::~ShareHub() {
  // The sheet closes first, completing its future, before the hub's tasks are cancelled and its
  // stylesheet removed.
  closeSheet();
  tasks_.cancelAll();
  if (auto screen = Gdk::Screen::get_default()) {
    Gtk::StyleContext::remove_provider_for_screen(screen, css_);
  }
}

engine::Future<void> ShareHub::showArticleShareSheet(const FeedItemPtr& item) {
  // Opening again closes any sheet already shown, completing the future handed out for it.
  closeSheet();
  const std::string language = language_();
  const auto& texts = lookupAppLocalizations(localeFromLanguageCode(language));
  // The item and the texts both follow the locale derived from the same language code.
  auto localised = FeedItem::forLanguage(item, localeFromLanguageCode(language).languageCode());
  session_ = std::make_shared<ShareSheetSession>(localised, language, services_, tasks_,
                                                 [this](ShareNotice n) { notify(n); });
  sheet_ = std::make_unique<ShareSheet>(session_, texts, [this] { closeSheet(); });
  ShareSheet* sheet = sheet_.get();
  session_->attach({
      .close = [this] { closeSheet(); },
      .origin = [sheet]() -> std::optional<engine::SystemShare::Origin> {
        auto& panel = sheet->panel();
        const int w = panel.get_allocated_width(), h = panel.get_allocated_height();
        if (w <= 1 || h <= 1) return std::nullopt;
        int x = 0, y = 0;
        auto* top = panel.get_toplevel();
        if (!top || !panel.translate_coordinates(*top, 0, 0, x, y)) return std::nullopt;
        return engine::SystemShare::Origin{double(x), double(y), double(w), double(h)};
      },
      .busyChanged = [sheet] { sheet->refresh(); },
  });
  // Each opening gets a new completer, whose future is the one returned below.
  closed_ = std::make_unique<engine::Completer<void>>();
  overlay_.add_overlay(*sheet_);
  sheet_->show();
  sheet_->slideIn();
  return closed_->future();
}

void ShareHub::closeSheet() {
  // With no sheet open this returns at once, so the destructor and repeated calls do nothing more.
  if (!sheet_) return;
  auto sheet = std::move(sheet_);
  // The session hears of the close before the hub drops it; the sheet being removed still holds
  // its own reference until it is freed.
  if (session_) session_->sheetClosed();
  session_.reset();
  static_cast<Gtk::Container&>(overlay_).remove(*sheet);
  // A second close stops at the sheet_ check above, so this future is completed only once.
  if (closed_) closed_->complete();
  // The sheet may be closing from inside one of its own handlers: free it afterwards.
  Glib::signal_idle().connect_once([s = std::shared_ptr<ShareSheet>(std::move(sheet))] {});
}

void ShareHub::notify(ShareNotice notice) {
  // The language is looked up when the notice arrives, so the snack bar follows the app's current
  // language.
  const auto& t = lookupAppLocalizations(localeFromLanguageCode(language_()));
  switch (notice) {
    case ShareNotice::linkCopied:
      overlay_.showSnackBar(str(t.shareLinkCopied()));
      break;
    case ShareNotice::savedToPhotos:
      overlay_.showSnackBar(str(t.shareSavedToPhotos()));
      break;
    case ShareNotice::tryAgain:
      // Only the retry notice is shown as an error.
      overlay_.showSnackBar(str(t.shareTryAgain()), SnackKind::error);
      break;
  }
}

}  // namespace vantrel
