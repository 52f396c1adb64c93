/*
 * Builds the widgets the saved digest uses. SegmentCategoryIcon holds both an emoji label and a
 * globe image and setItem shows exactly one of them. DigestDatePill is a button whose label also
 * serves as its accessible name and whose click runs an optional action. DigestCalendarDialog
 * wraps a calendar: each day or month change runs keepInRange, which pulls the selection back into
 * first..last and re-marks the pickable days, while the adjusting_ flag stops the calendar's own
 * signals from re-entering it during programmatic moves; OK and Cancel report through done.
 * CurateDigestCta is a fixed prompt whose texts applyLocalizations can refresh.
 */
#include "app/features/segments/presentation/widgets/digest_components.h"

#include "app/features/segments/presentation/segment_card_content.h"

namespace vantrel {

void DigestDatePill::setLabel(const std::string& label) {
  label_.set_text(label);
  // The accessible name follows the label, so assistive tools read the date rather than nothing.
  if (auto a = get_accessible()) a->set_name(label);
}

SegmentCategoryIcon::SegmentCategoryIcon(const FeedItem& item)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("vt-segment-icon");
  set_size_request(kSize, kSize);
  set_valign(Gtk::ALIGN_START);
  emoji_.get_style_context()->add_class("vt-segment-icon-emoji");
  globe_.set_from_icon_name("web-browser-symbolic", Gtk::ICON_SIZE_LARGE_TOOLBAR);
  globe_.set_pixel_size(26);
  for (Gtk::Widget* w : std::initializer_list<Gtk::Widget*>{&emoji_, &globe_}) {
    // set_no_show_all keeps a show_all on a parent from revealing the child setItem hid.
    w->set_no_show_all(true);
    w->set_halign(Gtk::ALIGN_CENTER);
    w->set_valign(Gtk::ALIGN_CENTER);
  }
  pack_start(emoji_, true, true);
  pack_start(globe_, true, true);
  setItem(item);
}

void SegmentCategoryIcon::setItem(const FeedItem& item) {
  // Only a segment item whose category is "events" shows the globe.
  const bool events = item.isSegment() && item.segment && item.segment->categoryKey() == "events";
  emoji_.set_text(segmentCategoryEmoji(item));
  emoji_.set_visible(!events);
  globe_.set_visible(events);
}

DigestDatePill::DigestDatePill(const std::string& label, std::function<void()> onTap)
    : onTap_(std::move(onTap)) {
  get_style_context()->add_class("vt-date-pill");
  set_relief(Gtk::RELIEF_NONE);
  set_valign(Gtk::ALIGN_CENTER);
  icon_.set_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_MENU);
  setLabel(label);
  row_.pack_start(icon_, false, false);
  row_.pack_start(label_, false, false);
  add(row_);
  signal_clicked().connect([this] {
    if (onTap_) onTap_();
  });
  show_all_children();
}

DigestCalendarDialog::DigestCalendarDialog(
    engine::WallTime initial, engine::WallTime first, engine::WallTime last,
    const AppLocalizations& texts, std::function<void(std::optional<engine::WallTime>)> done)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14),
      first_(CalendarDay::of(first)),
      last_(CalendarDay::of(last)),
      done_(std::move(done)) {
  get_style_context()->add_class("vt-calendar-dialog");
  set_size_request(340, -1);
  calendar_.set_display_options(Gtk::CALENDAR_SHOW_HEADING | Gtk::CALENDAR_SHOW_DAY_NAMES);
  noteIcon_.set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_MENU);
  noteIcon_.set_valign(Gtk::ALIGN_START);
  note_.set_text(std::string(texts.digestRetentionNote()));
  note_.set_line_wrap(true);
  note_.set_xalign(0.0);
  note_.set_max_width_chars(40);
  note_.get_style_context()->add_class("vt-body-medium");
  noteRow_.pack_start(noteIcon_, false, false);
  noteRow_.pack_start(note_, true, true);
  cancel_.set_label(std::string(texts.dialogCancel()));
  ok_.set_label(std::string(texts.dialogOk()));
  ok_.get_style_context()->add_class("vt-accent-button");
  buttons_.set_layout(Gtk::BUTTONBOX_END);
  buttons_.set_spacing(8);
  buttons_.pack_start(cancel_);
  buttons_.pack_start(ok_);
  pack_start(calendar_, false, false);
  pack_start(noteRow_, false, false);
  pack_start(buttons_, false, false);

  cancel_.signal_clicked().connect([this] {
    if (done_) done_(std::nullopt);
  });
  ok_.signal_clicked().connect([this] {
    // A missing done callback makes both buttons do nothing beyond the click.
    if (done_) done_(selectedDay().midnight());
  });
  // Kept so the destructor can disconnect them.
  daySelected_ = calendar_.signal_day_selected().connect([this] { keepInRange(); });
  monthChanged_ = calendar_.signal_month_changed().connect([this] { keepInRange(); });
  // Double-clicking a day picks it, as in the system's own date choosers.
  calendar_.signal_day_selected_double_click().connect([this] { ok_.clicked(); });

  // Goes through select, so an initial day outside the range is clamped like any other.
  select(CalendarDay::of(initial));
  show_all_children();
}

