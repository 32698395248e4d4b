// Xlib and xcb only: see X11ClientList.h.
#include "platform/linux/X11ClientList.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/linux/X11.h"

namespace nocten::linux_platform {

struct X11ClientList::Atoms {
  xcb_atom_t clientListStacking = 0;
  xcb_atom_t activeWindow = 0;
  xcb_atom_t pid = 0;
  xcb_atom_t windowType = 0;
  xcb_atom_t typeDesktop = 0;
  xcb_atom_t typeDock = 0;
  xcb_atom_t typeUtility = 0;
  xcb_atom_t typeToolbar = 0;
  xcb_atom_t typeMenu = 0;
  xcb_atom_t state = 0;
  xcb_atom_t stateHidden = 0;
  xcb_atom_t stateAbove = 0;
  xcb_atom_t frameExtents = 0;
};

namespace {

// Owns one reply of xcb (malloc'd) and frees it.
template <typename T>
struct Reply {
  T* reply = nullptr;
  Reply(T* r, xcb_generic_error_t* error) : reply(r) { std::free(error); }
  ~Reply() { std::free(reply); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  explicit operator bool() const { return reply != nullptr; }
  T* operator->() const { return reply; }
};

// Waits for the reply of a request; an error (the window is gone) gives an empty reply.
template <typename T, typename Cookie>
Reply<T> take(T* (*function)(xcb_connection_t*, Cookie, xcb_generic_error_t**), xcb_connection_t* c,
              Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  T* reply = function(c, cookie, &error);
  return Reply<T>(reply, error);
}

Reply<xcb_get_property_reply_t> propertyReply(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  return take(xcb_get_property_reply, c, cookie);
}

// The 32-bit items of a property reply of format 32.
std::vector<std::uint32_t> items32(const Reply<xcb_get_property_reply_t>& reply) {
  if (!reply || reply->format != 32) return {};
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.reply));
  const int count = xcb_get_property_value_length(reply.reply) / 4;
  return {data, data + std::max(count, 0)};
}

xcb_get_property_cookie_t getProperty(xcb_connection_t* c, std::uint32_t window, xcb_atom_t property,
                                      xcb_atom_t type, std::uint32_t length) {
  return xcb_get_property(c, 0, window, property, type, 0, length);
}

// WM_CLASS holds two strings, each ending in a NUL: the instance, then the class.
std::string classOf(const Reply<xcb_get_property_reply_t>& reply) {
  if (!reply || reply->format != 8) return {};
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.reply));
  const std::string both(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.reply)));
  const auto nul = both.find('\0');
  if (nul == std::string::npos) return {};
  return both.substr(nul + 1, both.find('\0', nul + 1) - nul - 1);
}

bool contains(const std::vector<std::uint32_t>& atoms, xcb_atom_t atom) {
  return atom != 0 && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

}  // namespace

std::unique_ptr<X11ClientList> X11ClientList::open(bool watchActiveWindow) {
  Display* display = openOwnDisplay();
  if (!display) return nullptr;
  // Events are read through xcb; Xlib gets none.
  XSetEventQueueOwner(display, XCBOwnsEventQueue);
  xcb_connection_t* c = XGetXCBConnection(display);

  auto atoms = std::make_unique<Atoms>();
  const std::array<std::pair<const char*, xcb_atom_t*>, 13> names{{
      {"_NET_CLIENT_LIST_STACKING", &atoms->clientListStacking},
      {"_NET_ACTIVE_WINDOW", &atoms->activeWindow},
      {"_NET_WM_PID", &atoms->pid},
      {"_NET_WM_WINDOW_TYPE", &atoms->windowType},
      {"_NET_WM_WINDOW_TYPE_DESKTOP", &atoms->typeDesktop},
      {"_NET_WM_WINDOW_TYPE_DOCK", &atoms->typeDock},
      {"_NET_WM_WINDOW_TYPE_UTILITY", &atoms->typeUtility},
      {"_NET_WM_WINDOW_TYPE_TOOLBAR", &atoms->typeToolbar},
      {"_NET_WM_WINDOW_TYPE_MENU", &atoms->typeMenu},
      {"_NET_WM_STATE", &atoms->state},
      {"_NET_WM_STATE_HIDDEN", &atoms->stateHidden},
      {"_NET_WM_STATE_ABOVE", &atoms->stateAbove},
      {"_NET_FRAME_EXTENTS", &atoms->frameExtents},
  }};
  std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    cookies[i] =
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i].first)), names[i].first);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (const auto reply = take(xcb_intern_atom_reply, c, cookies[i])) *names[i].second = reply->atom;
  }
  return std::unique_ptr<X11ClientList>(new X11ClientList(display, std::move(atoms), watchActiveWindow));
}

X11ClientList::X11ClientList(Display* display, std::unique_ptr<Atoms> atoms, bool watchActiveWindow)
    : display_(display), connection_(XGetXCBConnection(display)), atoms_(std::move(atoms)) {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int n = DefaultScreen(display); n > 0 && screens.rem > 1; --n) xcb_screen_next(&screens);
  root_ = screens.data->root;
  if (!watchActiveWindow) return;
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection_);
}

X11ClientList::~X11ClientList() { closeOwnDisplay(display_); }

int X11ClientList::fileDescriptor() const { return xcb_get_file_descriptor(connection_); }

