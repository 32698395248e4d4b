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
  // A click with the left button at a point of the screen.
  void click(int x, int y);
  // Asks the window to close (WM_DELETE_WINDOW), as a window manager's close button does.
  void requestClose(unsigned long window);
  // One notch of the scroll wheel at a point of the screen: up (button 4) or down (button 5).
  void scroll(int x, int y, bool up);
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
  void destroy(unsigned long window);

  // A window of an application as a window manager sees it: its class (WM_CLASS), the owner's process
  // id (_NET_WM_PID) and a position and size that the manager keeps.
  unsigned long createApplicationWindow(int x, int y, int width, int height, const char* windowClass,
                                        long pid);
  // Asks the window manager to activate the window, as a task bar does.
  void activate(unsigned long window);
  // The window manager's active window (_NET_ACTIVE_WINDOW); 0 for none.
  [[nodiscard]] unsigned long activeWindow() const;
  [[nodiscard]] bool windowManagerRunning() const;
  struct Geometry {
    int x, y, width, height;
  };
  // The window's frame: its ancestor that is a child of the root, border included.
  [[nodiscard]] Geometry frameGeometry(unsigned long window) const;

  // The window's _NET_WM_WINDOW_OPACITY as a compositing manager reads it (0 to 1); -1 when unset.
  [[nodiscard]] double opacity(unsigned long window) const;
  // What the screen shows at a point, as 0xRRGGBB.
  [[nodiscard]] unsigned pixel(int x, int y) const;
  // Takes and gives up the selection that announces a running compositing manager (_NET_WM_CM_S0).
  void announceCompositor();
  void withdrawCompositor();

  // The windows in the composite overlay window, which no query of the tree lists.
  [[nodiscard]] std::vector<unsigned long> overlayWindows() const;

 private:
  // The root's children, bottom to top, with the windows of the composite overlay window after it.
  [[nodiscard]] std::vector<unsigned long> topLevelWindows() const;

  _XDisplay* display_;
  unsigned long window_ = 0;
  std::vector<Key> keys_;
};

}  // namespace nocten::test
