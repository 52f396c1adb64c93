/*
 * Lays out the frame of a pushed page: a header row with the back arrow, the title and a box for
 * actions, above a body that takes the rest of the height. The back arrow only forwards to the
 * callback given at construction; popping the page is left to that callback.
 */
#include "app/features/profile/presentation/pages/settings_sub_page.h"

namespace vantrel {

SettingsSubPage::SettingsSubPage(std::function<void()> onBack)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), onBack_(std::move(onBack)) {
  get_style_context()->add_class("vt-settings-subpage");
  backIcon_.set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_.add(backIcon_);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.get_style_context()->add_class("vt-icon-round");
  back_.signal_clicked().connect([this] {
    if (onBack_) onBack_();
  });
  title_.set_xalign(0.0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.get_style_context()->add_class("vt-settings-subpage-title");
  header_.pack_start(back_, false, false);
  // Only the title expands, so the arrow stays at the left edge and the actions box at the right,
  // and a long title is cut with an ellipsis.
  header_.pack_start(title_, true, true);
  header_.pack_start(actions_, false, false);
  // The panel's close button sits over the top right corner.
  header_.set_margin_end(44);
  pack_start(header_, false, false);
  pack_start(body_, true, true);
  show_all_children();
}

void SettingsSubPage::setBackLabel(const std::string& label) {
  back_.set_tooltip_text(label);
  // The back button shows only an icon, so the tooltip and the accessible name are its only text.
  if (auto a = back_.get_accessible()) a->set_name(label);
}

}  // namespace vantrel
