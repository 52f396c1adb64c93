#pragma once
// The mini player: a 72-pixel bar above the bottom bar of the stand-alone reader. It takes no
// space unless something is preparing, playing or paused. The title area opens the full player.

#include <gtkmm.h>

#include "app/features/digests/presentation/widgets/player_ports.h"
#include "app/features/digests/presentation/widgets/player_rules.h"

namespace vantrel {

class MiniAudioPlayer : public Gtk::Box {
 public:
  static constexpr int kHeight = 72;
  static constexpr int kPlaySize = 44;

  explicit MiniAudioPlayer(PlayerPorts ports);
  ~MiniAudioPlayer() override;

  // For tests and keyboard use.
  const PlayerTransport& transport() const { return transport_; }
  std::string titleText() const { return title_.get_text(); }
  std::string subtitleText() const { return subtitle_.get_text(); }
  std::string playPauseIcon() const;
  Gtk::Button& openButton() { return open_; }
  Gtk::Button& back10Button() { return back10_; }
  Gtk::Button& previousButton() { return previous_; }
  Gtk::Button& playPauseButton() { return playPause_; }
  Gtk::Button& nextButton() { return next_; }
  Gtk::Button& forward10Button() { return forward10_; }

 private:
  void show(const PlaybackState& state);
  void applyTexts();
  void send(std::optional<PlaybackEvent> event);

  PlayerPorts ports_;
  PlaybackState state_;
  PlayerTransport transport_;

  Gtk::Button open_;
  Gtk::Box lines_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title_, subtitle_;
  Gtk::Button back10_, previous_, playPause_, next_, forward10_;
  engine::Subscription playbackSub_, languageSub_;
};

}  // namespace vantrel
