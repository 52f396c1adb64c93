/*
 * Implements the full player's two drawn pieces and the page that holds them. PlayerArtwork and
 * CrossFadeIcon each animate through their own FrameTicker, which they stop on unmap; the page
 * feeds both from show, which every playback state passes through. The page turns slider and
 * button input into playback events via send, keeps the vertical drag in dragOffset_, which
 * on_draw applies as a translation and applyOffset as opacity, and loads artwork asynchronously,
 * dropping results whose generation has been overtaken.
 */
#include "app/features/digests/presentation/widgets/full_player_page.h"

#include <algorithm>
#include <cmath>

#include "app/core/common_widgets/article_image.h"
#include "app/core/common_widgets/cairo_shapes.h"
#include "app/core/common_widgets/self_drawn.h"
#include "app/core/services/image_cache.h"
#include "engine/assets.h"

namespace vantrel {

using std::chrono::milliseconds;

namespace {

// Accent colour components in 0..1, used for the glow rings.
constexpr double kAccentR = 0x63 / 255.0, kAccentG = 0x22 / 255.0, kAccentB = 0xE0 / 255.0;
// Passed as both size arguments to ImageCache::load for the artwork picture.
constexpr int kPictureDecode = 600;

// Paints `pixbuf` centred in the w × h box at (x, y): covering the box (cover) or inside it at
// `fraction` of its size (contain), keeping the picture's aspect either way.
void paintPicture(const Cairo::RefPtr<Cairo::Context>& cr, const Glib::RefPtr<Gdk::Pixbuf>& pixbuf,
                  double x, double y, double w, double h, bool cover, double fraction = 1.0) {
  // Per-axis scales to fill the box; cover takes the larger, contain the smaller. Example: a
  // 600×300 picture in a 300×300 box gives sx 0.5 and sy 1, so cover draws it 600×300 with 150 px
  // hanging off each side, and contain draws it 300×150 with 75 px above and below.
  const double sx = w / pixbuf->get_width(), sy = h / pixbuf->get_height();
  const double s = (cover ? std::max(sx, sy) : std::min(sx, sy)) * fraction;
  cr->save();
  // Centres the scaled picture with half the leftover space on each axis, negative when cover
  // overflows; on_draw clips the overflow.
  cr->translate(x + (w - pixbuf->get_width() * s) / 2, y + (h - pixbuf->get_height() * s) / 2);
  cr->scale(s, s);
  Gdk::Cairo::set_source_pixbuf(cr, pixbuf, 0, 0);
  cr->paint();
  cr->restore();
}

}  // namespace

// ---- PlayerArtwork ----

PlayerArtwork::PlayerArtwork() {
  // Room around the square for the glow.
  set_size_request(kSize + 48, kSize + 48);
  set_halign(Gtk::ALIGN_CENTER);
  get_style_context()->add_class("vt-player-artwork");
}

PlayerArtwork::~PlayerArtwork() = default;

void PlayerArtwork::setPicture(Glib::RefPtr<Gdk::Pixbuf> picture) {
  picture_ = std::move(picture);
  queue_draw();
}

void PlayerArtwork::setDarkTheme(bool dark) {
  if (dark_ == dark) return;
  dark_ = dark;
  queue_draw();
}

void PlayerArtwork::setPlaying(bool playing) {
  if (playing_ == playing) return;
  playing_ = playing;
  if (playing_) {
    // ticker_.start refuses an unmapped widget, so a page set to playing before it shows gets its
    // pulse from on_map instead.
    startPulse();
  } else {
    // Stopped: the pulse rests at its low end and the artwork shows at full size.
    ticker_.stop();
    progress_ = 0;
  }
  queue_draw();
}

void PlayerArtwork::startPulse() {
  // The pulse counts from now; the tick turns elapsed microseconds into milliseconds for
  // PulseRules::progressAt.
  pulseStartUs_ = ticker_.now();
  progress_ = 0;
  ticker_.start([this](gint64 nowUs) {
    progress_ = PulseRules::progressAt((nowUs - pulseStartUs_) / 1000);
    queue_draw();
    // Ticking goes on only while playing; setPlaying(false) also stops the ticker directly.
    return playing_;
  });
}

void PlayerArtwork::on_map() {
  Gtk::DrawingArea::on_map();
  // on_unmap stopped the ticker, so a playing artwork restarts its pulse from the beginning when
  // it shows again.
  if (playing_) startPulse();
}

void PlayerArtwork::on_unmap() {
  ticker_.stop();
  Gtk::DrawingArea::on_unmap();
}

Glib::RefPtr<Gdk::Pixbuf> PlayerArtwork::logo() {
  // Reloads when no logo is held or the theme changed since the last load; a failed load leaves
  // logo_ null, so each later draw retries the file.
  if (!logo_ || logoDark_ != dark_) {
    logoDark_ = dark_;
    try {
      logo_ = Gdk::Pixbuf::create_from_file(engine::assetPath(
          dark_ ? "assets/VANTREL - darkversion.png" : "assets/VANTREL - lightversion.png"));
    } catch (const Glib::Error&) {
      logo_.reset();
    }
  }
  return logo_;
}

bool PlayerArtwork::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  // The square is kSize but shrinks to keep 4 px free on each side; a 200×400 allocation gives a
  // side of 192.
  const double side = std::min<double>({kSize, w - 8, h - 8});
  if (side <= 0) return true;
  // The pulse scale resizes the square about the allocation centre, and the glow and the bars
  // follow the scaled square.
  const double s = scale();
  const double size = side * s;
  const double x = (w - size) / 2, y = (h - size) / 2;

