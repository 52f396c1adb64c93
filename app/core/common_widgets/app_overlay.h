#pragma once
#include <gtkmm.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/completer.h"
#include "engine/task.h"

namespace vantrel {

// error is red, success green (a request the listener made went through).
enum class SnackKind { plain, error, success };

class AppOverlay;

// Given to a dialog's content so it can close the dialog with a result.
class DialogHandle {
 public:
  virtual ~DialogHandle() = default;
  virtual void close(std::any result = {}) = 0;
};

// The window's root layer stack: the page content at the bottom, then dialogs, then snack bars.
class AppOverlay : public Gtk::Overlay {
 public:
  using ContentBuilder = std::function<std::unique_ptr<Gtk::Widget>(DialogHandle&)>;

  static constexpr double kBarrierOpacity = 0.65;
  static constexpr double kBlurSigma = 8.0;
  static constexpr int kSnackMs = 4000;

  AppOverlay();
  ~AppOverlay() override;

  void setContent(Gtk::Widget& content);

  // A short message at the bottom; a new one replaces the one showing.
  void showSnackBar(const std::string& text, SnackKind kind = SnackKind::plain,
                    int durationMs = kSnackMs);
  bool snackBarVisible() const;
  std::string snackBarText() const;
  bool snackBarIsError() const;
  bool snackBarIsSuccess() const;

  // A dialog over a blurred, darkened picture of the window. A press on the content does nothing;
  // a press anywhere else closes it with an empty result. The future completes with the result.
  engine::Future<std::any> showBlurredDialog(const ContentBuilder& builder);
  // The same over the dialog already open, which stays beneath it (its content is blurred too).
  engine::Future<std::any> showBlurredDialogOver(const ContentBuilder& builder);
  bool dialogOpen() const { return !dialogs_.empty() || sheet_ != nullptr; }
  size_t dialogCount() const { return dialogs_.size(); }
  // The barrier area the top dialog listens on (for tests and keyboard handling).
  Gtk::Widget* dialogBarrier();
  Gtk::Widget* dialogContent();
  // Closes the top dialog.
  void closeDialog(std::any result = {});

  // A modal sheet along the bottom edge, over everything else, with a drag handle; a press on the
  // veil above it, a downward drag of the handle or Escape closes it. A new sheet replaces one
  // showing. closeDialog closes an open sheet before the dialog under it.
  void showBottomSheet(std::unique_ptr<Gtk::Widget> content);
  bool bottomSheetOpen() const { return sheet_ != nullptr; }
  Gtk::Widget* bottomSheetContent();
  Gtk::Widget* bottomSheetVeil();
  void closeBottomSheet();

 private:
  class Dialog;
  friend class Dialog;
  class Sheet;

  Gtk::Widget* content_ = nullptr;
  Gtk::Revealer snackRevealer_;
  Gtk::Box snackBox_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label snackLabel_;
  sigc::connection snackTimer_;
  engine::Future<std::any> openDialog(const ContentBuilder& builder, bool over);

  std::vector<std::unique_ptr<Dialog>> dialogs_;
  std::unique_ptr<Sheet> sheet_;
  unsigned dialogGeneration_ = 0;
  // Last: a blur still under way ends with the overlay, before the members it would touch.
  engine::TaskScope tasks_;
};

}  // namespace vantrel
