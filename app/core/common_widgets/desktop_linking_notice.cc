/*
 * Builds the notice: a 16 px information icon pinned to the top beside a left-aligned, wrapping
 * message that takes the rest of the width, 10 px apart.
 */
#include "app/core/common_widgets/desktop_linking_notice.h"

namespace vantrel {

DesktopLinkingNotice::DesktopLinkingNotice(const std::string& message)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10) {
  get_style_context()->add_class("vt-linking-notice");
  set_hexpand(true);
  icon_.set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_MENU);
  icon_.set_pixel_size(16);
  icon_.set_valign(Gtk::ALIGN_START);
  message_.set_line_wrap(true);
  message_.set_xalign(0.0);
  message_.set_hexpand(true);
  message_.set_text(message);
  pack_start(icon_, false, false);
  pack_start(message_, true, true);
  show_all_children();
}

}  // namespace vantrel