std::vector<X11Client> X11ClientList::clients(unsigned details, std::optional<std::int32_t> owner) {
  auto list = propertyReply(
      connection_, getProperty(connection_, root_, atoms_->clientListStacking, XCB_ATOM_WINDOW, 16384));
  std::vector<std::uint32_t> windows = items32(list);
  // The property lists them bottom to top.
  std::reverse(windows.begin(), windows.end());
  // Identities of windows no longer managed are forgotten: their ids may come back for new windows.
  std::erase_if(identities_, [&](const auto& entry) {
    return std::find(windows.begin(), windows.end(), entry.first) == windows.end();
  });
  if (!owner) return describe(windows, details);
  // The owners first, then the rest only of the owner's windows.
  std::vector<std::uint32_t> owned;
  for (const X11Client& client : describe(windows, 0)) {
    if (client.pid == owner) owned.push_back(client.window);
  }
  return describe(owned, details);
}

std::optional<X11Client> X11ClientList::activeClient(unsigned details) {
  auto active =
      propertyReply(connection_, getProperty(connection_, root_, atoms_->activeWindow, XCB_ATOM_WINDOW, 1));
  const auto windows = items32(active);
  if (windows.empty() || windows.front() == 0) return std::nullopt;
  auto described = describe({windows.front()}, details);
  if (described.empty()) return std::nullopt;
  return described.front();
}

std::vector<X11Client> X11ClientList::describe(const std::vector<std::uint32_t>& windows, unsigned details) {
  struct Cookies {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t pid, type, state, extents, wmClass;
  };
  const bool withState = details & state;
  const bool withGeometry = details & geometry;
  const bool withClass = details & windowClass;
  xcb_connection_t* c = connection_;
  std::vector<Cookies> cookies(windows.size());
  // A window's owner and class are set before it is mapped and kept for its life: asked once.
  std::vector<const Identity*> known(windows.size(), nullptr);
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const std::uint32_t w = windows[i];
    Cookies& k = cookies[i];
    const auto it = identities_.find(w);
    if (it != identities_.end() && (it->second.classRead || !withClass)) {
      known[i] = &it->second;
    } else {
      k.pid = getProperty(c, w, atoms_->pid, XCB_ATOM_CARDINAL, 1);
      if (withClass) k.wmClass = getProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256);
    }
    if (withState) {
      k.attributes = xcb_get_window_attributes(c, w);
      k.type = getProperty(c, w, atoms_->windowType, XCB_ATOM_ATOM, 32);
      k.state = getProperty(c, w, atoms_->state, XCB_ATOM_ATOM, 32);
    }
    if (withGeometry) {
      k.geometry = xcb_get_geometry(c, w);
      k.origin = xcb_translate_coordinates(c, w, root_, 0, 0);
      k.extents = getProperty(c, w, atoms_->frameExtents, XCB_ATOM_CARDINAL, 4);
    }
  }

  // Every reply is read, also of a window found gone, so that none is left behind in the connection.
  std::vector<X11Client> result;
  result.reserve(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const Cookies& k = cookies[i];
    X11Client client;
    client.window = windows[i];
    bool gone = false;
    if (known[i]) {
      client.pid = known[i]->pid;
      client.windowClass = known[i]->windowClass;
    } else {
      const auto pidReply = propertyReply(c, k.pid);
      gone = !pidReply;  // destroyed since the list was read
      const auto pid = items32(pidReply);
      if (!pid.empty()) client.pid = static_cast<std::int32_t>(pid.front());
      if (withClass) client.windowClass = classOf(propertyReply(c, k.wmClass));
      if (!gone) identities_[client.window] = Identity{client.pid, client.windowClass, withClass};
    }
    if (withState) {
      const auto attributes = take(xcb_get_window_attributes_reply, c, k.attributes);
      const auto types = items32(propertyReply(c, k.type));
      const auto states = items32(propertyReply(c, k.state));
      client.desktop = contains(types, atoms_->typeDesktop);
      if (contains(types, atoms_->typeDock)) {
        client.layer = 20;
      } else if (contains(states, atoms_->stateAbove) || contains(types, atoms_->typeUtility) ||
                 contains(types, atoms_->typeToolbar) || contains(types, atoms_->typeMenu)) {
        client.layer = 3;
      }
      client.onScreen = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                        !contains(states, atoms_->stateHidden);
    }
    if (withGeometry) {
      const auto geometry = take(xcb_get_geometry_reply, c, k.geometry);
      const auto origin = take(xcb_translate_coordinates_reply, c, k.origin);
      auto extents = items32(propertyReply(c, k.extents));
      extents.resize(4, 0);  // left, right, top, bottom
      if (geometry && origin) {
        const double border = geometry->border_width;
        client.frame = {origin->dst_x - border - extents[0], origin->dst_y - border - extents[2],
                        geometry->width + 2 * border + extents[0] + extents[1],
                        geometry->height + 2 * border + extents[2] + extents[3]};
      } else {
        gone = true;
      }
    }
    if (!gone) result.push_back(std::move(client));
  }
  return result;
}

bool X11ClientList::takeActiveWindowChange() {
  bool changed = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (notify->window == root_ && notify->atom == atoms_->activeWindow) changed = true;
    }
    std::free(event);
  }
  return changed;
}

}  // namespace nocten::linux_platform