  // The glow: soft accent rings, stronger while the pulse swells.
  const double glow = playing_ ? 0.10 + 0.16 * progress_ : 0.08;
  // Outermost ring first; each step widens the ring by 3.5 px a side and all are shifted 6 px
  // down, so the overlapping fills are densest right around the square.
  for (int ring = 6; ring >= 1; --ring) {
    const double spread = ring * 3.5;
    roundedRectPath(cr, x - spread, y - spread + 6, size + 2 * spread, size + 2 * spread,
                    kRadius + spread);
    cr->set_source_rgba(kAccentR, kAccentG, kAccentB, glow / (ring + 1));
    cr->fill();
  }

  cr->save();
  // The clip rounds the corners of whatever is painted next, picture or ground.
  roundedRectPath(cr, x, y, size, size, kRadius * s);
  cr->clip();
  if (picture_) {
    paintPicture(cr, picture_, x, y, size, size, true);
  } else {
    // The logo on the theme's own ground: white in the light theme, black in the dark one.
    const double ground = dark_ ? 0.0 : 1.0;
    cr->set_source_rgb(ground, ground, ground);
    cr->paint();
    // The logo is contained at 62% of the square so the ground shows around it; without a logo
    // only the ground is painted.
    if (auto mark = logo()) paintPicture(cr, mark, x, y, size, size, false, 0.62);
  }
  cr->restore();

  if (playing_) {
    // Three equalizer bars in the bottom-right corner, on a small dark pill so they read on any
    // picture.
    const double barW = 4, gap = 3, pad = 8;
    // The pill is sized for bars up to maxH tall: with these numbers it is 34 × 42 px, 12 px in
    // from the square's bottom-right corner.
    const double maxH = 20 * 1.3;
    const double boxW = 3 * barW + 2 * gap + 2 * pad, boxH = maxH + 2 * pad;
    const double bx = x + size - boxW - 12, by = y + size - boxH - 12;
    roundedRectPath(cr, bx, by, boxW, boxH, 10);
    cr->set_source_rgba(0, 0, 0, 0.45);
    cr->fill();
    for (int i = 0; i < 3; ++i) {
      const double bh = PulseRules::barHeight(i, progress_);
      // Bars stand on the pill's bottom padding: each top is lowered by the difference between
      // maxH and its height.
      roundedRectPath(cr, bx + pad + i * (barW + gap), by + pad + (maxH - bh), barW, bh, 2);
      cr->set_source_rgb(1, 1, 1);
      cr->fill();
    }
  }
  return true;
}

// ---- CrossFadeIcon ----

