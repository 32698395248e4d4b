#pragma once

// The window manager's view of the top-level windows (EWMH), read on a connection of our own. Like
// X11.h it includes neither Qt nor Xlib, whose macros clash.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Geometry.h"

struct _XDisplay;
struct xcb_connection_t;

namespace nocten::linux_platform {

struct X11Client {
  std::uint32_t window = 0;
  std::optional<std::int32_t> pid;  // _NET_WM_PID
  std::string windowClass;          // the class part of WM_CLASS; empty when unset or not asked for
  int layer = 0;                    // 0 normal, 3 above the others, 20 a dock or panel
  bool desktop = false;             // the desktop's own window (_NET_WM_WINDOW_TYPE_DESKTOP)
  bool onScreen = false;            // mapped, viewable and not hidden (minimised)
  Rect frame;                       // with the window manager's frame, in root coordinates (y down)
};

class X11ClientList {
 public:
  // nullptr without a display. Only a list that watches the active window hears the root window's
  // property changes, which takeActiveWindowChange() reads: another would keep them unread.
  static std::unique_ptr<X11ClientList> open(bool watchActiveWindow = false);
  ~X11ClientList();
  X11ClientList(const X11ClientList&) = delete;
  X11ClientList& operator=(const X11ClientList&) = delete;

  [[nodiscard]] int fileDescriptor() const;
  // What to read of each client besides its process id.
  enum Detail : unsigned {
    state = 1,     // layer, desktop, onScreen
    geometry = 2,  // frame
    windowClass = 4,
  };

  // The clients of _NET_CLIENT_LIST_STACKING, front to back; only those of one owner when given. The
  // requests for all windows go out together and their replies are read afterwards, so the cost is
  // a round trip or two, not one a window.
  std::vector<X11Client> clients(unsigned details, std::optional<std::int32_t> owner = std::nullopt);
  // The client of _NET_ACTIVE_WINDOW; none when no window is active.
  std::optional<X11Client> activeClient(unsigned details);
  // Reads every event that has arrived; true when _NET_ACTIVE_WINDOW changed among them.
  bool takeActiveWindowChange();

 private:
  struct Atoms;
  X11ClientList(_XDisplay* display, std::unique_ptr<Atoms> atoms, bool watchActiveWindow);
  std::vector<X11Client> describe(const std::vector<std::uint32_t>& windows, unsigned details);

  struct Identity {
    std::optional<std::int32_t> pid;
    std::string windowClass;
    bool classRead = false;
  };

  _XDisplay* display_;
  xcb_connection_t* connection_;
  std::unordered_map<std::uint32_t, Identity> identities_;
  std::uint32_t root_ = 0;
  std::unique_ptr<Atoms> atoms_;
};

}  // namespace nocten::linux_platform
