/*
 * Runs the window's layer stack. The page is the overlay's main child. Each dialog adds a barrier
 * layer that paints a snapshot and a dark tint, with its content centred on it. A bottom sheet
 * adds a veil layer, and the snack bar's revealer is moved back to the top after every layer is
 * added. Dialogs live in a vector whose back is the top one. closeDialog closes an open sheet
 * first; otherwise it pops the top dialog, removes its layer, completes its future and frees it on
 * the next idle. The snapshot is blurred by a background task that the generation counter can make
 * obsolete.
 */
#include "app/core/common_widgets/app_overlay.h"

#include "app/core/common_widgets/gaussian_blur.h"
#include "engine/task.h"
#include "engine/timing.h"

namespace vantrel {

// Owns one dialog's widgets: the barrier fills the overlay and catches presses, and the holder
// centres the content on it.
class AppOverlay::Dialog : public DialogHandle {
 public:
  Dialog(AppOverlay& owner, Cairo::RefPtr<Cairo::ImageSurface> backdrop)
      : owner_(owner), backdrop_(std::move(backdrop)) {
    // A visible window gives the barrier its own surface, so it can paint the backdrop and receive
    // button presses.
    barrier_.set_visible_window(true);
    barrier_.set_app_paintable(true);
    barrier_.add_events(Gdk::BUTTON_PRESS_MASK);
    barrier_.get_style_context()->add_class("vt-dialog-barrier");
    // Connected before the default handler (after = false), so the backdrop and tint are painted
    // before GTK draws the content.
    barrier_.signal_draw().connect(sigc::mem_fun(*this, &Dialog::draw), false);
    barrier_.signal_button_press_event().connect([this](GdkEventButton*) {
      // Only presses outside the content get here: the content's own box swallows its presses.
      owner_.closeDialog();
      return true;
    });
    holder_.set_visible_window(false);
    holder_.add_events(Gdk::BUTTON_PRESS_MASK);
    // Returning true stops a press on the content from travelling up to the barrier, which would
    // close the dialog.
    holder_.signal_button_press_event().connect([](GdkEventButton*) { return true; });
    holder_.set_halign(Gtk::ALIGN_CENTER);
    holder_.set_valign(Gtk::ALIGN_CENTER);
    barrier_.add(holder_);
  }

  void setContent(std::unique_ptr<Gtk::Widget> content) {
    content_ = std::move(content);
    // A null content leaves the holder empty; the barrier still closes on a press.
    if (content_) holder_.add(*content_);
  }

  // Goes through the owner, which acts on the top layer: an open sheet first, otherwise the last
  // dialog in the vector.
  void close(std::any result) override { owner_.closeDialog(std::move(result)); }

  void setBackdrop(Cairo::RefPtr<Cairo::ImageSurface> backdrop) {
    backdrop_ = std::move(backdrop);
    barrier_.queue_draw();
  }

  Gtk::EventBox& barrier() { return barrier_; }
  Gtk::Widget* content() { return content_.get(); }
  engine::Completer<std::any> done;

 private:
  // Paints the blurred picture at the origin when it exists, then a black wash at kBarrierOpacity
  // (0.65) over the whole area.
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    if (backdrop_) {
      cr->set_source(backdrop_, 0, 0);
      cr->paint();
    }
    cr->set_source_rgba(0, 0, 0, kBarrierOpacity);
    cr->paint();
    return false;  // let GTK draw the content on top
  }

  AppOverlay& owner_;
  Cairo::RefPtr<Cairo::ImageSurface> backdrop_;
  Gtk::EventBox barrier_;
  Gtk::EventBox holder_;
  std::unique_ptr<Gtk::Widget> content_;
};

