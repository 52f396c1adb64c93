/*
 * Implements the shared pieces of the account screens: a cover picture under a dark gradient, a
 * backdrop overlay that puts page content above it, a centred scrolling column, a main button that
 * swaps its label for a spinner, a text field with an optional password eye, link buttons, choice
 * chips, language rows, a back arrow and a label factory. The stateful widgets store a flag and
 * rebuild their style classes, visible child, opacity or accessible names from it on each setter
 * call. That way setters can be called repeatedly and in any order.
 */
#include "app/features/auth/presentation/widgets/account_widgets.h"

#include <gdkmm/general.h>

#include <algorithm>
#include <cmath>

#include "engine/assets.h"

namespace vantrel::account {

CoverPicture::CoverPicture(const std::string& assetKey, PictureAnchor anchor) : anchor_(anchor) {
  // If loading fails, picture_ stays empty, and both visibleSource and on_draw check for that.
  try {
    picture_ = Gdk::Pixbuf::create_from_file(engine::assetPath(assetKey).string());
  } catch (const Glib::Error&) {
    // Without the picture the gradient alone darkens a plain page; the screen still works.
  }
}

// Cover scaling: the larger of the two ratios fills the widget and the excess is cropped. For
// example, a 1000x500 picture in a 400x400 widget gives scale = max(0.4, 0.8) = 0.8 and a 500x500
// source area. sx = (1000-500)/2 = 250 and sy = 0, so the result is (250, 0, 500, 500). topCentre
// always crops from the top edge.
Gdk::Rectangle CoverPicture::visibleSource(int width, int height) const {
  // No picture or an empty size yields an empty rectangle, before any division by the size.
  if (!picture_ || width <= 0 || height <= 0) return Gdk::Rectangle(0, 0, 0, 0);
  const double pw = picture_->get_width(), ph = picture_->get_height();
  const double scale = std::max(width / pw, height / ph);
  const double sw = width / scale, sh = height / scale;
  const double sx = (pw - sw) / 2.0;
  const double sy = anchor_ == PictureAnchor::topCentre ? 0.0 : (ph - sh) / 2.0;
  return Gdk::Rectangle(static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy)),
                        static_cast<int>(std::lround(sw)), static_cast<int>(std::lround(sh)));
}

bool CoverPicture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width(), height = get_allocated_height();
  // This base fill is all that shows behind the gradient when there is no picture.
  cr->set_source_rgb(0.04, 0.03, 0.09);
  cr->paint();
  if (picture_ && width > 0 && height > 0) {
    const double pw = picture_->get_width(), ph = picture_->get_height();
    const double scale = std::max(width / pw, height / ph);
    // The same crop as visibleSource, in widget pixels: for the example above, (800-400)/2 = 200,
    // which is 250 times the 0.8 scale.
    const double sx = (pw * scale - width) / 2.0;
    const double sy = anchor_ == PictureAnchor::topCentre ? 0.0 : (ph * scale - height) / 2.0;
    // save and restore keep the translate and scale from reaching the gradient, which must span
    // the widget's own height.
    cr->save();
    cr->translate(-sx, -sy);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, picture_, 0, 0);
    // The best filter keeps the picture's thin lines clean when a large window enlarges it.
    auto pattern = Cairo::RefPtr<Cairo::SurfacePattern>::cast_dynamic(cr->get_source());
    if (pattern) pattern->set_filter(Cairo::FILTER_BEST);
    cr->paint();
    cr->restore();
  }
  // The dark vertical gradient that keeps white text readable over any part of the picture.
  auto shade = Cairo::LinearGradient::create(0, 0, 0, height);
  // Alpha rises from 0.30 at the top through 0.55 at mid-height to 0.88 at the bottom.
  shade->add_color_stop_rgba(0.0, 0, 0, 0, 0.30);
  shade->add_color_stop_rgba(0.5, 0, 0, 0, 0.55);
  shade->add_color_stop_rgba(1.0, 0, 0, 0, 0.88);
  cr->set_source(shade);
  cr->paint();
  // Returning true stops any further drawing handlers after this one.
  return true;
}

