/*
 * Shows the listener's profile card: a drawn round avatar, the name over the e-mail on a flat
 * button, and a pencil button, all on a glass card. Both buttons call onEdit_ only when it is set.
 * setProfile fills the labels, hides an empty e-mail and sets the accessible name. drawAvatar
 * paints the logo or an accent fill inside a circle and then strokes an accent ring.
 */
#include "app/features/profile/presentation/widgets/profile_info_card.h"

#include <cmath>

#include "app/core/theme/app_theme.h"
#include "engine/assets.h"

namespace vantrel {

ProfileInfoCard::ProfileInfoCard(std::function<void()> onEdit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), onEdit_(std::move(onEdit)) {
  try {
    // The logo is decoded into a box of twice kAvatarSize (120 px), keeping its aspect ratio.
    logo_ = Gdk::Pixbuf::create_from_file(engine::assetPath("assets/VTL2.png").string(),
                                          kAvatarSize * 2, kAvatarSize * 2, true);
  } catch (const Glib::Error&) {
    // Without the picture the ring is drawn around an accent fill.
  }
  avatar_.set_size_request(kAvatarSize, kAvatarSize);
  avatar_.set_valign(Gtk::ALIGN_CENTER);
  avatar_.signal_draw().connect(sigc::mem_fun(*this, &ProfileInfoCard::drawAvatar));

  name_.set_xalign(0.0);
  name_.set_ellipsize(Pango::ELLIPSIZE_END);
  name_.get_style_context()->add_class("vt-profile-name");
  email_.set_xalign(0.0);
  email_.set_ellipsize(Pango::ELLIPSIZE_END);
  email_.get_style_context()->add_class("vt-profile-email");
  texts_.pack_start(name_, false, false);
  texts_.pack_start(email_, false, false);
  texts_.set_valign(Gtk::ALIGN_CENTER);
  textButton_.set_relief(Gtk::RELIEF_NONE);
  textButton_.get_style_context()->add_class("vt-flat-text");
  textButton_.add(texts_);
  textButton_.signal_clicked().connect([this] {
    if (onEdit_) onEdit_();
  });

  pencilIcon_.set_from_icon_name("document-edit-symbolic", Gtk::ICON_SIZE_BUTTON);
  pencil_.add(pencilIcon_);
  pencil_.set_relief(Gtk::RELIEF_NONE);
  pencil_.set_valign(Gtk::ALIGN_CENTER);
  pencil_.get_style_context()->add_class("vt-icon-round");
  pencil_.signal_clicked().connect([this] {
    if (onEdit_) onEdit_();
  });

  row_.pack_start(avatar_, false, false);
  row_.pack_start(textButton_, true, true);
  row_.pack_start(pencil_, false, false);
  pack_start(card_, false, false);
  show_all_children();
  // This runs after show_all_children, so the e-mail is visible now, but a later show_all cannot
  // reveal it once setProfile has hidden it.
  email_.set_no_show_all(true);
}

void ProfileInfoCard::setProfile(const std::string& name, const std::string& email) {
  name_.set_text(name);
  email_.set_text(email);
  email_.set_visible(!email.empty());
  // With an e-mail the button is announced as "name, e-mail"; without one, as the name alone.
  if (auto a = textButton_.get_accessible())
    a->set_name(email.empty() ? name : name + ", " + email);
}

void ProfileInfoCard::setEditLabel(const std::string& label) {
  pencil_.set_tooltip_text(label);
  if (auto a = pencil_.get_accessible()) a->set_name(label);
}

bool ProfileInfoCard::drawAvatar(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Using the smaller side keeps the circle inside a non-square allocation; r is its radius.
  const double size = std::min(avatar_.get_allocated_width(), avatar_.get_allocated_height());
  const double r = size / 2.0;
  const auto accent = AppTheme::kAccent;
  cr->save();
  // A radius of r - 1 with a 2 px line puts the ring's outer edge exactly at r.
  cr->arc(r, r, r - 1.0, 0, 2 * M_PI);
  cr->clip();
  if (logo_) {
    // Scaling by the larger side fits the whole logo. A 120x80 logo in a 60 px area gives a scale
    // of 0.5 and size/scale = 120, so the offsets are 0 and 20 logo pixels, which is 10 px down on
    // screen.
    const double scale = size / std::max(logo_->get_width(), logo_->get_height());
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, logo_, (size / scale - logo_->get_width()) / 2.0,
                                  (size / scale - logo_->get_height()) / 2.0);
    cr->paint();
  } else {
    cr->set_source_rgb(accent.r / 255.0, accent.g / 255.0, accent.b / 255.0);
    cr->paint();
  }
  // restore drops the clip and the scale so the ring is stroked at screen size around the whole
  // circle.
  cr->restore();
  cr->set_line_width(2.0);
  cr->set_source_rgb(accent.r / 255.0, accent.g / 255.0, accent.b / 255.0);
  cr->arc(r, r, r - 1.0, 0, 2 * M_PI);
  cr->stroke();
  // Returning true stops other draw handlers from painting over the avatar.
  return true;
}

}  // namespace vantrel