CrossFadeIcon::CrossFadeIcon(int size) : size_(size) {
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

CrossFadeIcon::~CrossFadeIcon() = default;

void CrossFadeIcon::setIcon(const std::string& name) {
  if (name == current_) return;
  previous_ = current_;
  current_ = name;
  // The first icon set has nothing to fade from, so it shows at full strength at once.
  progress_ = previous_.empty() ? 1.0 : 0.0;
  startUs_ = ticker_.now();
  // No ticker starts when progress_ is already 1; a start refused on an unmapped widget also jumps
  // to the end state below.
  const bool started = progress_ < 1.0 && ticker_.start([this](gint64 nowUs) {
    // Linear progress over kFadeMs: 100 ms into the fade gives 0.5.
    progress_ = std::clamp(static_cast<double>(nowUs - startUs_) / (kFadeMs * 1000.0), 0.0, 1.0);
    queue_draw();
    return progress_ < 1.0;
  });
  if (!started) progress_ = 1.0;
  queue_draw();
}

void CrossFadeIcon::on_unmap() {
  ticker_.stop();
  // A fade cut off by unmapping ends in its final state, showing only the current icon.
  progress_ = 1.0;
  Gtk::DrawingArea::on_unmap();
}

void CrossFadeIcon::drawIcon(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& name,
                             double alpha, double scale) {
  // Skips an empty name and an icon too faint to see, which also keeps a fully faded old icon from
  // being drawn.
  if (name.empty() || alpha <= 0.001) return;
  // Symbolic icons take the button's own foreground colour.
  auto surface = symbolicIconSurface(*this, name, size_);
  if (!surface) return;
  const double w = get_allocated_width(), h = get_allocated_height();
  cr->save();
  // Centres the icon and scales it about its own centre.
  cr->translate(w / 2, h / 2);
  cr->scale(scale, scale);
  cr->set_source(surface, -size_ / 2.0, -size_ / 2.0);
  cr->paint_with_alpha(alpha);
  cr->restore();
}

bool CrossFadeIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double p = progress_;
  // The old icon goes from full alpha and size to transparent at 0.7 size, the new one the
  // reverse; at p 0.5 both show at half alpha and 0.85 size.
  drawIcon(cr, previous_, 1.0 - p, 1.0 - 0.3 * p);
  drawIcon(cr, current_, p, 0.7 + 0.3 * p);
  return true;
}

// ---- FullPlayerPage ----

