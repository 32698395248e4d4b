// Measures how long a command takes from its launch until it has taken the keyboard and until every
// given point of the root window has turned black (the screens are covered), then stops it.
//   cover_probe <runs> <x,y> [<x,y> ...] -- <command> [args...]
// The X server's root must not be black to begin with (Xvfb -wr). The keyboard counts as taken when
// the probe's own focused window loses the focus to a grab (a focus-out of mode "grab"), which the
// probe sees without ever grabbing anything itself.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool black(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long value = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return value == 0;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void report(const char* what, std::vector<double> values) {
  if (values.empty()) {
    std::printf("%s: never\n", what);
    return;
  }
  std::sort(values.begin(), values.end());
  std::printf("%s: runs %zu  median %.1f ms  min %.1f ms  max %.1f ms\n", what, values.size(),
              values[values.size() / 2], values.front(), values.back());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <runs> <x,y>... -- <command> [args...]\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  std::vector<std::pair<int, int>> points;
  int i = 2;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    int x = 0, y = 0;
    if (std::sscanf(argv[i], "%d,%d", &x, &y) == 2) points.emplace_back(x, y);
  }
  char** command = argv + i + 1;
  Display* display = XOpenDisplay(nullptr);
  if (!display || points.empty() || i >= argc - 1) return 2;
  // The focused window of "the application the user is typing into", off the probed points.
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 300, 300, 50, 50, 0, 0,
                                            WhitePixel(display, DefaultScreen(display)));
  XSelectInput(display, window, FocusChangeMask);
  XMapWindow(display, window);
  XSync(display, False);

  std::vector<double> keyboard, covered;
  for (int run = 0; run < runs; ++run) {
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      freopen("/dev/null", "w", stdout);
      execvp(command[0], command);
      _exit(127);
    }
    bool taken = false, black_ = false;
    while ((!taken || !black_) && Clock::now() - start < std::chrono::seconds(20)) {
      while (!taken && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == FocusOut && event.xfocus.mode == NotifyGrab) {
          taken = true;
          keyboard.push_back(ms(Clock::now() - start));
        }
      }
      if (!black_ && std::all_of(points.begin(), points.end(),
                                 [&](auto p) { return black(display, p.first, p.second); })) {
        black_ = true;
        covered.push_back(ms(Clock::now() - start));
      }
      if (!taken || !black_) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Let the server settle (the windows and grabs go with the killed client).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  XCloseDisplay(display);
  report("launch to keyboard taken", keyboard);
  report("launch to covered", covered);
  return covered.empty() || keyboard.empty() ? 1 : 0;
}
