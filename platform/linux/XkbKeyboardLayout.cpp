#include <cstdlib>
#include <optional>

#include "platform/linux/KeyCodes.h"
#include "platform/linux/LinuxServices.h"
#include "platform/linux/X11.h"

// xcb and xkbcommon come after every header that includes Qt.
#include <unistd.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace nocten::linux_platform {

namespace {

const char* orNull(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

bool isDeadKey(xkb_keysym_t sym) { return sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_greek; }

// The layout is read at the first lookup, not at construction: the nightly start that never draws
// keys makes no X connection for it.
class XkbKeyboardLayout final : public KeyboardLayout {
 public:
  explicit XkbKeyboardLayout(std::optional<XkbRuleNames> names) : names_(std::move(names)) {}
  ~XkbKeyboardLayout() override {
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
  }

  std::optional<std::string> characters(std::uint16_t keyCode) override {
    if (!resolved_) resolve();
    if (!state_) return std::nullopt;
    const auto x11 = x11KeycodeForMac(keyCode);
    if (!x11) return std::nullopt;
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_state_key_get_syms(state_, *x11, &syms);
    for (int i = 0; i < count; ++i) {
      if (isDeadKey(syms[i])) return std::nullopt;
    }
    char buffer[64];
    const int length = xkb_state_key_get_utf8(state_, *x11, buffer, sizeof buffer);
    if (length <= 0 || length >= static_cast<int>(sizeof buffer)) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
  }

  std::optional<std::string> modifierName(std::uint16_t keyCode) override {
    if (!resolved_) resolve();
    return modifierNameForMac(keyCode, rightAltIsAltGr());
  }

 private:
  // Whether the layout gives right Alt the third-level shift (or the mode switch), as most layouts
  // beyond US English do: its cap then reads AltGr.
  bool rightAltIsAltGr() const {
    if (!state_) return false;
    const auto x11 = x11KeycodeForMac(KeyCode::rightOption);
    if (!x11) return false;
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_state_key_get_syms(state_, *x11, &syms);
    for (int i = 0; i < count; ++i) {
      if (syms[i] == XKB_KEY_ISO_Level3_Shift || syms[i] == XKB_KEY_Mode_switch) return true;
    }
    return false;
  }

  void resolve() {
    resolved_ = true;
    xkb_layout_index_t group = 0;
    if (names_) {
      context_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
      if (!context_) return;
      const xkb_rule_names rmlvo{orNull(names_->rules), orNull(names_->model), orNull(names_->layout),
                                 orNull(names_->variant), orNull(names_->options)};
      keymap_ = xkb_keymap_new_from_names(context_, &rmlvo, XKB_KEYMAP_COMPILE_NO_FLAGS);
    } else {
      context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
      if (!context_) return;
      keymap_ = serverKeymap(group);
      const char* layout = std::getenv("XKB_DEFAULT_LAYOUT");
      if (!keymap_ && layout && *layout) {
        keymap_ = xkb_keymap_new_from_names(context_, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
      }
    }
    if (!keymap_) return;
    state_ = xkb_state_new(keymap_);
    // No modifiers, the server's current group.
    if (state_) xkb_state_update_mask(state_, 0, 0, 0, 0, 0, group);
  }

  xkb_keymap* serverKeymap(xkb_layout_index_t& group) {
    auto connect = [] {
      return static_cast<xcb_connection_t*>(
          connectInTime([] { return static_cast<void*>(xcb_connect(nullptr, nullptr)); }));
    };
    // nullptr: the server does not answer.
    xcb_connection_t* connection = connect();
    if (!connection) return nullptr;
    // A refusal right after another client's disconnect passes on a retry.
    for (int waitMs = 2; xcb_connection_has_error(connection) && waitMs <= 64 && displaySocketPresent();
         waitMs *= 2) {
      xcb_disconnect(connection);
      ::usleep(static_cast<useconds_t>(waitMs) * 1000);
      connection = connect();
      if (!connection) return nullptr;
    }
    xkb_keymap* keymap = nullptr;
    if (!xcb_connection_has_error(connection) &&
        xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr,
                                    nullptr)) {
      const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
      if (device >= 0) {
        keymap = xkb_x11_keymap_new_from_device(context_, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
      }
      if (keymap) {
        if (xkb_state* current = xkb_x11_state_new_from_device(keymap, connection, device)) {
          group = xkb_state_serialize_layout(current, XKB_STATE_LAYOUT_EFFECTIVE);
          xkb_state_unref(current);
        }
      }
    }
    xcb_disconnect(connection);
    return keymap;
  }

  std::optional<XkbRuleNames> names_;
  bool resolved_ = false;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
};

}  // namespace

std::unique_ptr<KeyboardLayout> makeKeyboardLayout() {
  return std::make_unique<XkbKeyboardLayout>(std::nullopt);
}

std::unique_ptr<KeyboardLayout> makeKeyboardLayout(const XkbRuleNames& names) {
  return std::make_unique<XkbKeyboardLayout>(names);
}

}  // namespace nocten::linux_platform
