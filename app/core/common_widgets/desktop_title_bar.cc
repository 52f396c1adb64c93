/*
 * Builds a custom window title bar: a stretching title label and the minimize, maximize and close
 * buttons in one row, inside an event box that takes presses on the title area. Clicks and title
 * presses are passed to the window manager object when one is given. The bar's own maximized flag
 * only follows the manager's maximize and unmaximize events. Each change of that flag updates the
 * maximize button's icon and name through refreshCaptions, which reads the texts kept by pointer.
 */
#include "app/core/common_widgets/desktop_title_bar.h"

namespace vantrel {

namespace {

// Gives a caption button its icon at a fixed pixel size, plus the shared caption size and style
// class. extraClass may be null, so only the close button gets an extra class.
void setUpCaption(Gtk::Button& button, Gtk::Image& icon, const char* iconName, int size,
                  const char* extraClass) {
  icon.set_from_icon_name(iconName, Gtk::ICON_SIZE_MENU);
  icon.set_pixel_size(size);
  button.add(icon);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_can_focus(true);
  button.set_size_request(DesktopTitleBar::kCaptionWidth, DesktopTitleBar::kHeight);
  button.get_style_context()->add_class("vt-caption");
  if (extraClass) button.get_style_context()->add_class(extraClass);
}

// The same text serves as tooltip and as accessible name; the name is set only when the button has
// an accessible object.
void nameButton(Gtk::Button& button, std::string_view view) {
  const std::string text(view);
  button.set_tooltip_text(text);
  if (auto accessible = button.get_accessible()) accessible->set_name(text);
}

}  // namespace

DesktopTitleBar::DesktopTitleBar(engine::WindowManager* window, const AppLocalizations& texts)
    : window_(window), texts_(&texts) {
  get_style_context()->add_class("vt-titlebar");
  set_size_request(-1, kHeight);
  set_visible_window(true);
  add_events(Gdk::BUTTON_PRESS_MASK);

  title_.set_xalign(0.0);
  title_.set_hexpand(true);
  title_.get_style_context()->add_class("vt-titlebar-title");
  row_.pack_start(title_, true, true);

  setUpCaption(minimize_, minimizeIcon_, "window-minimize-symbolic", 16, nullptr);
  setUpCaption(maximize_, maximizeIcon_, "window-maximize-symbolic", 14, nullptr);
  setUpCaption(close_, closeIcon_, "window-close-symbolic", 16, "vt-caption-close");
  row_.pack_start(minimize_, false, false);
  row_.pack_start(maximize_, false, false);
  row_.pack_start(close_, false, false);
  add(row_);

  minimize_.signal_clicked().connect([this] {
    if (window_) window_->minimize();
  });
  maximize_.signal_clicked().connect([this] { toggleMaximize(); });
  close_.signal_clicked().connect([this] {
    if (window_) window_->close();
  });
  // The false argument connects before the default handler, so onPress sees presses on the title
  // area first.
  signal_button_press_event().connect(sigc::mem_fun(*this, &DesktopTitleBar::onPress), false);

  if (window_) {
    windowEvents_ = window_->events().listen([this](const engine::WindowEvent& event) {
      if (event == engine::WindowEvent::maximize) setMaximized(true);
      if (event == engine::WindowEvent::unmaximize) setMaximized(false);
    });
    try {
      maximized_ = window_->isMaximized();
    } catch (...) {
      // Not knowing the state yet is harmless: the next window event sets it.
    }
  }
  // Must come after the maximized state is read, because refreshCaptions picks the maximize
  // button's icon and name from that state.
  applyLocalizations(texts);
  show_all_children();
}

DesktopTitleBar::~DesktopTitleBar() = default;

void DesktopTitleBar::applyLocalizations(const AppLocalizations& texts) {
  texts_ = &texts;
  title_.set_text(std::string(texts.titleBarTitle()));
  nameButton(minimize_, texts.titleBarMinimize());
  nameButton(close_, texts.titleBarClose());
  refreshCaptions();
}

std::string DesktopTitleBar::maximizeIconName() const {
  return maximized_ ? "window-restore-symbolic" : "window-maximize-symbolic";
}

// Asks the manager instead of trusting maximized_. The flag itself changes only when the resulting
// window event arrives.
void DesktopTitleBar::toggleMaximize() {
  if (!window_) return;
  if (window_->isMaximized()) {
    window_->unmaximize();
  } else {
    window_->maximize();
  }
}

bool DesktopTitleBar::onPress(GdkEventButton* event) {
  // Only the primary button counts. GDK delivers a double click as a GDK_2BUTTON_PRESS after its
  // single presses, so the first press has already started a drag before this toggles maximize.
  if (event->button != 1) return false;
  // Presses on the caption buttons never reach here: the buttons take them first.
  if (event->type == GDK_2BUTTON_PRESS) {
    toggleMaximize();
    return true;
  }
  if (event->type == GDK_BUTTON_PRESS && window_) {
    window_->startDragging();
    return true;
  }
  return false;
}

void DesktopTitleBar::setMaximized(bool value) {
  // Repeated events with the same state change nothing, so captions refresh only on a real change.
  if (maximized_ == value) return;
  maximized_ = value;
  refreshCaptions();
}

// Dereferences texts_, so the texts last passed to applyLocalizations must still be alive.
void DesktopTitleBar::refreshCaptions() {
  maximizeIcon_.set_from_icon_name(maximizeIconName(), Gtk::ICON_SIZE_MENU);
  maximizeIcon_.set_pixel_size(maximized_ ? 12 : 14);
  nameButton(maximize_, maximized_ ? texts_->titleBarRestore() : texts_->titleBarMaximize());
}

}  // namespace vantrel
