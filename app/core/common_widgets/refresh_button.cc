/*
 * Wraps a refresh icon and a spinner in a stack inside a flat button. A click only calls
 * onRefresh_. spin() shows the spinner, and a loop timer swaps the icon back after spinTime_, so
 * the owner calls spin() whenever a refresh begins.
 */
#include "app/core/common_widgets/refresh_button.h"

namespace vantrel {

RefreshButton::RefreshButton(engine::Millis spin, std::function<void()> onRefresh)
    : spinTime_(spin), onRefresh_(std::move(onRefresh)) {
  icon_.set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  face_.add(icon_, "icon");
  face_.add(spinner_, "spinner");
  add(face_);
  set_relief(Gtk::RELIEF_NONE);
  set_valign(Gtk::ALIGN_CENTER);
  get_style_context()->add_class("vt-dock-button");
  signal_clicked().connect([this] {
    if (onRefresh_) onRefresh_();
  });
  show_all_children();
}

void RefreshButton::spin() {
  spinning_ = true;
  face_.set_visible_child(spinner_);
  spinner_.start();
  timer_ = engine::Loop::current().schedule(spinTime_, [this] {
    spinning_ = false;
    spinner_.stop();
    face_.set_visible_child(icon_);
  });
}

void RefreshButton::setName(const std::string& name) {
  set_tooltip_text(name);
  if (auto a = get_accessible()) a->set_name(name);
}

}  // namespace vantrel
