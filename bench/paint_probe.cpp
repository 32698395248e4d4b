// Measures how long commands take from their launch until given points of the root window show given
// colours (the window is on screen and drawn), stopping each one then; one line per command.
//   paint_probe <runs> <x,y=RRGGBB> [...] -- <command> [args...] [-- <command> [args...] ...]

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
  // The commands, each after a "--".
  std::vector<std::vector<char*>> commands;
  for (; arg < argc; ++arg) {
    if (std::strcmp(argv[arg], "--") == 0) {
      commands.emplace_back();
    } else {
      commands.back().push_back(argv[arg]);
    }
  }
  std::erase_if(commands, [](const std::vector<char*>& command) { return command.empty(); });
  Display* display = XOpenDisplay(nullptr);
  if (argc < 5 || samples.empty() || commands.empty() || !display) {
    std::fprintf(stderr, "usage: %s <runs> <x,y=RRGGBB>... -- <command> [args...] [-- <command> ...]\n",
                 argv[0]);
    return 2;
  }
  for (auto& command : commands) command.push_back(nullptr);
  // The commands take turns, so that a change in the machine's load falls on each of them alike.
  std::vector<std::vector<double>> times(commands.size());
  for (int run = std::max(1, std::atoi(argv[1])); run > 0; --run) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const auto launched = std::chrono::steady_clock::now();
      const pid_t child = fork();
      if (child == 0) {
        execvp(commands[c][0], commands[c].data());
        _exit(127);
      }
      const auto giveUp = launched + std::chrono::seconds(20);
      bool shown = false;
      while (!(shown = painted(display, samples)) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (shown)
        times[c].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - launched).count());
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      // The server takes the killed client's windows away.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }
  XCloseDisplay(display);
  int status = 0;
  for (auto& t : times) {
    if (t.empty()) {
      std::printf("never painted\n");
      status = 1;
      continue;
    }
    std::sort(t.begin(), t.end());
    std::printf("runs %zu  median %.1f ms  min %.1f ms  max %.1f ms  (launch to painted)\n", t.size(),
                t[t.size() / 2], t.front(), t.back());
  }
  return status;
}
