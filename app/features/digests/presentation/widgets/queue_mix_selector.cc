/*
 * Builds the mix-mode row. MixChip is a flat button that paints its own rounded highlight behind
 * its label and animates that highlight on the frame ticker when its selected flag changes.
 * QueueMixSelector owns three chips, keeps the one matching mode_ selected through setMode, and
 * reports taps through onSelect. followingQueueMixSelector connects a selector to a controller
 * through ports: it resyncs the mode and the labels on notifications and stores the subscriptions
 * in the selector for its lifetime.
 */
#include "app/features/digests/presentation/widgets/queue_mix_selector.h"

#include <algorithm>
#include <cmath>

#include "app/core/common_widgets/cairo_shapes.h"

namespace vantrel {

MixChip::MixChip(const std::string& iconName, const std::string& label, bool selected,
                 std::function<void()> onTap)
    : selected_(selected), highlight_(selected ? 1.0 : 0.0), target_(highlight_) {
  get_style_context()->add_class("vt-mix-chip");
  set_relief(Gtk::RELIEF_NONE);
  icon_.set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  icon_.set_pixel_size(16);
  label_.set_text(label);
  row_.pack_start(icon_, false, false);
  row_.pack_start(label_, false, false);
  add(row_);
  if (selected_) get_style_context()->add_class("vt-selected");
  // onTap is moved into the handler, and an empty function makes the tap a no-op.
  signal_clicked().connect([onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  show_all_children();
}

MixChip::~MixChip() = default;

void MixChip::setLabel(const std::string& label) {
  label_.set_text(label);
}

void MixChip::setSelected(bool selected) {
  // A repeated call with the same value neither touches the style class nor restarts the
  // animation.
  if (selected == selected_) return;
  selected_ = selected;
  if (selected_) {
    get_style_context()->add_class("vt-selected");
  } else {
    get_style_context()->remove_class("vt-selected");
  }
  animateTo(selected_ ? 1.0 : 0.0);
}

void MixChip::animateTo(double target) {
  target_ = target;
  // Starting from the highlight as currently drawn, not from 0 or 1, lets a reversal mid-animation
  // continue from where it is.
  from_ = highlight_;
  startUs_ = ticker_.now();
  const bool started = ticker_.start([this](gint64 nowUs) {
    const double t =
        std::clamp(static_cast<double>(nowUs - startUs_) / (kHighlightMs * 1000.0), 0.0, 1.0);
    // Cubic ease-out: t 0.5 gives 1 - 0.125, so 0.875 of the way.
    const double eased = 1 - std::pow(1 - t, 3);
    highlight_ = from_ + (target_ - from_) * eased;
    queue_draw();
    return t < 1.0;
  });
  // When the ticker does not start, the highlight jumps straight to its end value.
  if (!started) {
    highlight_ = target_;
    queue_draw();
  }
}

void MixChip::on_unmap() {
  // Nothing animates off screen: the highlight settles where it was heading.
  ticker_.stop();
  highlight_ = target_;
  Gtk::Button::on_unmap();
}

bool MixChip::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  // Below 0.001 the fill is skipped, so an unselected chip draws only the default button.
  if (highlight_ > 0.001) {
    roundedRectPath(cr, 0, 0, w, h, 16);
    // The accent #6322E0, faded in with the highlight.
    cr->set_source_rgba(0x63 / 255.0, 0x22 / 255.0, 0xE0 / 255.0, highlight_);
    cr->fill();
  }
  // The button's own drawing runs after the fill, so the icon and label sit on top of the
  // highlight.
  return Gtk::Button::on_draw(cr);
}

QueueMixSelector::QueueMixSelector(QueueMixMode mode, const AppLocalizations& texts,
                                   std::function<void(QueueMixMode)> onSelect)
    : mode_(mode), onSelect_(std::move(onSelect)) {
  get_style_context()->add_class("vt-mix-selector");
  // Only horizontal scrolling is allowed, and the window takes the row's natural height.
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  set_propagate_natural_height(true);
  auto make = [this](QueueMixMode m, const char* icon) {
    // Chips start with an empty label, which setTexts fills below. Each chip's callback captures
    // this; the selector owns the chips.
    return std::make_unique<MixChip>(icon, "", m == mode_, [this, m] {
      // Also the chip already selected: the digest re-mixes on every tap.
      setMode(m);
      if (onSelect_) onSelect_(m);
    });
  };
  recommended_ = make(QueueMixMode::recommended, "starred-symbolic");
  random_ = make(QueueMixMode::random, "media-playlist-shuffle-symbolic");
  asAdded_ = make(QueueMixMode::asAdded, "preferences-system-time-symbolic");
  // The packing order is the on-screen order: recommended, random, as added.
  for (auto* chip : {recommended_.get(), random_.get(), asAdded_.get()}) {
    row_.pack_start(*chip, false, false);
  }
  row_.set_margin_start(4);
  row_.set_margin_end(4);
  add(row_);
  setTexts(texts);
  show_all_children();
}

QueueMixSelector::~QueueMixSelector() = default;

MixChip& QueueMixSelector::chip(QueueMixMode mode) {
  switch (mode) {
    case QueueMixMode::random:
      return *random_;
    case QueueMixMode::asAdded:
      return *asAdded_;
    case QueueMixMode::recommended:
      break;
  }
  // recommended, and any value the switch does not list, both fall through to the recommended
  // chip, so chip always returns a reference.
  return *recommended_;
}

void QueueMixSelector::setMode(QueueMixMode mode) {
  mode_ = mode;
  for (auto m : {QueueMixMode::recommended, QueueMixMode::random, QueueMixMode::asAdded}) {
    // Every chip is visited, but setSelected ignores unchanged ones, so only the old and the new
    // chip animate.
    chip(m).setSelected(m == mode_);
  }
}

void QueueMixSelector::setTexts(const AppLocalizations& texts) {
  recommended_->setLabel(std::string(texts.mixSmart()));
  random_->setLabel(std::string(texts.mixRandom()));
  asAdded_->setLabel(std::string(texts.mixAsAdded()));
}

std::unique_ptr<QueueMixSelector> followingQueueMixSelector(QueueMixSelectorPorts ports) {
  // The mode and texts ports are called at once, so both must be set; select may be empty.
  auto selector = std::make_unique<QueueMixSelector>(ports.mode(), ports.texts(), ports.select);
  // The callbacks capture the raw pointer because the unique_ptr itself goes to the caller.
  auto* raw = selector.get();
  if (ports.listenMode) {
    selector->keep(ports.listenMode([raw, mode = ports.mode] {
      // setMode runs only when the reported mode differs from the shown one.
      if (raw->mode() != mode()) raw->setMode(mode());
    }));
  }
  if (ports.listenLanguage) {
    selector->keep(ports.listenLanguage([raw, texts = ports.texts] { raw->setTexts(texts()); }));
  }
  return selector;
}

}  // namespace vantrel
