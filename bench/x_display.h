// An X display for the benchmarks that run the window: the one of $DISPLAY when set, else a
// private Xvfb display (the first free number from :120 on) started with the object, waited for up
// to 10 s, and stopped with it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace bench {

class Display {
 public:
  Display() {
    if (const char* d = std::getenv("DISPLAY"); d != nullptr && *d != '\0') return;
    int n = 120;
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
    const std::string name = ":" + std::to_string(n);
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen("/dev/null", "w", stderr);
      ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 100 && !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n));
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::setenv("DISPLAY", name.c_str(), 1);
  }
  ~Display() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace bench
