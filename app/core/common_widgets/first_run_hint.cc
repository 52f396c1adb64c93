/*
 * Builds two small views: a dismissible tip card in a revealer, and a centered sign-in prompt. The
 * tip starts hidden and is revealed only when an asynchronous read of the stored per-key flag
 * finds it unseen. Closing the tip hides it at once and stores the flag in a separately spawned
 * task. LoginRequiredView only lays out its badge, message and button and forwards clicks to its
 * callback.
 */
#include "app/core/common_widgets/first_run_hint.h"

#include "app/core/utils/onboarding_prefs.h"
#include "engine/task.h"

namespace vantrel {

FirstRunHint::FirstRunHint(std::string hintKey, const std::string& text,
                           const std::string& closeLabel)
    : key_(std::move(hintKey)) {
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  set_transition_duration(180);
  set_reveal_child(false);
  card_.get_style_context()->add_class("vt-glass");
  card_.get_style_context()->add_class("vt-hint");
  sparkle_.set_from_icon_name("starred-symbolic", Gtk::ICON_SIZE_MENU);
  sparkle_.get_style_context()->add_class("vt-hint-icon");
  sparkle_.set_valign(Gtk::ALIGN_CENTER);
  text_.set_text(text);
  text_.set_line_wrap(true);
  text_.set_xalign(0.0);
  text_.get_style_context()->add_class("vt-hint-text");
  // Managed, so the button takes ownership of the image.
  auto* x = Gtk::manage(new Gtk::Image());
  x->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
  close_.add(*x);
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.set_valign(Gtk::ALIGN_START);
  close_.set_tooltip_text(closeLabel);
  if (auto a = close_.get_accessible()) a->set_name(closeLabel);
  card_.pack_start(sparkle_, false, false);
  card_.pack_start(text_, true, true);
  card_.pack_start(close_, false, false);
  add(card_);
  show_all_children();

  close_.signal_clicked().connect([this] {
    set_reveal_child(false);  // at once; the flag is stored after
    engine::spawn(OnboardingPrefs::markHintSeen(key_));
  });
  // The tip pointer and the key are coroutine parameters, which the coroutine frame keeps.
  // Captures of this temporary lambda would be gone once it returns, before the awaited read
  // resumes.
  tasks_.spawn([](FirstRunHint* self, std::string key) -> engine::Task<void> {
    // Starts as seen, so the tip stays hidden unless the read answers false.
    bool seen = true;
    try {
      seen = co_await OnboardingPrefs::hasSeenHint(key);
    } catch (const std::exception&) {
      seen = true;  // an unreadable store shows no tip rather than one that cannot be dismissed
    }
    self->set_reveal_child(!seen);
  }(this, key_));
}

FirstRunHint::~FirstRunHint() = default;

void FirstRunHint::setTexts(const std::string& text, const std::string& closeLabel) {
  text_.set_text(text);
  close_.set_tooltip_text(closeLabel);
  if (auto a = close_.get_accessible()) a->set_name(closeLabel);
}

LoginRequiredView::LoginRequiredView(const std::string& message, const std::string& buttonLabel,
                                     std::function<void()> onLogin)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 18) {
  set_valign(Gtk::ALIGN_CENTER);
  set_margin_start(24);
  set_margin_end(24);
  badge_.get_style_context()->add_class("vt-login-badge");
  badge_.set_halign(Gtk::ALIGN_CENTER);
  badge_.set_size_request(84, 84);
  icon_.set_from_icon_name("audio-headphones-symbolic", Gtk::ICON_SIZE_DIALOG);
  icon_.set_pixel_size(40);
  badge_.set_center_widget(icon_);
  message_.set_text(message);
  message_.set_line_wrap(true);
  message_.set_justify(Gtk::JUSTIFY_CENTER);
  message_.get_style_context()->add_class("vt-body-large");
  button_.set_label(buttonLabel);
  button_.set_size_request(-1, 52);
  button_.get_style_context()->add_class("vt-accent-button");
  // The callback is moved into the handler; an empty one makes clicks do nothing.
  button_.signal_clicked().connect([onLogin = std::move(onLogin)] {
    if (onLogin) onLogin();
  });
  pack_start(badge_, false, false);
  pack_start(message_, false, false);
  pack_start(button_, false, false);
  show_all_children();
}

}  // namespace vantrel