FullPlayerPage::FullPlayerPage(PlayerPorts ports, std::function<void()> close)
    : ports_(std::move(ports)), close_fn_(std::move(close)) {
  get_style_context()->add_class("vt-page");
  get_style_context()->add_class("vt-full-player");
  set_visible_window(true);
  set_can_focus(false);

  setPlayerIcon(close_, "go-down-symbolic", 22);
  close_.signal_clicked().connect([this] {
    if (close_fn_) close_fn_();
  });
  heading_.get_style_context()->add_class("vt-player-heading");
  heading_.set_hexpand(true);
  topSpacer_.set_size_request(40, -1);
  topRow_.set_margin_start(16);
  topRow_.set_margin_end(16);
  topRow_.set_margin_top(10);
  topRow_.pack_start(close_, false, false);
  topRow_.pack_start(heading_, true, true);
  topRow_.pack_start(topSpacer_, false, false);
  outer_.pack_start(topRow_, false, false);

  title_.set_line_wrap(true);
  title_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  title_.set_lines(2);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_justify(Gtk::JUSTIFY_CENTER);
  title_.set_max_width_chars(34);
  title_.get_style_context()->add_class("vt-player-title");
  subtitle_.set_ellipsize(Pango::ELLIPSIZE_END);
  subtitle_.set_max_width_chars(44);
  subtitle_.get_style_context()->add_class("vt-player-subtitle");

  seek_.set_draw_value(false);
  seek_.set_digits(0);
  seek_.set_round_digits(0);
  seek_.set_increments(5, 15);
  seek_.get_style_context()->add_class("vt-player-seek");
  // Connected before the default handler, so seekPointerDown_ is set before the scale handles the
  // press and changes its value.
  seek_.signal_button_press_event().connect(
      [this](GdkEventButton*) {
        beginSeekDrag();
        // Returning false lets the scale handle the press as usual.
        return false;
      },
      false);
  seek_.signal_button_release_event().connect(
      [this](GdkEventButton*) {
        // Takes the final value once more, then sends a single seek for the whole drag.
        if (seekPointerDown_) {
          seekDragTo(seek_.get_value());
          endSeekDrag();
        }
        return false;
      },
      false);
  seek_.signal_value_changed().connect([this] {
    // Values set by refreshSeek are ignored, so showing a state never sends a seek.
    if (updating_) return;
    if (seekPointerDown_) {
      seekDragTo(seek_.get_value());
    } else {
      // Keyboard steps have no release: each one seeks.
      send(seekReleaseEvent(seek_.get_value()));
    }
  });
  position_.set_xalign(0.0);
  duration_.set_xalign(1.0);
  for (auto* l : {&position_, &duration_}) l->get_style_context()->add_class("vt-player-time");
  timesRow_.pack_start(position_, true, true);
  timesRow_.pack_start(duration_, true, true);

  setPlayerIcon(previous_, "media-skip-backward-symbolic", 26);
  setPlayerIcon(next_, "media-skip-forward-symbolic", 26);
  playPause_.add(playIcon_);
  playPause_.set_relief(Gtk::RELIEF_NONE);
  playPause_.get_style_context()->add_class("vt-player-button");
  playPause_.get_style_context()->add_class("vt-player-play");
  playPause_.set_size_request(68, 68);
  for (auto* b : {&previous_, &playPause_, &next_}) {
    b->set_valign(Gtk::ALIGN_CENTER);
    controls_.pack_start(*b, false, false);
  }
  controls_.set_halign(Gtk::ALIGN_CENTER);
  previous_.signal_clicked().connect([this] { send(playerPreviousEvent(state_)); });
  playPause_.signal_clicked().connect([this] { send(playerPlayPauseEvent(state_)); });
  next_.signal_clicked().connect([this] { send(playerNextEvent(state_)); });
  counter_.get_style_context()->add_class("vt-player-counter");
  // Keeps show_all_children from showing the counter; show alone decides its visibility.
  counter_.set_no_show_all(true);

  column_.set_halign(Gtk::ALIGN_CENTER);
  column_.set_valign(Gtk::ALIGN_CENTER);
  column_.set_vexpand(true);
  column_.set_size_request(420, -1);
  column_.pack_start(artwork_, false, false);
  column_.pack_start(title_, false, false);
  column_.pack_start(subtitle_, false, false);
  column_.pack_start(seek_, false, false);
  column_.pack_start(timesRow_, false, false);
  column_.pack_start(controls_, false, false);
  column_.pack_start(counter_, false, false);
  subtitle_.set_margin_bottom(8);
  controls_.set_margin_top(6);
  outer_.pack_start(column_, true, true);
  add(outer_);

  // The gesture covers the whole page in the bubble phase, so the slider and buttons see their
  // events first.
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  drag_->signal_drag_begin().connect([this](double, double) { beginDrag(g_get_monotonic_time()); });
  drag_->signal_drag_update().connect(
      [this](double, double dy) { dragTo(dy, g_get_monotonic_time()); });
  drag_->signal_drag_end().connect([this](double, double dy) {
    // The final distance is applied before endDrag so the last movement counts toward the offset
    // and the speed.
    dragTo(dy, g_get_monotonic_time());
    endDrag(g_get_monotonic_time());
  });

  if (ports_.listenPlayback) {
    // Every playback update goes through show.
    playbackSub_ = ports_.listenPlayback([this](const PlaybackState& s) { show(s); });
  }
  if (ports_.listenLanguage) languageSub_ = ports_.listenLanguage([this] { applyTexts(); });
  if (ports_.listenTheme) themeSub_ = ports_.listenTheme([this] { applyTheme(); });
  // Theme first, then the current playback or a default state, so the page is complete before it
  // first shows.
  applyTheme();
  show(ports_.playback ? ports_.playback() : PlaybackState{});
  show_all_children();
}

FullPlayerPage::~FullPlayerPage() {
  // Releasing the subscriptions in the body ends callbacks before any member is destroyed.
  playbackSub_ = {};
  languageSub_ = {};
  themeSub_ = {};
}

