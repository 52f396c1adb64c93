#pragma once
#include <gtkmm.h>

namespace vantrel {

// The round mark of a choice list: a filled accent circle with a tick when checked, an empty ring
// otherwise.
class CheckMark : public Gtk::DrawingArea {
 public:
  static constexpr int kSize = 22;
  CheckMark();
  void setChecked(bool checked);
  bool checked() const { return checked_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  bool checked_ = false;
};

}  // namespace vantrel
