#include "tests/support/FakePlatform.h"

#include <QString>

#include "core/RunLoop.h"

namespace nocten::test {

namespace {
template <typename T, typename Base>
T& make(std::unique_ptr<Base>& slot) {
  auto object = std::make_unique<T>();
  T& ref = *object;
  slot = std::move(object);
  return ref;
}
}  // namespace

FakeWindow::~FakeWindow() { owner.live.erase(this); }

void FakeWindow::animateAlpha(double to, double duration, std::function<void()> completion) {
  owner.log("animate " + std::to_string(id) + " " + QString::number(to, 'f', 3).toStdString() + " " +
            QString::number(duration, 'f', 2).toStdString());
  // The animation lands at its end value when it completes, like a layer animation.
  FakeWindows* windows = &owner;
  FakeWindow* self = this;
  RunLoop::main().after(duration + owner.animationLag,
                        [windows, self, to, completion = std::move(completion)] {
                          if (windows->live.count(self)) self->alphaValue = to;
                          if (completion) completion();
                        });
}

void FakeWindow::makeKeyAndOrderFront() {
  visible = true;
  key = true;
  owner.log("key " + std::to_string(id));
}

void FakeWindow::orderFrontRegardless() {
  visible = true;
  owner.log("front " + std::to_string(id));
}

void FakeWindow::center() {
  centred = true;
  owner.log("center " + std::to_string(id));
}

void FakeWindow::close() {
  visible = false;
  key = false;
  owner.log("close " + std::to_string(id));
}

void FakeWindow::orderOut() {
  visible = false;
  key = false;
  owner.log("out " + std::to_string(id));
}

std::vector<FakeWindow*> FakeWindows::visibleWindows() const {
  std::vector<FakeWindow*> result;
  for (FakeWindow* window : live) {
    if (window->visible) result.push_back(window);
  }
  return result;
}

FakeTap::~FakeTap() { owner.live.erase(this); }

FakePlatform::FakePlatform()
    : output(make<FakeOutput>(context.output)),
      exit(make<FakeExit>(context.processExit)),
      bundle(make<FakeBundle>(context.bundle)),
      accessibility(make<FakeAccessibility>(context.accessibility)),
      processes(make<FakeProcesses>(context.processes)),
      application(make<FakeApplication>(context.application)),
      screens(make<FakeScreens>(context.screens)),
      windows(make<FakeWindows>(context.windows)),
      workspace(make<FakeWorkspace>(context.workspace)),
      keyboardTaps(make<FakeKeyboardTaps>(context.keyboardTaps)),
      keyState(make<FakeKeyState>(context.keyState)),
      idleTime(make<FakeIdleTime>(context.idleTime)),
      keyboardLayout(make<FakeKeyboardLayout>(context.keyboardLayout)),
      alerts(make<FakeAlerts>(context.alerts)),
      windowList(make<FakeWindowList>(context.windowList)),
      cursor(make<FakeCursorStack>(context.cursor)),
      fileOperations(make<FakeFileOperations>(context.fileOperations)),
      loginItems(make<FakeLoginItems>(context.loginItems)),
      appleScript(make<FakeAppleScript>(context.appleScript)) {}

}  // namespace nocten::test