AccountBackdrop::AccountBackdrop()
    : picture_("assets/welcomebackgorund.png", PictureAnchor::centre) {
  get_style_context()->add_class("vt-account");
  // The picture is the overlay's main child, so it fills and sizes the backdrop; the content goes
  // on top.
  add(picture_);
  picture_.show();
}

void AccountBackdrop::setContent(Gtk::Widget& content) {
  // Shows the content itself, so callers need not show it.
  add_overlay(content);
  content.show();
}

AccountColumn::AccountColumn(int width) {
  // No horizontal scrolling, so the column's fixed width holds; the column scrolls only vertically
  // when needed.
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  get_style_context()->add_class("vt-account-scroll");
  box_.set_size_request(width, -1);
  box_.set_hexpand(false);
  // Vertical centring places short content in the middle of the viewport; the box is the centre
  // widget of outer_, so it also sits in the middle across.
  box_.set_valign(Gtk::ALIGN_CENTER);
  box_.set_margin_top(32);
  box_.set_margin_bottom(32);
  box_.set_margin_start(24);
  box_.set_margin_end(24);
  box_.get_style_context()->add_class("vt-account-column");
  outer_.set_center_widget(box_);
  add(outer_);
  show_all_children();
}

MainButton::MainButton(int height) {
  get_style_context()->add_class("vt-accent-button");
  get_style_context()->add_class("vt-account-main");
  set_size_request(-1, height);
  set_hexpand(true);
  label_.set_ellipsize(Pango::ELLIPSIZE_END);
  spinner_.set_size_request(22, 22);
  stack_.add(label_, "label");
  stack_.add(spinner_, "busy");
  add(stack_);
  show_all_children();
  // The label is the visible child at the start; only refresh switches to the spinner.
  stack_.set_visible_child(label_);
}

void MainButton::setText(const std::string& text) {
  label_.set_text(text);
  // The accessible name follows the text, so the button still has a name while the spinner
  // replaces the label.
  if (auto a = get_accessible()) a->set_name(text);
}

void MainButton::setBusy(bool busy) {
  busy_ = busy;
  refresh();
}

void MainButton::setEnabled(bool enabled, double disabledOpacity) {
  enabled_ = enabled;
  // The fade is given on each call, so each page chooses its own: WelcomePage uses 1.0 and
  // SetupRequiredPage 0.4.
  disabledOpacity_ = disabledOpacity;
  refresh();
}

void MainButton::refresh() {
  // Busy and disabled both make the button insensitive. For example, enabled and busy gives
  // opacity 1 with the spinner; disabled gives disabledOpacity_ and the off class.
  const bool usable = enabled_ && !busy_;
  set_sensitive(usable);
  if (busy_) {
    spinner_.start();
    stack_.set_visible_child(spinner_);
  } else {
    spinner_.stop();
    stack_.set_visible_child(label_);
  }
  // A button that waits for the listener's choices is drawn faint; one that waits for the
  // backend keeps its colour and shows the ring.
  set_opacity(enabled_ ? 1.0 : disabledOpacity_);
  auto style = get_style_context();
  if (enabled_) {
    style->remove_class("vt-account-main-off");
  } else {
    style->add_class("vt-account-main-off");
  }
}

AccountField::AccountField(const std::string& iconName, bool password)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10), password_(password) {
  get_style_context()->add_class("vt-account-field");
  icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  icon_.get_style_context()->add_class("vt-account-field-icon");
  pack_start(icon_, false, false);
  entry_.set_has_frame(false);
  entry_.set_hexpand(true);
  // Pressing Enter in the field does not fire the window's default widget.
  entry_.set_activates_default(false);
  pack_start(entry_, true, true);
  if (password_) {
    entry_.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
    entry_.set_invisible_char(U'•');
    entry_.set_visibility(false);
    eye_.set_relief(Gtk::RELIEF_NONE);
    eye_.get_style_context()->add_class("vt-account-eye");
    eye_.add(eyeIcon_);
    eye_.signal_clicked().connect([this] { togglePasswordShown(); });
    pack_start(eye_, false, false);
    refreshEye();
  } else {
    entry_.set_input_purpose(Gtk::INPUT_PURPOSE_EMAIL);
  }
  // The field as a whole shows the focus of its entry.
  entry_.signal_focus_in_event().connect([this](GdkEventFocus*) {
    get_style_context()->add_class("vt-focused");
    // Returning false lets the entry's own focus handling run as well.
    return false;
  });
  entry_.signal_focus_out_event().connect([this](GdkEventFocus*) {
    get_style_context()->remove_class("vt-focused");
    return false;
  });
  show_all_children();
}

