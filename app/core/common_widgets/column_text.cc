/*
 * Answers GTK's width questions with a fixed 120 px and its width-less height question with one
 * line's height. Height for a given width is left to Gtk::Label, so text is laid out only at the
 * width given.
 */
#include "app/core/common_widgets/column_text.h"

#include <cmath>

namespace vantrel {

void ColumnText::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = kMinimumWidth;
}

void ColumnText::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  minimum = natural = kMinimumWidth;
}

void ColumnText::get_preferred_height_vfunc(int& minimum, int& natural) const {
  // One line of the label's font, with the line height its attributes ask for.
  auto context = const_cast<ColumnText*>(this)->get_pango_context();
  const auto metrics = context->get_metrics(context->get_font_description());
  // Ascent plus descent, in Pango units, is divided by PANGO_SCALE to get pixels.
  double line = static_cast<double>(metrics.get_ascent() + metrics.get_descent()) / PANGO_SCALE;
  if (PangoAttrList* attrs = gtk_label_get_attributes(const_cast<GtkLabel*>(gobj()))) {
    PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
    // Only the first attribute run is read. A factor of 1.5 on a 20 px line makes 30 px.
    if (PangoAttribute* height = pango_attr_iterator_get(it, PANGO_ATTR_LINE_HEIGHT)) {
      line *= reinterpret_cast<PangoAttrFloat*>(height)->value;
    }
    pango_attr_iterator_destroy(it);
  }
  auto style = get_style_context();
  const auto padding = style->get_padding(style->get_state());
  // Rounded up so the line is never clipped, plus the style's top and bottom padding.
  minimum = natural = static_cast<int>(std::ceil(line)) + padding.get_top() + padding.get_bottom();
}

}  // namespace vantrel
