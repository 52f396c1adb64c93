/*
 * Builds a vertical list of tappable rows. Each Row sits behind a unique_ptr in rows_, so its
 * widgets keep their addresses as the vector grows. addChoice appends rows, and update later
 * refreshes every label and mark by key.
 */
#include "app/features/profile/presentation/widgets/choice_list.h"

namespace vantrel {

ChoiceList::ChoiceList() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("vt-settings-list");
}

ChoiceList::Row& ChoiceList::addChoice(const std::string& key,
                                       std::function<void(const std::string&)> onTap) {
  auto row = std::make_unique<Row>();
  row->key = key;
  row->label.set_xalign(0.0);
  row->label.set_ellipsize(Pango::ELLIPSIZE_END);
  row->box.pack_start(row->label, true, true);
  row->box.pack_start(row->mark, false, false);
  row->button.add(row->box);
  row->button.set_relief(Gtk::RELIEF_NONE);
  row->button.get_style_context()->add_class("vt-settings-row");
  // The key is captured by value, so each button reports its own row's key to onTap.
  row->button.signal_clicked().connect([onTap = std::move(onTap), key] { onTap(key); });
  // A divider goes in before every row except the first, so dividers only ever sit between rows.
  if (!rows_.empty()) {
    auto* divider = Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL));
    divider->get_style_context()->add_class("vt-settings-divider");
    pack_start(*divider, false, false);
  }
  pack_start(row->button, false, false);
  // The new row is shown here, since it may be added after the list itself was shown.
  row->button.show_all();
  rows_.push_back(std::move(row));
  // The reference stays valid after later additions, because the Row lives on the heap.
  return *rows_.back();
}

void ChoiceList::update(const std::function<std::string(const std::string&)>& label,
                        const std::function<bool(const std::string&)>& checked) {
  for (auto& row : rows_) {
    const std::string text = label(row->key);
    row->label.set_text(text);
    row->mark.setChecked(checked(row->key));
    // The accessible name follows the visible label, and is skipped when the button has no
    // accessible object.
    if (auto a = row->button.get_accessible()) a->set_name(text);
  }
}

}  // namespace vantrel
