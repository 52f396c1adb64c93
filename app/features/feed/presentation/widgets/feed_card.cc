#include "app/features/feed/presentation/widgets/feed_card.h"

#include <utility>

#include "app/core/shortcuts/app_shortcuts.h"
#include "app/core/utils/headline_text.h"

namespace vantrel {

namespace {

std::string str(std::string_view view) {
  return std::string(view);
}

}  // namespace

FeedCard::FeedCard(FeedItemPtr item, const AppLocalizations& texts, FeedCardLook look,
                   FeedCardActions actions, bool desktop, bool deferImage)
    : deferImage_(deferImage),
      item_(std::move(item)),
      texts_(&texts),
      look_(look),
      actions_(std::move(actions)),
      digest_("list-add-symbolic", std::string(), {.primary = true, .compact = true}),
      listen_("media-playback-start-symbolic", std::string(), {.compact = true}),
      share_("emblem-shared-symbolic", std::string(), {.compact = true}) {
  column_.get_style_context()->add_class("vt-feed-card");
  set_visible_window(false);
  set_margin_start(desktop ? 12 : 16);
  set_margin_end(desktop ? 12 : 16);
  set_margin_bottom(16);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);

  // Picture with the source label and the HOT badge over it.
  source_.set_halign(Gtk::ALIGN_START);
  source_.set_valign(Gtk::ALIGN_START);
  source_.set_margin_start(12);
  source_.set_margin_top(12);
  hotBadge_.get_style_context()->add_class("vt-hot-badge");
  hotBadge_.set_halign(Gtk::ALIGN_END);
  hotBadge_.set_valign(Gtk::ALIGN_START);
  hotBadge_.set_margin_top(12);
  hotBadge_.set_margin_end(12);
  hotBadge_.set_no_show_all(true);
  pictureLayer_.add_overlay(source_);
  pictureLayer_.add_overlay(hotBadge_);
  column_.pack_start(pictureLayer_, false, false);

  title_.get_style_context()->add_class("vt-card-title");
  title_.set_line_wrap(true);
  title_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  title_.set_lines(2);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_xalign(0.0);
  description_.get_style_context()->add_class("vt-card-description");
  description_.set_line_wrap(true);
  description_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  description_.set_xalign(0.0);
  body_.get_style_context()->add_class("vt-card-body");
  body_.pack_start(title_, false, false);
  body_.pack_start(description_, false, false);
  actionsRow_.set_homogeneous(true);
  actionsRow_.set_margin_top(6);
  actionsRow_.pack_start(digest_, true, true);
  actionsRow_.pack_start(listen_, true, true);
  actionsRow_.pack_start(share_, true, true);
  body_.pack_start(actionsRow_, false, false);
  column_.pack_start(body_, false, false);
  add(column_);

  digest_.signal_clicked().connect([this] {
    if (actions_.digest) actions_.digest(item_);
  });
  listen_.signal_clicked().connect([this] {
    if (actions_.listen) actions_.listen(item_);
  });
  share_.signal_clicked().connect([this] {
    if (actions_.share) actions_.share(item_);
  });
  // A press and release on the card outside its buttons opens the item. The buttons take their
  // presses, so only a press that reached the card itself arms the release.
  signal_button_press_event().connect([this](GdkEventButton* event) {
    pressArmed_ = event->button == 1 && event->type == GDK_BUTTON_PRESS;
    return pressArmed_;
  });
  signal_button_release_event().connect([this](GdkEventButton* event) {
    const bool armed = std::exchange(pressArmed_, false);
    if (event->button != 1 || !armed) return false;
    if (actions_.open) actions_.open(item_);
    return true;
  });
  // From the keyboard: Return or Space on the focused card itself (a focused button takes its
  // own keys first).
  set_can_focus(true);
  signal_key_press_event().connect([this](GdkEventKey* event) {
    if (!has_focus() || !isActivationKey(event->keyval)) return false;
    if (actions_.open) actions_.open(item_);
    return true;
  });

  setImage(item_->imageUrl);
  refresh();
  show_all_children();
  hotBadge_.set_visible(item_->isHot);
}

