// Measures how long a command takes from its launch until every given point of the root window shows
// its colour (black unless one is given: the screens are covered), then stops it.
//   cover_probe <runs> <x,y[=RRGGBB]> [...] -- <command> [args...]
// The X server's root must not show those colours to begin with (Xvfb -wr).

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

struct Point {
  int x = 0, y = 0;
  unsigned long colour = 0;
};

bool shows(Display* display, const Point& p) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long value = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return value == p.colour;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <runs> <x,y>... -- <command> [args...]\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  std::vector<Point> points;
  int i = 2;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    Point p;
    const int read = std::sscanf(argv[i], "%d,%d=%lx", &p.x, &p.y, &p.colour);
    if (read >= 2) points.push_back(read == 3 ? p : Point{p.x, p.y, 0});
  }
  char** command = argv + i + 1;
  Display* display = XOpenDisplay(nullptr);
  if (!display || points.empty() || i >= argc - 1) return 2;

  std::vector<double> millis;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      execvp(command[0], command);
      _exit(127);
    }
    bool covered = false;
    while (!covered && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
      covered = std::all_of(points.begin(), points.end(), [&](const Point& p) { return shows(display, p); });
      if (!covered) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto end = std::chrono::steady_clock::now();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (covered) millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    // Let the server settle (the windows go with the killed client).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  XCloseDisplay(display);
  if (millis.empty()) {
    std::printf("never covered\n");
    return 1;
  }
  std::sort(millis.begin(), millis.end());
  std::printf("runs %zu  median %.1f ms  min %.1f ms  max %.1f ms  (launch to covered)\n", millis.size(),
              millis[millis.size() / 2], millis.front(), millis.back());
  return 0;
}
