#pragma once
// The small pieces the saved digest is built from: the category icon of a saved segment, the date
// pill, the day-picker dialog and the prompt shown while the digest is empty.

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>

#include "app/core/utils/calendar_day.h"
#include "app/data/models/feed_item.h"
#include "app/l10n/app_localizations.h"
#include "engine/loop.h"

namespace vantrel {

// A 56 px circle: a globe for world events, else the category's emoji ("✨" for anything else,
// also for items that are not segments).
class SegmentCategoryIcon : public Gtk::Box {
 public:
  static constexpr int kSize = 56;
  explicit SegmentCategoryIcon(const FeedItem& item);
  void setItem(const FeedItem& item);

  // The emoji shown, or empty while the globe icon is shown.
  std::string emojiText() const {
    return emoji_.get_visible() ? std::string(emoji_.get_text()) : std::string();
  }
  bool globeShown() const { return globe_.get_visible(); }

 private:
  Gtk::Label emoji_;
  Gtk::Image globe_;
};

// A small rounded pill: a calendar icon and the label; activating it runs the action.
class DigestDatePill : public Gtk::Button {
 public:
  DigestDatePill(const std::string& label, std::function<void()> onTap);
  void setLabel(const std::string& label);
  std::string labelText() const { return label_.get_text(); }

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Image icon_;
  Gtk::Label label_;
  std::function<void()> onTap_;
};

// A month calendar limited to the days from `first` to `last`, starting on `initial` (moved into
// that range), then the retention note, then Cancel and OK. A day outside the range cannot stay
// selected: the calendar moves back to the nearest day inside it. `done` receives the selected
// day's local midnight on OK and nothing on Cancel.
class DigestCalendarDialog : public Gtk::Box {
 public:
  DigestCalendarDialog(engine::WallTime initial, engine::WallTime first, engine::WallTime last,
                       const AppLocalizations& texts,
                       std::function<void(std::optional<engine::WallTime>)> done);
  ~DigestCalendarDialog() override;

  CalendarDay selectedDay() const;
  CalendarDay firstDay() const { return first_; }
  CalendarDay lastDay() const { return last_; }
  // Selects a day as a click on the calendar would (and is clamped the same way).
  void select(CalendarDay day);
  Gtk::Calendar& calendar() { return calendar_; }
  Gtk::Button& okButton() { return ok_; }
  Gtk::Button& cancelButton() { return cancel_; }
  std::string noteText() const { return note_.get_text(); }

 private:
  void keepInRange();
  void markDays();

  CalendarDay first_, last_;
  std::function<void(std::optional<engine::WallTime>)> done_;
  bool adjusting_ = false;
  Gtk::Calendar calendar_;
  Gtk::Box noteRow_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Image noteIcon_;
  Gtk::Label note_;
  Gtk::ButtonBox buttons_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button cancel_;
  Gtk::Button ok_;
  sigc::connection daySelected_, monthChanged_;
};

// The card the digest shows while it holds nothing for the day: headphones, a title and a line.
class CurateDigestCta : public Gtk::Box {
 public:
  explicit CurateDigestCta(const AppLocalizations& texts);
  void applyLocalizations(const AppLocalizations& texts);
  std::string titleText() const { return title_.get_text(); }

 private:
  Gtk::Image icon_;
  Gtk::Label title_;
  Gtk::Label text_;
};

}  // namespace vantrel
