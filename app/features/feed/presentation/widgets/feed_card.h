#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/common_widgets/article_image.h"
#include "app/core/common_widgets/column_text.h"
#include "app/core/common_widgets/glass.h"
#include "app/data/models/feed_item.h"
#include "app/features/feed/presentation/widgets/source_chip.h"
#include "app/l10n/app_localizations.h"

namespace vantrel {

// What a card shows besides its item; the page works these out from the controllers' states.
struct FeedCardLook {
  bool saved = false;     // the item is in the digest
  bool playing = false;   // its narration is playing now
  bool selected = false;  // it is the article open in the reader column
  bool operator==(const FeedCardLook&) const = default;
};

struct FeedCardActions {
  std::function<void(const FeedItemPtr&)> digest;
  std::function<void(const FeedItemPtr&)> listen;
  std::function<void(const FeedItemPtr&)> share;
  std::function<void(const FeedItemPtr&)> open;
};

// One feed item: picture with its source label (and HOT badge), title, summary and the Digest,
// Listen and Share actions. Updated in place; the list keeps one card per item id.
class FeedCard : public Gtk::EventBox {
 public:
  static constexpr int kDecodeWidth = 720;
  static constexpr int kDecodeHeight = 405;
  // How far past its box a card draws (the stylesheet's card shadows reach about 35 px).
  static constexpr int kShadowReach = 64;

  FeedCard(FeedItemPtr item, const AppLocalizations& texts, FeedCardLook look,
           FeedCardActions actions, bool desktop = true, bool deferImage = false);

  // Shows another version of the item (same id), other texts or another look.
  void update(FeedItemPtr item, const AppLocalizations& texts, FeedCardLook look);

  const FeedItemPtr& item() const { return item_; }
  // Starts loading the picture (the list calls it when the card comes into view).
  void loadImage() { image_->load(); }
  ArticleImage::Phase imagePhase() const { return image_->phase(); }
  const FeedCardLook& look() const { return look_; }

  // For tests and accessibility.
  std::string titleText() const { return title_.get_text(); }
  std::string descriptionText() const { return description_.get_text(); }
  std::string sourceText() const { return source_.source(); }
  bool hotBadgeShown() const { return hotBadge_.get_visible(); }
  int sourceRightMargin() const { return source_.get_margin_end(); }
  GlassActionButton& digestButton() { return digest_; }
  GlassActionButton& listenButton() { return listen_; }
  GlassActionButton& shareButton() { return share_; }

 protected:
  // The card takes the keyboard focus itself (Return or Space opens the item), then passes it on
  // to its buttons; GTK's own rule for a focusable container would keep the buttons out of reach.
  bool on_focus(Gtk::DirectionType direction) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void refresh();
  void setImage(const std::string& url);

  bool deferImage_;
  bool pressArmed_ = false;
  FeedItemPtr item_;
  const AppLocalizations* texts_;
  FeedCardLook look_;
  FeedCardActions actions_;
  std::string imageUrl_;

  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Overlay pictureLayer_;
  std::unique_ptr<ArticleImage> image_;
  SourceChip source_;
  Gtk::Label hotBadge_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 8};
  ColumnText title_;
  ColumnText description_;
  Gtk::Box actionsRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  GlassActionButton digest_;
  GlassActionButton listen_;
  GlassActionButton share_;
};

}  // namespace vantrel
