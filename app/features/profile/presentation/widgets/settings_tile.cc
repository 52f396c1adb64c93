/*
 * SettingsTile is a flat button holding one row: icon, ellipsized title, right-aligned value and
 * chevron, and a click calls onTap_ when it is set. The value label's visibility follows whether a
 * value is given, and every title or value change rebuilds the accessible name. SettingsSection
 * stacks a title over a glass card and puts a managed separator before every row except the first.
 */
#include "app/features/profile/presentation/widgets/settings_tile.h"

namespace vantrel {

SettingsTile::SettingsTile(const std::string& iconName, const std::string& title,
                           std::optional<std::string> value, std::function<void()> onTap)
    : onTap_(std::move(onTap)) {
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("vt-settings-row");
  icon_.get_style_context()->add_class("vt-settings-row-icon");
  icon_.set_pixel_size(20);
  setIcon(iconName);
  title_.set_xalign(0.0);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.get_style_context()->add_class("vt-settings-row-title");
  value_.set_xalign(1.0);
  value_.set_ellipsize(Pango::ELLIPSIZE_END);
  value_.set_max_width_chars(22);
  value_.get_style_context()->add_class("vt-settings-row-value");
  // This keeps row_.show_all() from showing the value, so setValue alone decides its visibility.
  value_.set_no_show_all(true);
  chevron_.set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_MENU);
  chevron_.get_style_context()->add_class("vt-settings-row-value");
  row_.pack_start(icon_, false, false);
  row_.pack_start(title_, true, true);
  row_.pack_start(value_, false, false);
  row_.pack_start(chevron_, false, false);
  add(row_);
  row_.show_all();
  title_.set_text(title);
  // The title is set first so the accessible name built by setValue includes it.
  setValue(std::move(value));
  signal_clicked().connect([this] {
    if (onTap_) onTap_();
  });
}

void SettingsTile::setTitle(const std::string& title) {
  title_.set_text(title);
  updateAccessibleName();
}

void SettingsTile::setValue(std::optional<std::string> value) {
  // nullopt hides the label. An empty string keeps it visible but adds nothing to the accessible
  // name. For example, title "Language" and value "English" give "Language: English".
  value_.set_visible(value.has_value());
  value_.set_text(value.value_or(""));
  updateAccessibleName();
}

void SettingsTile::setIcon(const std::string& iconName) {
  iconName_ = iconName;
  icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  icon_.set_pixel_size(20);
}

void SettingsTile::updateAccessibleName() {
  std::string name = title_.get_text();
  if (value_.get_visible() && !value_.get_text().empty()) name += ": " + value_.get_text();
  if (auto a = get_accessible()) a->set_name(name);
}

SettingsSection::SettingsSection(const std::string& title)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8) {
  title_.set_xalign(0.0);
  title_.get_style_context()->add_class("vt-settings-section-title");
  title_.set_text(title);
  title_.set_margin_start(4);
  pack_start(title_, false, false);
  pack_start(card_, false, false);
  show_all_children();
}

void SettingsSection::addRow(Gtk::Widget& row) {
  // The post-increment means the first row (count_ 0) gets no divider and every later row gets one
  // above it. Gtk::manage hands the divider's ownership to rows_.
  if (count_++ > 0) {
    auto* divider = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL));
    divider->get_style_context()->add_class("vt-settings-divider");
    rows_.pack_start(*divider, false, false);
    divider->show();
  }
  rows_.pack_start(row, false, false);
  // Rows are shown one by one because the constructor's show_all_children ran before they were
  // added.
  row.show();
}

}  // namespace vantrel
