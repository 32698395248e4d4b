#pragma once

// The parts of the Linux layer that speak Xlib. Xlib's macros (Bool, Status, None, KeyPress...) break
// Qt's headers, so the Xlib code lives in files that include no Qt header, behind these declarations.

#include <bitset>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct _XDisplay;  // Xlib's Display

namespace nocten::linux_platform {

// Also in LinuxPlatform.h, for the Qt side. Keeps the connection it opens for the process's life.
bool displayReachable();
// Whether $DISPLAY names a server whose socket exists (or one over the network), so that a refused
// connection is worth another try.
bool displaySocketPresent();

// Runs a connection attempt to the X server on a thread of its own and gives up on it after two
// seconds, returning nullptr; otherwise returns what the attempt returned. While an attempt that was
// given up still hangs, every later one fails at once: the server counts as unreachable.
void* connectInTime(std::function<void*()> connect);
bool connectionHangs();

// A connection of our own to the display of $DISPLAY; nullptr when none can be opened. Protocol errors
// on it are ignored instead of ending the process (a window we raise may be gone by then).
_XDisplay* openOwnDisplay();
void closeOwnDisplay(_XDisplay* display);

// Whether a compositing manager owns the _NET_WM_CM_S<n> selection of the display's default screen:
// only then do windows of an ARGB visual blend with what lies below them.
bool compositingManagerRunning(_XDisplay* display);

// A keyboard grab on the root window through a connection of its own: while it is held, every key
// event of the server comes here and no other client sees it.
class X11KeyboardGrab {
 public:
  struct Key {
    unsigned keycode;
    bool down;
    bool repeat;  // a key down of the server's auto-repeat
  };

  // The connection of takeEarly() with its grab when there is one, else a new connection.
  static std::unique_ptr<X11KeyboardGrab> open();
  // Takes the keyboard at once, on a connection that the first open() adopts: a nightly start does
  // this before it builds anything else. False when no display can be opened.
  static bool takeEarly();
  // Gives the keyboard back and closes the connection at once.
  ~X11KeyboardGrab();
  X11KeyboardGrab(const X11KeyboardGrab&) = delete;
  X11KeyboardGrab& operator=(const X11KeyboardGrab&) = delete;

  [[nodiscard]] int fileDescriptor() const;
  // True when the grab is held afterwards; fails while another client holds the keyboard.
  bool grab();
  void ungrab();
  // False once the server has broken the grab (its focus-out of mode "ungrab" arrived).
  [[nodiscard]] bool held() const { return held_; }
  // The X11 keycodes of the keys that are down now.
  [[nodiscard]] std::vector<unsigned> keysDown() const;
  // Reads the keys that are down from the server: every key seen going down that is up now (its
  // release went to another client) goes to the sink as released. Called at every focus change and
  // after a new grab, so that a key released elsewhere never stays held.
  void resync(const std::function<void(const Key&)>& sink);
  // Handles every event that has arrived; key events go to the sink in order.
  void processEvents(const std::function<void(const Key&)>& sink);

 private:
  explicit X11KeyboardGrab(_XDisplay* display);
  void handlePending(const std::function<void(const Key&)>& sink, bool& focusChanged);

  _XDisplay* display_;
  unsigned long root_;
  bool detectableRepeat_ = false;
  bool held_ = false;
  unsigned long grabSerial_ = 0;  // request number of the grab now held
  std::bitset<256> down_;
};

// Keeps windows of the screen-saver level above every other window and the pointer away from other
// clients while any is shown. Where the server has the Composite extension and no compositing manager
// runs, the windows go into the composite overlay window, above every top-level window, so that no
// window raising itself can come over them; otherwise they are raised again when another top-level
// window is mapped or restacked, at most every 20 ms. They are mapped again when another client
// unmaps them, and reported when another client destroys them. The input focus goes back, when the
// last window goes, to the window that had it before the first came.
class X11StackingGuard {
 public:
  // The guard of openEarly() when there is one, else a new one.
  static std::unique_ptr<X11StackingGuard> open();
  // Holds the pointer and covers the whole screen in plain black at once, before anything else is
  // built; the first open() adopts the guard. The black goes once dropCover() says the windows are
  // drawn and opaque over it.
  static void openEarly();
  void dropCover();
  // Gives the focus back when it is still on one of the guarded windows (or nowhere).
  ~X11StackingGuard();
  X11StackingGuard(const X11StackingGuard&) = delete;
  X11StackingGuard& operator=(const X11StackingGuard&) = delete;

  [[nodiscard]] int fileDescriptor() const;
  // The X window ids to keep on top, raises them at once. Windows no longer listed go back to the root.
  void setGuarded(std::vector<unsigned long> windows);
  // Handles what has arrived; calls destroyed with each guarded window another client destroyed.
  void processEvents(const std::function<void(unsigned long)>& destroyed);
  // A raise held back by the 20 ms bound: the milliseconds until it is due, or none.
  [[nodiscard]] std::optional<int> pendingRaiseInMs() const;
  void raiseIfDue();
  // Takes the pointer (clicks and motion go nowhere else) unless another client holds it.
  bool holdPointer();
  [[nodiscard]] bool pointerHeld() const { return pointerHeld_; }
  [[nodiscard]] bool usesOverlay() const { return overlay_ != 0; }
  // Events that a reply brought into Xlib's queue, where the connection's socket no longer shows them.
  [[nodiscard]] bool hasQueuedEvents() const;

 private:
  explicit X11StackingGuard(_XDisplay* display);
  [[nodiscard]] bool isGuarded(unsigned long window) const;
  void raise();
  void requestRaise();
  void restoreFocus();
  void showCover();

  _XDisplay* display_;
  unsigned long root_;
  unsigned long overlay_ = 0;  // the composite overlay window, when the guard uses it
  unsigned long cover_ = 0;    // plain black over everything until the windows are drawn
  std::vector<unsigned long> guarded_;
  std::vector<unsigned long> everGuarded_;
  unsigned long focusBefore_ = 0;
  bool pointerHeld_ = false;
  long long lastRaiseMs_ = -1000;
  bool raisePending_ = false;
};

// Gives the focus back as the stacking guard's destructor would, for an exit that runs no destructor
// (through a connection of its own, from any thread). Nothing when no guard is open, or when the
// server does not take the connection within the time-out of connectInTime().
void restoreFocusBeforeExit();

// Milliseconds since the last input of any device, from the screen-saver extension.
class X11IdleQuery {
 public:
  static std::unique_ptr<X11IdleQuery> open();
  ~X11IdleQuery();
  X11IdleQuery(const X11IdleQuery&) = delete;
  X11IdleQuery& operator=(const X11IdleQuery&) = delete;

  // None when the server lacks the extension.
  [[nodiscard]] std::optional<unsigned long> idleMilliseconds() const;

 private:
  explicit X11IdleQuery(_XDisplay* display) : display_(display) {}
  _XDisplay* display_;
};

// Asks the window manager to minimise every client window of other processes that is not minimised
// yet; returns them. Nothing happens without a window manager that keeps a client list.
std::vector<unsigned long> iconifyOtherClients(unsigned long ownPid);
// Asks the window manager to show those windows again, as a pager does.
void restoreClients(const std::vector<unsigned long>& windows);

}  // namespace nocten::linux_platform