void AccountField::setHint(const std::string& hint) {
  entry_.set_placeholder_text(hint);
  // The hint doubles as the entry's accessible name.
  if (auto a = entry_.get_accessible()) a->set_name(hint);
}

void AccountField::setEyeTexts(const std::string& show, const std::string& hide) {
  showText_ = show;
  hideText_ = hide;
  // The texts are only stored here; refreshEye puts the matching one on the button.
  refreshEye();
}

void AccountField::togglePasswordShown() {
  // Fields built without the password flag have no eye, so both eye methods do nothing for them.
  if (!password_) return;
  shown_ = !shown_;
  entry_.set_visibility(shown_);
  refreshEye();
}

void AccountField::refreshEye() {
  if (!password_) return;
  eyeIcon_.set_from_icon_name(shown_ ? "view-conceal-symbolic" : "view-reveal-symbolic",
                              Gtk::ICON_SIZE_BUTTON);
  // The tooltip names what a click will do: the hide text while the password is shown, and the
  // show text while it is hidden.
  const std::string& name = shown_ ? hideText_ : showText_;
  eye_.set_tooltip_text(name);
  if (auto a = eye_.get_accessible()) a->set_name(name);
}

LinkButton::LinkButton() {
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("vt-account-link");
  add(label_);
  label_.show();
}

ChoiceChip::ChoiceChip(std::string key) : key_(std::move(key)) {
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("vt-choice-chip");
  add(label_);
  label_.show();
}

// The style class and the accessible description both follow the one flag.
void ChoiceChip::setSelected(bool selected) {
  selected_ = selected;
  auto style = get_style_context();
  if (selected) {
    style->add_class("vt-selected");
  } else {
    style->remove_class("vt-selected");
  }
  // Screen readers hear the choice as a pressed toggle.
  if (auto a = get_accessible()) {
    a->set_description(selected ? "selected" : "");
  }
}

LanguageRow::LanguageRow(std::string code) : code_(std::move(code)) {
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("vt-language-row");
  check_.set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
  check_.set_size_request(20, -1);
  label_.set_xalign(0.0);
  row_.pack_start(check_, false, false);
  row_.pack_start(label_, true, true);
  add(row_);
  show_all_children();
  // Rows start unselected, so no row shows a check until setSelected says otherwise.
  setSelected(false);
}

void LanguageRow::setSelected(bool selected) {
  selected_ = selected;
  // The check is only made transparent, not hidden, so it keeps its 20-pixel slot and every row's
  // label starts at the same x.
  check_.set_opacity(selected ? 1.0 : 0.0);
  auto style = get_style_context();
  if (selected) {
    style->add_class("vt-selected");
  } else {
    style->remove_class("vt-selected");
  }
}

BackArrow::BackArrow() {
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("vt-account-back");
  // The managed image is owned by the button once added, so no delete is needed.
  auto* icon = Gtk::manage(new Gtk::Image());
  icon->set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  add(*icon);
  icon->show();
  set_halign(Gtk::ALIGN_START);
}

void BackArrow::setName(const std::string& name) {
  // The tooltip and the accessible name carry the same text, since the button shows only an icon.
  set_tooltip_text(name);
  if (auto a = get_accessible()) a->set_name(name);
}

Gtk::Label* makeLabel(const std::string& cssClass, bool wrap) {
  // The label is managed, so the container the caller adds it to owns it. If it is never added,
  // nothing frees it.
  auto* label = Gtk::manage(new Gtk::Label());
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0.0);
  if (wrap) {
    label->set_line_wrap(true);
    // WRAP_WORD_CHAR breaks inside a word that is too long for one line, instead of letting it
    // overflow.
    label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  }
  return label;
}

}  // namespace vantrel::account
