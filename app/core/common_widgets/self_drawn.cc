/*
 * Helpers that let self-drawing widgets skip work between paints. takeFontChange compares the font
 * string for the widget's current state. fontWidths measures each font key once into a
 * process-wide map. symbolicIconSurface loads a tinted themed icon as a cairo surface, and
 * SymbolicIconCache keeps the last one per widget, keyed on what changes its pixels.
 */
#include "app/core/common_widgets/self_drawn.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <map>
#include <utility>

namespace vantrel {

bool takeFontChange(Gtk::Widget& widget, std::string& lastFont) {
  auto style = widget.get_style_context();
  std::string font = style->get_font(style->get_state()).to_string();
  if (font == lastFont) return false;
  lastFont = std::move(font);
  return true;
}

const FontWidths& fontWidths(Gtk::Widget& widget) {
  // Entries are never erased, and std::map keeps references stable across inserts, which is why
  // the returned references stay valid.
  static std::map<std::string, FontWidths> measured;
  auto context = widget.get_pango_context();
  const Pango::FontDescription font = context->get_font_description();
  const Pango::Language language = context->get_language();
  const cairo_font_options_t* options = pango_cairo_context_get_font_options(context->gobj());
  // The key joins font, language, resolution and a hash of the cairo font options, separated by
  // '|'; a context with no options hashes as 0.
  std::string key = font.to_string() + '|' + language.get_string() + '|' +
                    std::to_string(pango_cairo_context_get_resolution(context->gobj())) + '|' +
                    std::to_string(options ? cairo_font_options_hash(options) : 0);
  auto found = measured.find(key);
  if (found != measured.end()) return found->second;
  FontWidths widths;
  widths.averageChar = context->get_metrics(font, language).get_approximate_char_width();
  auto dots = Pango::Layout::create(context);
  dots->set_text("…");
  int height = 0;
  dots->get_pixel_size(widths.ellipsis, height);
  return measured.emplace(std::move(key), widths).first->second;
}

Cairo::RefPtr<Cairo::Surface> symbolicIconSurface(Gtk::Widget& widget, const std::string& name,
                                                  int size) {
  if (name.empty() || size <= 0) return {};
  const int scale = std::max(1, widget.get_scale_factor());
  GtkIconInfo* info = gtk_icon_theme_lookup_icon_for_scale(
      gtk_icon_theme_get_default(), name.c_str(), size, scale, GTK_ICON_LOOKUP_FORCE_SIZE);
  if (!info) return {};
  GdkPixbuf* pixbuf = gtk_icon_info_load_symbolic_for_context(
      info, widget.get_style_context()->gobj(), nullptr, nullptr);
  g_object_unref(info);
  if (!pixbuf) return {};
  // An unrealized widget has no window, so none is passed.
  GdkWindow* window = widget.get_realized() ? widget.get_window()->gobj() : nullptr;
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, scale, window);
  g_object_unref(pixbuf);
  // has_reference true hands the reference from the create call over to the RefPtr, so no extra
  // unref is needed.
  return Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(surface, /*has_reference=*/true));
}

Cairo::RefPtr<Cairo::Surface> SymbolicIconCache::get(Gtk::Widget& widget, const std::string& name,
                                                     int size) {
  auto style = widget.get_style_context();
  std::string key = name + '/' + std::to_string(size) + '/' +
                    std::to_string(widget.get_scale_factor()) + '/' +
                    style->get_color(style->get_state()).to_string();
  // There is only one slot: a widget that draws two icons by turns remakes the surface at every
  // paint.
  if (key != key_) {
    key_ = std::move(key);
    surface_ = symbolicIconSurface(widget, name, size);
  }
  return surface_;
}

}  // namespace vantrel
