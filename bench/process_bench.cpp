// Times whole processes: runs a command N times and reports the median, minimum and maximum wall
// time and the peak resident memory of the child.
//   process_bench <runs> <command> [args...]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <runs> <command> [args...]\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  std::vector<double> millis;
  long peakKiB = 0;
  int lastStatus = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      execvp(argv[2], argv + 2);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    peakKiB = std::max(peakKiB, usage.ru_maxrss);
    lastStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::sort(millis.begin(), millis.end());
  std::printf("runs %d  median %.1f ms  min %.1f ms  max %.1f ms  peak RSS %.1f MiB  exit %d\n", runs,
              millis[millis.size() / 2], millis.front(), millis.back(), peakKiB / 1024.0, lastStatus);
  return 0;
}
