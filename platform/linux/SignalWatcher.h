#pragma once

#include <functional>
#include <initializer_list>

namespace nocten::linux_platform {

// Signals read on the main loop through signalfd. block() must run before any thread starts, so that
// every thread inherits the mask and the signal can only be read, never delivered.
namespace SignalWatcher {
void block(std::initializer_list<int> signalNumbers);
void unblock(std::initializer_list<int> signalNumbers);
// Runs the action on the main loop each time the (blocked) signal arrives. Needs the Qt loop.
void watch(int signal, std::function<void()> action);
}  // namespace SignalWatcher

}  // namespace nocten::linux_platform