// The snack bar exists for the overlay's whole life; it is only revealed or hidden, sliding up
// over 200 ms.
AppOverlay::AppOverlay() {
  get_style_context()->add_class("vt-root");
  snackLabel_.set_line_wrap(true);
  snackLabel_.set_xalign(0.0);
  snackBox_.pack_start(snackLabel_, true, true);
  snackBox_.get_style_context()->add_class("vt-snackbar");
  snackBox_.set_margin_start(16);
  snackBox_.set_margin_end(16);
  snackBox_.set_margin_bottom(16);
  snackRevealer_.add(snackBox_);
  snackRevealer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  snackRevealer_.set_transition_duration(200);
  snackRevealer_.set_halign(Gtk::ALIGN_CENTER);
  snackRevealer_.set_valign(Gtk::ALIGN_END);
  snackRevealer_.set_reveal_child(false);
  snackRevealer_.show_all();
  add_overlay(snackRevealer_);
  // Pass-through lets presses around the snack bar reach the dialog or page beneath it.
  set_overlay_pass_through(snackRevealer_, true);
}

// The timer's callback captures this, so it is cut before the overlay goes. The sheet is freed
// while the members it refers to still exist.
AppOverlay::~AppOverlay() {
  snackTimer_.disconnect();
  sheet_.reset();
}

void AppOverlay::setContent(Gtk::Widget& content) {
  // An overlay has one main child, so the previous page is taken out before the new one is added.
  if (content_) remove();
  content_ = &content;
  add(content);
  content.show();
}

void AppOverlay::showSnackBar(const std::string& text, SnackKind kind, int durationMs) {
  // Cancelling the old timer keeps a previous message's timeout from hiding this one early.
  snackTimer_.disconnect();
  snackLabel_.set_text(text);
  auto style = snackBox_.get_style_context();
  // Both kind classes are cleared first, so switching from error to plain leaves no red behind.
  style->remove_class("vt-snackbar-error");
  style->remove_class("vt-snackbar-success");
  if (kind == SnackKind::error) style->add_class("vt-snackbar-error");
  if (kind == SnackKind::success) style->add_class("vt-snackbar-success");
  reorder_overlay(snackRevealer_, -1);  // above any dialog
  snackRevealer_.set_reveal_child(true);
  // Returning false makes the timeout fire once; with the default, the bar hides 4000 ms after it
  // was shown.
  snackTimer_ = Glib::signal_timeout().connect(
      [this] {
        snackRevealer_.set_reveal_child(false);
        return false;
      },
      durationMs);
}

bool AppOverlay::snackBarVisible() const {
  return snackRevealer_.get_reveal_child();
}
std::string AppOverlay::snackBarText() const {
  return snackLabel_.get_text();
}
bool AppOverlay::snackBarIsError() const {
  // The style class is the only record of the kind, so it is read back from the box.
  return snackBox_.get_style_context()->has_class("vt-snackbar-error");
}

bool AppOverlay::snackBarIsSuccess() const {
  return snackBox_.get_style_context()->has_class("vt-snackbar-success");
}

namespace {

// Blurs a picture off the UI thread; the pixels are copied in and out so no surface is shared.
engine::Task<void> blurInto(AppOverlay* overlay, unsigned generation, unsigned* current,
                            std::vector<std::uint8_t> pixels, int w, int h, int stride,
                            std::function<void(Cairo::RefPtr<Cairo::ImageSurface>)> done) {
  // The pixels are moved into the background job, blurred in place and moved back, so only this
  // coroutine ever holds them.
  pixels = co_await engine::runInBackground([pixels = std::move(pixels), w, h, stride]() mutable {
    gaussianBlurArgb32(pixels.data(), w, h, stride, AppOverlay::kBlurSigma);
    return std::move(pixels);
  });
  // openDialog bumps the counter each time, so a result is dropped once any later dialog has
  // opened or when nothing is open any more.
  if (*current != generation || !overlay->dialogOpen()) co_return;
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  // Flush before writing raw bytes and mark_dirty after, so cairo neither keeps stale caches nor
  // misses the new pixels.
  surface->flush();
  std::copy(pixels.begin(), pixels.end(), surface->get_data());
  surface->mark_dirty();
  done(surface);
}

}  // namespace

