#pragma once

#include <memory>
#include <optional>

#include "core/RunLoop.h"
#include "guide/GrantelHostApp.h"
#include "guide/GrantelPanel.h"
#include "platform/Geometry.h"

namespace nocten {

class OverlayWindowController;

// The permission guide: opens System Settings at a privacy pane and keeps the guide panel over the
// System Settings window while System Settings is in front, until dismissed. Main thread only.
class GrantelAssistant {
 public:
  // The process-wide instance, made on first use and kept for the life of the process.
  static GrantelAssistant& shared();

  // A further, idle instance; the system uses only shared().
  GrantelAssistant();
  ~GrantelAssistant();
  GrantelAssistant(const GrantelAssistant&) = delete;
  GrantelAssistant& operator=(const GrantelAssistant&) = delete;

  // Starts a guide for the pane, replacing any current one. The panel flies in from the source
  // rectangle (screen coordinates) at its first showing; without one it just appears.
  void present(GrantelPanel panel, const GrantelHostApp& hostApp,
               const std::optional<Rect>& sourceFrameInScreen = std::nullopt);
  // Ends the current guide, if any. System Settings stays open.
  void dismiss();

  // The guide's own steps: follow the System Settings window every 0.15 s and at every application
  // switch, and place, show or hide the panel for where that window is now.
  void startTracking();
  void refreshPosition();

  static constexpr double kTrackingInterval = 0.15;

  // A guide is active exactly while the controller is set.
  [[nodiscard]] OverlayWindowController* overlayController() const { return overlayController_.get(); }
  [[nodiscard]] bool isTracking() const { return trackingTimer_ != nullptr; }
  [[nodiscard]] bool didPresentCurrentOverlay() const { return didPresentCurrentOverlay_; }

 private:
  // What the timer's and the notifications' queued refreshes hold: the assistant, weakly.
  struct Handle {
    GrantelAssistant* assistant;
  };
  void enqueueRefresh();

  std::shared_ptr<Handle> handle_;
  std::unique_ptr<OverlayWindowController> overlayController_;
  TimerRef trackingTimer_;
  std::optional<int> activationObserver_;
  std::optional<Rect> pendingSourceFrameInScreen_;
  bool didPresentCurrentOverlay_ = false;
};

}  // namespace nocten
