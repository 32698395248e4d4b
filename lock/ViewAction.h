#pragma once

#include <QObject>
#include <functional>

namespace nocten {

// An action a view can run (a button's), handed to QML as an object with one invokable.
class ViewAction final : public QObject {
  Q_OBJECT
 public:
  ViewAction(std::function<void()> action, QObject* parent) : QObject(parent), action_(std::move(action)) {}
  Q_INVOKABLE void trigger() {
    if (action_) action_();
  }

 private:
  std::function<void()> action_;
};

}  // namespace nocten