engine::Future<std::any> AppOverlay::showBlurredDialog(const ContentBuilder& builder) {
  return openDialog(builder, false);
}

engine::Future<std::any> AppOverlay::showBlurredDialogOver(const ContentBuilder& builder) {
  return openDialog(builder, true);
}

engine::Future<std::any> AppOverlay::openDialog(const ContentBuilder& builder, bool over) {
  // Closes every open layer; closeDialog takes the sheet first, since dialogOpen counts it too.
  if (!over) {
    while (dialogOpen()) closeDialog();
  }
  // Any blur still under way for an earlier dialog is now discarded when it finishes.
  ++dialogGeneration_;
  // The dialog starts without a backdrop, so only the tint shows until the blur arrives.
  dialogs_.push_back(std::make_unique<Dialog>(*this, Cairo::RefPtr<Cairo::ImageSurface>()));
  Dialog* dialog = dialogs_.back().get();
  // The builder receives the dialog as its handle before its content is placed, so the content can
  // call close later.
  dialog->setContent(builder(*dialog));
  // A picture of what is on screen now (with the dialogs already open, for one shown over them);
  // until its blurred copy is ready the barrier darkens the live page, then the blurred picture
  // takes its place.
  Gtk::Widget* shown = dialogs_.size() > 1 ? static_cast<Gtk::Widget*>(this) : content_;
  // An unrealised widget cannot be drawn, so the dialog then keeps the plain tint.
  if (shown && shown->get_realized()) {
    // The size comes from the overlay, clamped to at least 1 px so cairo gets a valid surface.
    const int w = std::max(1, get_allocated_width());
    const int h = std::max(1, get_allocated_height());
    auto shot = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
    auto cr = Cairo::Context::create(shot);
    // The new barrier is not added yet, so the snapshot shows only what was already on screen.
    gtk_widget_draw(shown->gobj(), cr->cobj());
    shot->flush();
    const int stride = shot->get_stride();
    // Copies stride × height bytes. For example, 800 × 600 with a stride of 3200 gives 1,920,000
    // bytes.
    std::vector<std::uint8_t> pixels(shot->get_data(), shot->get_data() + stride * h);
    auto* self = this;
    tasks_.spawn(blurInto(this, dialogGeneration_, &dialogGeneration_, std::move(pixels), w, h,
                          stride, [self, dialog](auto surface) {
                            for (auto& open : self->dialogs_) {
                              if (open.get() == dialog) dialog->setBackdrop(surface);
                            }
                          }));
  }
  add_overlay(dialog->barrier());
  dialog->barrier().show_all();
  // Adding the barrier put it above the snack bar; this puts the bar back on top.
  reorder_overlay(snackRevealer_, -1);
  return dialog->done.future();
}

Gtk::Widget* AppOverlay::dialogBarrier() {
  // The back of the vector is the dialog shown on top.
  return dialogs_.empty() ? nullptr : &dialogs_.back()->barrier();
}
Gtk::Widget* AppOverlay::dialogContent() {
  return dialogs_.empty() ? nullptr : dialogs_.back()->content();
}

void AppOverlay::closeDialog(std::any result) {
  // While a sheet is open it closes instead of any dialog, and the result is discarded.
  if (sheet_) {
    closeBottomSheet();
    return;
  }
  if (dialogs_.empty()) return;
  auto dialog = std::move(dialogs_.back());
  dialogs_.pop_back();
  Gtk::Container::remove(dialog->barrier());
  // The future completes only after the dialog has left the vector and its layer is gone.
  dialog->done.complete(std::move(result));
  // The dialog may be closing from inside one of its own signal handlers: free it afterwards.
  Glib::signal_idle().connect_once([d = std::shared_ptr<Dialog>(std::move(dialog))] {});
}