void FullPlayerPage::show(const PlaybackState& state) {
  state_ = state;
  transport_ = playerTransportFor(state);
  title_.set_text(state.title);
  subtitle_.set_text(state.subtitle);
  position_.set_text(formatPlayerTime(state.position));
  duration_.set_text(formatPlayerTime(state.duration));
  previous_.set_sensitive(transport_.previous);
  next_.set_sensitive(transport_.next);
  playIcon_.setIcon(transport_.showPause ? "media-playback-pause-symbolic"
                                         : "media-playback-start-symbolic");
  const std::string counter = playerQueueCounter(state);
  counter_.set_text(counter);
  // An empty counter hides the line.
  counter_.set_visible(!counter.empty());
  artwork_.setPlaying(state.status == PlaybackStatus::playing);
  // The first state always loads, even with an empty URL, so artworkSettled_ becomes true; later
  // states reload only when the URL changed.
  if (!hasState_ || state.imageUrl != artworkUrl_) loadArtwork(state.imageUrl);
  hasState_ = true;
  // Both read transport_, which was just set above.
  refreshSeek();
  applyTexts();
}

void FullPlayerPage::refreshSeek() {
  // updating_ silences the value-changed handler while range and value follow the state.
  updating_ = true;
  seek_.set_range(0, seekMaxSeconds(state_));
  seek_.set_value(seekValueSeconds(state_, dragSeconds_));
  updating_ = false;
  // An inactive transport makes the slider insensitive, and beginSeekDrag ignores presses then
  // too.
  seek_.set_sensitive(transport_.active);
}

void FullPlayerPage::applyTexts() {
  // Without a texts port the labels keep what they had.
  if (!ports_.texts) return;
  const auto& t = ports_.texts();
  heading_.set_text(std::string(t.playerNowPlaying()));
  namePlayerControl(close_, t.controlClose());
  namePlayerControl(previous_, t.controlPrevious());
  namePlayerControl(next_, t.controlNext());
  // The play/pause name follows the same showPause flag as the icon, so it changes with every
  // state show passes here.
  namePlayerControl(playPause_, transport_.showPause ? t.controlPause() : t.controlPlay());
  if (auto a = seek_.get_accessible()) a->set_name(std::string(t.playerSeek()));
}

void FullPlayerPage::applyTheme() {
  // Without a theme port the dark theme is assumed.
  artwork_.setDarkTheme(ports_.darkTheme ? ports_.darkTheme() : true);
}

void FullPlayerPage::loadArtwork(const std::string& url) {
  artworkUrl_ = url;
  // Each load bumps the generation, so a fetch still running for an earlier URL finds it changed
  // and drops its result.
  const unsigned generation = ++artworkGeneration_;
  // The logo shows while the picture loads.
  artwork_.setPicture({});
  artworkSettled_ = false;
  const auto trimmed = std::optional<std::string>(url);
  // An empty or unloadable URL settles at once on the logo, with no fetch.
  if (url.empty() || !ArticleImage::isLoadable(trimmed)) {
    artworkSettled_ = true;
    return;
  }
  tasks_.spawn(fetchArtwork(url, generation));
}

engine::Task<void> FullPlayerPage::fetchArtwork(std::string url, unsigned generation) {
  Glib::RefPtr<Gdk::Pixbuf> picture;
  try {
    picture = co_await ImageCache::instance().load(url, kPictureDecode, kPictureDecode);
  } catch (const std::exception&) {
    // The logo stands in for a picture that cannot be had.
  }
  // A newer loadArtwork has started since; its own fetch sets the picture and settles.
  if (generation != artworkGeneration_) co_return;
  // After a failed load picture is null, so this falls back to the logo and still settles.
  artwork_.setPicture(picture);
  artworkSettled_ = true;
}

void FullPlayerPage::send(std::optional<PlaybackEvent> event) {
  // An empty event or a missing sendPlayback port sends nothing.
  if (event && ports_.sendPlayback) ports_.sendPlayback(std::move(*event));
}

void FullPlayerPage::beginSeekDrag() {
  // Presses on an inactive transport start no drag.
  if (!transport_.active) return;
  seekPointerDown_ = true;
}

void FullPlayerPage::seekDragTo(double seconds) {
  if (!seekPointerDown_) return;
  // Held within 0 and the state's maximum: with a 300 s maximum a value of 320 stays at 300.
  dragSeconds_ = std::clamp(seconds, 0.0, static_cast<double>(seekMaxSeconds(state_)));
  refreshSeek();
}