void FeedCard::setImage(const std::string& url) {
  if (image_ && url == imageUrl_) return;
  if (image_) pictureLayer_.remove();
  imageUrl_ = url;
  image_ = std::make_unique<ArticleImage>(url, ArticleImage::Options{.decodeWidth = kDecodeWidth,
                                                                     .decodeHeight = kDecodeHeight,
                                                                     .radius = 24,
                                                                     .topCornersOnly = true,
                                                                     .fallbackIconSize = 50,
                                                                     .aspect = 9.0 / 16.0,
                                                                     .deferred = deferImage_});
  pictureLayer_.add(*image_);
  image_->show();
}

void FeedCard::update(FeedItemPtr item, const AppLocalizations& texts, FeedCardLook look) {
  const bool same = item == item_ && &texts == texts_ && look == look_;
  if (same) return;
  item_ = std::move(item);
  texts_ = &texts;
  look_ = look;
  setImage(item_->imageUrl);
  refresh();
}

bool FeedCard::on_focus(Gtk::DirectionType direction) {
  const bool forward = direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_DOWN ||
                       direction == Gtk::DIR_RIGHT;
  const bool inButtons = get_focus_child() != nullptr;
  if (forward) {
    // Into the card: the card first, then its buttons in order.
    if (!has_focus() && !inButtons) {
      grab_focus();
      return true;
    }
    return column_.child_focus(direction);
  }
  // Backwards: the buttons from the last, then the card itself.
  if (has_focus()) return false;
  if (column_.child_focus(direction)) return true;
  grab_focus();
  return true;
}

bool FeedCard::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // GTK hands every card of the list the region to redraw, also the cards far outside it (the
  // clip GTK works out for a card spans from its list's top, as the picture's stack keeps its own
  // window). Those cards have nothing to draw there: skipping them keeps a frame's cost to the
  // cards in view. The card's shadow reaches past its box, by less than kShadowReach.
  GdkRectangle area;
  if (!gdk_cairo_get_clip_rectangle(cr->cobj(), &area)) return false;
  const Gdk::Rectangle drawn(-kShadowReach, -kShadowReach, get_allocated_width() + 2 * kShadowReach,
                             get_allocated_height() + 2 * kShadowReach);
  if (!drawn.intersects(Gdk::Rectangle(&area))) return false;
  Gtk::EventBox::on_draw(cr);
  // An event box draws no focus ring of its own.
  if (has_visible_focus()) {
    get_style_context()->render_focus(cr, 0, 0, get_allocated_width(), get_allocated_height());
  }
  return false;
}

void FeedCard::refresh() {
  const auto& t = *texts_;
  const std::string code = str(t.languageCode());
  title_.set_text(formatHeadlineNoWidow(item_->titleFor(code)));
  description_.set_text(formatHeadlineNoWidow(item_->descriptionFor(code)));
  source_.set(item_->isOriginal() ? str(t.feedOriginalSource()) : item_->sourceName,
              item_->displayTimeAgoFor(code));
  hotBadge_.set_text("🔥 " + str(t.feedHot()));
  hotBadge_.set_visible(item_->isHot);
  // The source label stops short of the badge so it never covers it.
  source_.set_margin_end(item_->isHot ? 88 : 16);

  digest_.setIcon(look_.saved ? "object-select-symbolic" : "list-add-symbolic");
  digest_.setLabel(str(look_.saved ? t.feedInDigest() : t.feedAddToDigest()));
  listen_.setIcon(look_.playing ? "media-playback-pause-symbolic"
                                : "media-playback-start-symbolic");
  listen_.setLabel(str(look_.playing ? t.feedPlaying() : t.feedListen()));
  share_.setLabel(str(t.feedShare()));

  auto style = column_.get_style_context();
  style->remove_class("vt-selected");
  style->remove_class("vt-hot");
  if (look_.selected) {
    style->add_class("vt-selected");
  } else if (item_->isHot) {
    style->add_class("vt-hot");
  }
}

}  // namespace vantrel