class AppOverlay::Sheet {
 public:
  // kMaxWidth is the panel's width request; kCloseDrag is how far down, in pixels, the handle must
  // be dragged to close.
  static constexpr int kMaxWidth = 560;
  static constexpr double kVeilOpacity = 0.45;
  static constexpr double kCloseDrag = 80;

  Sheet(AppOverlay& owner, std::unique_ptr<Gtk::Widget> content)
      : owner_(owner), content_(std::move(content)) {
    // A visible window lets the veil paint its dim wash and catch presses above the panel.
    veil_.set_visible_window(true);
    veil_.set_app_paintable(true);
    veil_.add_events(Gdk::BUTTON_PRESS_MASK);
    veil_.get_style_context()->add_class("vt-sheet-veil");
    veil_.signal_draw().connect(
        [](const Cairo::RefPtr<Cairo::Context>& cr) {
          cr->set_source_rgba(0, 0, 0, kVeilOpacity);
          cr->paint();
          return false;
        },
        false);
    veil_.signal_button_press_event().connect([this](GdkEventButton*) {
      owner_.closeBottomSheet();
      return true;
    });
    panel_.set_visible_window(true);
    panel_.add_events(Gdk::BUTTON_PRESS_MASK);
    // The panel swallows its own presses, so only presses on the veil close the sheet.
    panel_.signal_button_press_event().connect([](GdkEventButton*) { return true; });
    panel_.set_halign(Gtk::ALIGN_CENTER);
    panel_.set_valign(Gtk::ALIGN_END);
    panel_.get_style_context()->add_class("vt-bottom-sheet");
    panel_.set_size_request(kMaxWidth, -1);
    handle_.get_style_context()->add_class("vt-sheet-handle");
    handle_.set_size_request(40, 5);
    handle_.set_halign(Gtk::ALIGN_CENTER);
    handleArea_.add(handle_);
    handleArea_.set_visible_window(false);
    handleArea_.set_size_request(-1, 22);
    // The gesture is held in drag_ so it lives as long as the sheet. A drag ending 100 px lower
    // closes it; one ending 50 px lower does not.
    drag_ = Gtk::GestureDrag::create(handleArea_);
    drag_->signal_drag_end().connect([this](double, double dy) {
      if (dy > kCloseDrag) owner_.closeBottomSheet();
    });
    column_.pack_start(handleArea_, false, false);
    // With no content, the sheet shows only its handle.
    if (content_) column_.pack_start(*content_, false, false);
    panel_.add(column_);
    veil_.add(panel_);
  }

  Gtk::EventBox& veil() { return veil_; }
  Gtk::Widget* content() { return content_.get(); }

 private:
  AppOverlay& owner_;
  std::unique_ptr<Gtk::Widget> content_;
  Gtk::EventBox veil_, panel_, handleArea_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box handle_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
};

void AppOverlay::showBottomSheet(std::unique_ptr<Gtk::Widget> content) {
  // A sheet already open is removed first, so only one exists at a time.
  closeBottomSheet();
  sheet_ = std::make_unique<Sheet>(*this, std::move(content));
  add_overlay(sheet_->veil());
  sheet_->veil().show_all();
  reorder_overlay(snackRevealer_, -1);
  // Moves keyboard focus into the new content.
  if (auto* widget = sheet_->content()) widget->child_focus(Gtk::DIR_TAB_FORWARD);
}

Gtk::Widget* AppOverlay::bottomSheetContent() {
  return sheet_ ? sheet_->content() : nullptr;
}
Gtk::Widget* AppOverlay::bottomSheetVeil() {
  return sheet_ ? &sheet_->veil() : nullptr;
}

void AppOverlay::closeBottomSheet() {
  // Closing with no sheet open does nothing.
  if (!sheet_) return;
  auto sheet = std::move(sheet_);
  Gtk::Container::remove(sheet->veil());
  // The sheet may be closing from inside one of its own signal handlers: free it afterwards.
  Glib::signal_idle().connect_once([s = std::shared_ptr<Sheet>(std::move(sheet))] {});
}

}  // namespace vantrel
