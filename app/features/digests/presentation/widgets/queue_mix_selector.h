#pragma once
// The saved digest's choice of queue order: a horizontally scrollable row of three chips (Smart
// Mix, Random, As Added). The chip of the current mode is highlighted; a tap on any chip, the
// current one included, reports its mode.

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/utils/queue_mix_mode.h"
#include "app/features/digests/presentation/widgets/frame_ticker.h"
#include "app/l10n/app_localizations.h"
#include "engine/stream.h"

namespace vantrel {

// One chip: icon, label, selected flag and tap action. The highlight eases in and out over 180 ms
// on the frame clock; unmapped, it jumps to its end.
class MixChip : public Gtk::Button {
 public:
  static constexpr int kHighlightMs = 180;

  MixChip(const std::string& iconName, const std::string& label, bool selected,
          std::function<void()> onTap);
  ~MixChip() override;

  void setSelected(bool selected);
  void setLabel(const std::string& label);
  bool selected() const { return selected_; }
  std::string labelText() const { return label_.get_text(); }
  // 0 (plain) .. 1 (fully highlighted), as drawn now.
  double highlight() const { return highlight_; }
  bool animating() const { return ticker_.running(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_unmap() override;

 private:
  void animateTo(double target);

  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Image icon_;
  Gtk::Label label_;
  bool selected_;
  double highlight_;
  double from_ = 0, target_ = 0;
  gint64 startUs_ = 0;
  FrameTicker ticker_{*this};
};

class QueueMixSelector : public Gtk::ScrolledWindow {
 public:
  QueueMixSelector(QueueMixMode mode, const AppLocalizations& texts,
                   std::function<void(QueueMixMode)> onSelect);
  ~QueueMixSelector() override;

  void setMode(QueueMixMode mode);
  void setTexts(const AppLocalizations& texts);
  QueueMixMode mode() const { return mode_; }
  MixChip& chip(QueueMixMode mode);
  // Keeps a subscription for as long as the selector lives.
  void keep(engine::Subscription subscription) {
    subscriptions_.push_back(std::move(subscription));
  }

 private:
  QueueMixMode mode_;
  std::function<void(QueueMixMode)> onSelect_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 8};
  std::unique_ptr<MixChip> recommended_, random_, asAdded_;
  std::vector<engine::Subscription> subscriptions_;
};

// What a selector that follows a controller reads and sends.
struct QueueMixSelectorPorts {
  std::function<QueueMixMode()> mode;
  std::function<engine::Subscription(std::function<void()>)> listenMode;
  std::function<const AppLocalizations&()> texts;
  std::function<engine::Subscription(std::function<void()>)> listenLanguage;
  std::function<void(QueueMixMode)> select;
};

// A selector showing the mode the ports report, relabelled when the language changes.
std::unique_ptr<QueueMixSelector> followingQueueMixSelector(QueueMixSelectorPorts ports);

}  // namespace vantrel
