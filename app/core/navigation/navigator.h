#pragma once
#include <gtkmm.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

// How a page comes on screen.
enum class PageTransition {
  slide,      // the standard page transition: slides in from the right, back out to the right
  fadeScale,  // fades in from 0 to 1 while growing from 95 % to 100 %, 400 ms, ease-out cubic
  none,
};

// A stack of pages, the top one shown. Pages are owned here; a page that leaves is destroyed once
// its transition has finished, so it can still be drawn while it slides away.
class Navigator : public Gtk::Stack {
 public:
  // Asked before a pop; returning false keeps the page (a page that refuses to be closed).
  using WillPop = std::function<bool()>;

  static constexpr int kSlideMs = 300;
  static constexpr int kFadeScaleMs = 400;

  Navigator();
  ~Navigator() override;

  void push(std::unique_ptr<Gtk::Widget> page, PageTransition transition = PageTransition::slide,
            WillPop willPop = {});
  // Puts `page` in place of the top page (there is no way back to the replaced one).
  void replace(std::unique_ptr<Gtk::Widget> page,
               PageTransition transition = PageTransition::slide);
  // Shows `page` alone: every page below it is dropped.
  void pushAndRemoveAll(std::unique_ptr<Gtk::Widget> page,
                        PageTransition transition = PageTransition::slide);
  // Removes the top page unless it is the only one or refuses. Returns whether it was removed.
  bool pop();

  // Removes `page` wherever it stands (no pop refusal asked); the top page leaves as in pop().
  // Returns false when the page is not on the stack.
  bool removePage(const Gtk::Widget& page);
  // Puts `next` where `page` stands; on top this is replace(). False when `page` is not here.
  bool replacePage(const Gtk::Widget& page, std::unique_ptr<Gtk::Widget> next,
                   PageTransition transition = PageTransition::slide);
  bool contains(const Gtk::Widget& page) const { return indexOf(page) >= 0; }
  // Whether there is a page under `page` to go back to.
  bool hasPageBelow(const Gtk::Widget& page) const { return indexOf(page) > 0; }
  // Position from the bottom (0), or -1.
  int indexOf(const Gtk::Widget& page) const;
  Gtk::Widget* pageAt(size_t index) const {
    return index < pages_.size() ? pages_[index].widget.get() : nullptr;
  }

  size_t depth() const { return pages_.size(); }
  Gtk::Widget* top() const { return pages_.empty() ? nullptr : pages_.back().widget.get(); }
  // Pages that have left but are still on screen during their transition.
  size_t leavingCount() const { return leaving_.size(); }

 private:
  struct Entry {
    std::unique_ptr<Gtk::Widget> widget;
    WillPop willPop;
  };

  void show(Gtk::Widget& page, PageTransition transition, bool backwards);
  void retire(std::unique_ptr<Gtk::Widget> page);
  void dropLeaving();
  void dropLeavingSoon();
  void startFadeScale(Gtk::Widget& page);

  std::vector<Entry> pages_;
  std::vector<std::unique_ptr<Gtk::Widget>> leaving_;
  unsigned counter_ = 0;
  sigc::connection transitionDone_;
  sigc::connection fadeTick_;
  sigc::connection idleDrop_;
};

}  // namespace vantrel
