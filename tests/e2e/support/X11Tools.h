#pragma once

// Xlib helpers of the end-to-end tests: synthetic keys, pixels of the root window, window lists.
// Kept apart from Qt, whose headers clash with Xlib's macros.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nocten::e2e {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

inline bool isBlack(const Rgb& c) { return c.r < 8 && c.g < 8 && c.b < 8; }
inline bool isWhite(const Rgb& c) { return c.r > 240 && c.g > 240 && c.b > 240; }

class XConnection {
 public:
  explicit XConnection(const std::string& display);
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  [[nodiscard]] bool ok() const { return display_ != nullptr; }
  // A key through XTest, by X11 keycode (evdev + 8).
  void key(unsigned keycode, bool down);
  // A plain window of this client, mapped and raised over the others; its id.
  unsigned long createWindow(int x, int y, int width, int height);
  [[nodiscard]] Rgb pixel(int x, int y);
  // How many pixels of a box, every `step`th in both directions, are of the kind; read at once.
  [[nodiscard]] int countPixels(int left, int top, int width, int height,
                                const std::function<bool(const Rgb&)>& kind, int step = 4);
  // Whether this client can take the keyboard now (nobody else holds it); gives it back at once.
  bool canGrabKeyboard();
  // Takes the keyboard and keeps it, as a menu or another locker does; true on success.
  bool holdKeyboard();
  void releaseKeyboard();
  // A click of the left button at a point of the screen, through XTest.
  void click(int x, int y);
  // Turns of the scroll wheel at a point, through XTest: towards the end of a page when down.
  void scroll(int x, int y, int turns, bool down);
  // The ids of the mapped override-redirect top-level windows of exactly this geometry.
  [[nodiscard]] std::vector<unsigned long> overrideRedirectWindows(int x, int y, int width, int height);
  // What a hostile client can do to another's window.
  void destroyWindow(unsigned long window);
  void killClientOf(unsigned long window);
  // Writes the whole root window as a binary PPM.
  bool screenshot(const std::string& path);
  [[nodiscard]] int rootWidth();
  [[nodiscard]] int rootHeight();
  // Mapped top-level windows of the root, bottom to top: "x y w h override".
  [[nodiscard]] std::vector<std::string> mappedWindows();
  // The same windows by id, with their geometry: "x y w h".
  [[nodiscard]] std::vector<std::pair<unsigned long, std::string>> mappedWindowIds();

 private:
  void* display_ = nullptr;
};

}  // namespace nocten::e2e
