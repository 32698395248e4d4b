#pragma once

// Another client of the test's X server, as another application would be. Plain Xlib, kept out of the
// test files because Xlib's macros break Qt's headers.

#include <vector>

struct _XDisplay;

namespace nocten::test {

class XClient {
 public:
  struct Key {
    bool down;
    unsigned keycode;
    bool operator==(const Key&) const = default;
  };

  XClient();  // connects to $DISPLAY
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  [[nodiscard]] bool connected() const { return display_ != nullptr; }

  // A mapped window of this client with the input focus; the keys it receives are collected.
  void showFocusedWindow();
  // The key events the window received since the last call.
  std::vector<Key> takeKeys();

  // Synthetic keys through XTest, as the keyboard would send them.
  void press(unsigned keycode);
  void release(unsigned keycode);
  void type(unsigned keycode);
  // A drag with the left button from one point of the screen to another.
  void drag(int fromX, int fromY, int toX, int toY);
  // The server's auto-repeat of held keys.
  void setAutoRepeat(unsigned delayMs, unsigned intervalMs);

  bool grabKeyboard();
  void ungrabKeyboard();
  // Moves the input focus to the pointer's root and back to this client's window, as a window
  // manager switching windows does.
  void switchFocus();
  // Breaks every active grab, as the server's XF86Ungrab action does.
  void breakGrabs();

  // Top-level windows, in X window ids.
  [[nodiscard]] unsigned long findOverrideRedirectWindow(int x, int y, int width, int height) const;
  [[nodiscard]] unsigned long topmostViewableWindow() const;
  [[nodiscard]] bool isViewable(unsigned long window) const;
  unsigned long createWindow();  // mapped and raised, like a newly opened application window
  void raise(unsigned long window);
  void unmap(unsigned long window);

  // The window's _NET_WM_WINDOW_OPACITY as a compositing manager reads it (0 to 1); -1 when unset.
  [[nodiscard]] double opacity(unsigned long window) const;
  // What the screen shows at a point, as 0xRRGGBB.
  [[nodiscard]] unsigned pixel(int x, int y) const;
  // Takes and gives up the selection that announces a running compositing manager (_NET_WM_CM_S0).
  void announceCompositor();
  void withdrawCompositor();

 private:
  // The root's children, bottom to top.
  [[nodiscard]] std::vector<unsigned long> topLevelWindows() const;

  _XDisplay* display_;
  unsigned long window_ = 0;
  std::vector<Key> keys_;
};

}  // namespace nocten::test
