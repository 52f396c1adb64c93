#pragma once
// The full player: a page over the main screen with the artwork, the title, a seek slider, the
// times, the transport and the queue counter. The artwork pulses while playing. Dragging the page
// down moves and fades it; let go far or fast enough and playback stops hard and the page closes,
// otherwise it springs back.

#include <gtkmm.h>

#include <deque>
#include <functional>
#include <optional>

#include "app/features/digests/presentation/widgets/frame_ticker.h"
#include "app/features/digests/presentation/widgets/player_ports.h"
#include "app/features/digests/presentation/widgets/player_rules.h"
#include "engine/task.h"

namespace vantrel {

// The square artwork: the picture (or the logo on white / black by theme), its glow and, while
// playing, the pulse and three equalizer bars in the bottom-right corner.
class PlayerArtwork : public Gtk::DrawingArea {
 public:
  static constexpr int kSize = 300;
  static constexpr double kRadius = 28;

  PlayerArtwork();
  ~PlayerArtwork() override;

  void setPicture(Glib::RefPtr<Gdk::Pixbuf> picture);  // null: the logo
  void setDarkTheme(bool dark);
  void setPlaying(bool playing);

  bool playing() const { return playing_; }
  bool showingLogo() const { return !picture_; }
  bool darkTheme() const { return dark_; }
  // The pulse now: its progress 0..1 and the scale the artwork is drawn at (1 when not playing).
  double pulseProgress() const { return progress_; }
  double scale() const { return playing_ ? PulseRules::scaleFor(progress_) : 1.0; }
  bool animating() const { return ticker_.running(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void startPulse();
  Glib::RefPtr<Gdk::Pixbuf> logo();

  Glib::RefPtr<Gdk::Pixbuf> picture_;
  Glib::RefPtr<Gdk::Pixbuf> logo_;
  bool logoDark_ = true;
  bool dark_ = true;
  bool playing_ = false;
  double progress_ = 0;  // 0 gives the resting 0.94 of the pulse
  gint64 pulseStartUs_ = 0;
  FrameTicker ticker_{*this};
};

// The play/pause icon: on a change the old icon fades and shrinks away while the new one fades
// and grows in, over 200 ms.
class CrossFadeIcon : public Gtk::DrawingArea {
 public:
  static constexpr int kFadeMs = 200;

  explicit CrossFadeIcon(int size);
  ~CrossFadeIcon() override;

  void setIcon(const std::string& name);
  const std::string& icon() const { return current_; }
  bool fading() const { return ticker_.running(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_unmap() override;

 private:
  void drawIcon(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& name, double alpha,
                double scale);

  int size_;
  std::string current_, previous_;
  double progress_ = 1;
  gint64 startUs_ = 0;
  FrameTicker ticker_{*this};
};

class FullPlayerPage : public Gtk::EventBox {
 public:
  static constexpr int kSpringMs = 260;

  // close: takes the page away (a pop on the root navigator); playback goes on.
  FullPlayerPage(PlayerPorts ports, std::function<void()> close);
  ~FullPlayerPage() override;

  // The drag to dismiss, as the page's gesture drives it: distance from the start of the drag in
  // pixels (down is positive), times in microseconds of the monotonic clock.
  void beginDrag(gint64 timeUs);
  void dragTo(double distance, gint64 timeUs);
  void endDrag(gint64 timeUs);
  double dragOffset() const { return dragOffset_; }
  bool springing() const { return spring_.running(); }

  // The seek slider's drag: only the shown value changes until the release sends the seek.
  void beginSeekDrag();
  void seekDragTo(double seconds);
  void endSeekDrag();
  std::optional<double> dragSeconds() const { return dragSeconds_; }

  // For tests and keyboard use.
  const PlaybackState& state() const { return state_; }
  const PlayerTransport& transport() const { return transport_; }
  std::string headingText() const { return heading_.get_text(); }
  std::string titleText() const { return title_.get_text(); }
  std::string subtitleText() const { return subtitle_.get_text(); }
  std::string positionText() const { return position_.get_text(); }
  std::string durationText() const { return duration_.get_text(); }
  std::string counterText() const { return counter_.get_text(); }
  bool counterShown() const { return counter_.get_visible(); }
  bool equalizerShown() const { return artwork_.playing(); }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Button& previousButton() { return previous_; }
  Gtk::Button& playPauseButton() { return playPause_; }
  Gtk::Button& nextButton() { return next_; }
  Gtk::Scale& seekSlider() { return seek_; }
  PlayerArtwork& artwork() { return artwork_; }
  CrossFadeIcon& playPauseIcon() { return playIcon_; }
  // Resolves when the artwork's picture has loaded or fallen back to the logo.
  bool artworkSettled() const { return artworkSettled_; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_unmap() override;

 private:
  void show(const PlaybackState& state);
  void refreshSeek();
  void applyTexts();
  void applyTheme();
  void applyOffset();
  void loadArtwork(const std::string& url);
  engine::Task<void> fetchArtwork(std::string url, unsigned generation);
  void send(std::optional<PlaybackEvent> event);
  void dismiss();

  PlayerPorts ports_;
  std::function<void()> close_fn_;
  PlaybackState state_;
  PlayerTransport transport_;
  bool hasState_ = false;

  double dragOffset_ = 0;
  bool dragging_ = false;
  std::deque<std::pair<gint64, double>> dragSamples_;
  double springFrom_ = 0;
  gint64 springStartUs_ = 0;
  std::optional<double> dragSeconds_;
  bool seekPointerDown_ = false;
  bool updating_ = false;
  bool closed_ = false;

  std::string artworkUrl_;
  unsigned artworkGeneration_ = 0;
  bool artworkSettled_ = false;

  Gtk::Box outer_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box topRow_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button close_;
  Gtk::Label heading_;
  Gtk::Box topSpacer_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 10};
  PlayerArtwork artwork_;
  Gtk::Label title_, subtitle_;
  Gtk::Scale seek_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box timesRow_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label position_, duration_;
  Gtk::Box controls_{Gtk::ORIENTATION_HORIZONTAL, 28};
  Gtk::Button previous_, playPause_, next_;
  CrossFadeIcon playIcon_{30};
  Gtk::Label counter_;

  Glib::RefPtr<Gtk::GestureDrag> drag_;
  FrameTicker spring_{*this};
  engine::Subscription playbackSub_, languageSub_, themeSub_;
  engine::TaskScope tasks_;
};

}  // namespace vantrel
