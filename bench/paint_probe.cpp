// Measures how long a command takes from its launch until given points of the root window show given
// colours (its window is on screen and drawn), then stops it.
//   paint_probe <runs> <x,y=RRGGBB> [...] -- <command> [args...]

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
#include <vector>

namespace {

struct Sample {
  int x, y;
  unsigned long rgb;
};

bool painted(Display* display, const std::vector<Sample>& samples) {
  return std::all_of(samples.begin(), samples.end(), [display](const Sample& s) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), s.x, s.y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const bool match = (XGetPixel(image, 0, 0) & 0xffffff) == s.rgb;
    XDestroyImage(image);
    return match;
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Sample> samples;
  int arg = 2;
  while (arg < argc && std::strcmp(argv[arg], "--") != 0) {
    Sample s{};
    if (std::sscanf(argv[arg++], "%d,%d=%lx", &s.x, &s.y, &s.rgb) == 3) samples.push_back(s);
  }
  Display* display = XOpenDisplay(nullptr);
  if (argc < 5 || samples.empty() || arg + 1 >= argc || !display) {
    std::fprintf(stderr, "usage: %s <runs> <x,y=RRGGBB>... -- <command> [args...]\n", argv[0]);
    return 2;
  }
  std::vector<double> times;
  for (int run = std::max(1, std::atoi(argv[1])); run > 0; --run) {
    const auto launched = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      execvp(argv[arg + 1], argv + arg + 1);
      _exit(127);
    }
    const auto giveUp = launched + std::chrono::seconds(20);
    bool shown = false;
    while (!(shown = painted(display, samples)) && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (shown)
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launched).count());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The server takes the killed client's windows away.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  XCloseDisplay(display);
  if (times.empty()) {
    std::printf("never painted\n");
    return 1;
  }
  std::sort(times.begin(), times.end());
  std::printf("runs %zu  median %.1f ms  min %.1f ms  max %.1f ms  (launch to painted)\n", times.size(),
              times[times.size() / 2], times.front(), times.back());
  return 0;
}