void FullPlayerPage::endSeekDrag() {
  if (!seekPointerDown_) return;
  seekPointerDown_ = false;
  // The released value is read before dragSeconds_ is cleared; refreshSeek then runs without a
  // drag value.
  const double released = seekValueSeconds(state_, dragSeconds_);
  dragSeconds_.reset();
  send(seekReleaseEvent(released));
  refreshSeek();
}

void FullPlayerPage::beginDrag(gint64 timeUs) {
  // Stops a spring back in flight; the first sample records the offset at the grab.
  spring_.stop();
  dragging_ = true;
  dragSamples_.clear();
  dragSamples_.emplace_back(timeUs, dragOffset_);
}

void FullPlayerPage::dragTo(double distance, gint64 timeUs) {
  if (!dragging_) return;
  // The offset comes from DismissRules::offsetFor with the total distance, not from adding up
  // steps.
  dragOffset_ = DismissRules::offsetFor(distance);
  dragSamples_.emplace_back(timeUs, dragOffset_);
  // Only the last tenth of a second counts for the release speed.
  while (dragSamples_.size() > 2 && timeUs - dragSamples_.front().first > 100000) {
    dragSamples_.pop_front();
  }
  applyOffset();
}

void FullPlayerPage::endDrag(gint64 timeUs) {
  if (!dragging_) return;
  dragging_ = false;
  double velocity = 0;
  if (!dragSamples_.empty()) {
    const auto& [t0, o0] = dragSamples_.front();
    // Speed in pixels per second over the kept window: 60 px in 0.1 s gives 600.
    const double dt = static_cast<double>(timeUs - t0) / 1e6;
    // A near-zero span gives no speed rather than dividing by a tiny time.
    if (dt > 0.001) velocity = (dragOffset_ - o0) / dt;
  }
  dragSamples_.clear();
  // DismissRules decides from offset and speed; closing goes through dismiss, which stops playback
  // hard.
  if (DismissRules::closes(dragOffset_, velocity)) {
    dismiss();
    return;
  }
  springFrom_ = dragOffset_;
  springStartUs_ = spring_.now();
  // The spring runs only for a positive offset; at zero or below, or when the ticker refuses an
  // unmapped page, the offset snaps to 0 below.
  const bool started = dragOffset_ > 0 && spring_.start([this](gint64 nowUs) {
    const double t =
        std::clamp(static_cast<double>(nowUs - springStartUs_) / (kSpringMs * 1000.0), 0.0, 1.0);
    // Ease-out cubic over kSpringMs: at t 0.5 eased is 0.875, so a 200 px offset is back to 25 px
    // at 130 ms.
    const double eased = 1 - std::pow(1 - t, 3);
    dragOffset_ = springFrom_ * (1 - eased);
    applyOffset();
    return t < 1.0;
  });
  if (!started) {
    dragOffset_ = 0;
    applyOffset();
  }
}

void FullPlayerPage::applyOffset() {
  // Opacity follows the offset through DismissRules, and queue_draw makes on_draw apply the
  // translation.
  set_opacity(DismissRules::opacityFor(dragOffset_));
  queue_draw();
}

bool FullPlayerPage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The whole page, background included, is drawn moved down by the drag; layout stays put, so
  // a drag never reflows the text.
  cr->save();
  // Rounded so the page lands on whole pixels.
  cr->translate(0, std::round(dragOffset_));
  const bool handled = Gtk::EventBox::on_draw(cr);
  cr->restore();
  return handled;
}

void FullPlayerPage::dismiss() {
  // closed_ lets the hard stop and the close happen once only, even if a later drag also
  // qualifies.
  if (closed_) return;
  closed_ = true;
  send(HardStopPlayback{});
  if (close_fn_) close_fn_();
}

bool FullPlayerPage::on_key_press_event(GdkEventKey* event) {
  if (event->keyval == GDK_KEY_Escape) {
    // Escape closes like the close button: playback goes on and no hard stop is sent.
    if (close_fn_) close_fn_();
    return true;
  }
  return Gtk::EventBox::on_key_press_event(event);
}

void FullPlayerPage::on_unmap() {
  // Stops a spring and resets the offset so the page shows in place next time; a drag still in
  // progress keeps its offset.
  spring_.stop();
  if (!dragging_) {
    dragOffset_ = 0;
    applyOffset();
  }
  Gtk::EventBox::on_unmap();
}

}  // namespace vantrel