// Stops day and month signals from running keepInRange once destruction has begun.
DigestCalendarDialog::~DigestCalendarDialog() {
  daySelected_.disconnect();
  monthChanged_.disconnect();
}

CalendarDay DigestCalendarDialog::selectedDay() const {
  guint y = 0, m = 0, d = 0;
  const_cast<Gtk::Calendar&>(calendar_).get_date(y, m, d);
  // The calendar's month is zero-based; March comes back as 2 and becomes 3.
  return {static_cast<int>(y), static_cast<int>(m) + 1, static_cast<int>(d)};
}

// adjusting_ stays set while month and day change, so the signals from the intermediate state, the
// old day in the new month, are ignored; a single clamp then runs on the final day.
void DigestCalendarDialog::select(CalendarDay day) {
  adjusting_ = true;
  calendar_.select_month(static_cast<guint>(day.month - 1), static_cast<guint>(day.year));
  calendar_.select_day(static_cast<guint>(day.day));
  adjusting_ = false;
  keepInRange();
}

void DigestCalendarDialog::keepInRange() {
  if (adjusting_) return;
  const CalendarDay day = selectedDay();
  // Clamp. With first Mar 3 and last Mar 30, a pick of Feb 28 moves to Mar 3, Apr 2 moves to Mar
  // 30, and Mar 15 stays.
  const CalendarDay target = day < first_ ? first_ : (last_ < day ? last_ : day);
  if (target != day) {
    // Without the flag the two selects below would re-enter this method through the calendar's
    // signals.
    adjusting_ = true;
    calendar_.select_month(static_cast<guint>(target.month - 1), static_cast<guint>(target.year));
    calendar_.select_day(static_cast<guint>(target.day));
    adjusting_ = false;
  }
  // Runs even when nothing moved, so the marks follow each month change.
  markDays();
}

void DigestCalendarDialog::markDays() {
  // The days that can be picked are marked, so the range is visible before anything is clicked.
  calendar_.clear_marks();
  const CalendarDay shown = selectedDay();
  // Day numbers of the shown month within the range are marked: with a range of Mar 3 to Apr 10,
  // showing April marks 1 to 10.
  for (int d = 1; d <= 31; ++d) {
    const CalendarDay day{shown.year, shown.month, d};
    if (!(day < first_) && !(last_ < day)) calendar_.mark_day(static_cast<guint>(d));
  }
}

CurateDigestCta::CurateDigestCta(const AppLocalizations& texts)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10) {
  get_style_context()->add_class("vt-glass");
  get_style_context()->add_class("vt-curate-cta");
  icon_.set_from_icon_name("audio-headphones-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon_.set_pixel_size(44);
  icon_.get_style_context()->add_class("vt-accent");
  title_.get_style_context()->add_class("vt-curate-title");
  title_.set_line_wrap(true);
  title_.set_justify(Gtk::JUSTIFY_CENTER);
  text_.get_style_context()->add_class("vt-body-medium");
  text_.set_line_wrap(true);
  text_.set_justify(Gtk::JUSTIFY_CENTER);
  text_.set_max_width_chars(36);
  pack_start(icon_, false, false);
  pack_start(title_, false, false);
  pack_start(text_, false, false);
  // Sets the texts now; callers can call it again after a language change.
  applyLocalizations(texts);
  show_all_children();
}

void CurateDigestCta::applyLocalizations(const AppLocalizations& texts) {
  title_.set_text(std::string(texts.digestCurateTitle()));
  text_.set_text(std::string(texts.digestCurateText()));
}

}  // namespace vantrel
