#include "platform/program_runner.h"

#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/ansi_text.h"
#include "platform/exceptions.h"

extern char** environ;

namespace zel {
namespace {

constexpr int kWaitSliceMs = 100;

enum class SliceResult { kStillRunning, kEnded };

// Waits up to one slice for the child to end; reaps it when it has.
class ChildWaiter {
 public:
  explicit ChildWaiter(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#endif
  }
  ~ChildWaiter() {
    if (pidfd_ >= 0) close(pidfd_);
  }
  ChildWaiter(const ChildWaiter&) = delete;
  ChildWaiter& operator=(const ChildWaiter&) = delete;

  SliceResult WaitSlice() {
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      const int ready = poll(&p, 1, kWaitSliceMs);
      if (ready == 0) return SliceResult::kStillRunning;
      if (ready < 0 && errno == EINTR) return WaitSlice();
      if (ready < 0) {  // the wait failed: stop waiting, leave the child to the reaper
        Abandon();
        return SliceResult::kEnded;
      }
      return Reap(0) ? SliceResult::kEnded : SliceResult::kStillRunning;
    }
    // No process descriptors: look in short steps.
    for (int waited = 0; waited < kWaitSliceMs; waited += 10) {
      if (Reap(WNOHANG)) return SliceResult::kEnded;
      usleep(10 * 1000);
    }
    return Reap(WNOHANG) ? SliceResult::kEnded : SliceResult::kStillRunning;
  }

  // Leaves a still running child to a helper thread that reaps it when it ends.
  void Abandon() {
    const pid_t pid = pid_;
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }

 private:
  // True when the child has ended (or can no longer be waited for).
  bool Reap(int options) {
    int status = 0;
    for (;;) {
      const pid_t r = waitpid(pid_, &status, options);
      if (r == pid_) return true;
      if (r == 0) return false;
      if (errno != EINTR) return true;  // ECHILD: reaped elsewhere
    }
  }

  pid_t pid_;
  int pidfd_ = -1;
};

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

bool RunAndWait(const std::string& program_file, const std::string& argument_text, UiHost& ui) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program_file.c_str()));
  if (!argument_text.empty()) argv.push_back(const_cast<char*>(argument_text.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  if (posix_spawn(&pid, program_file.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;

  ChildWaiter waiter(pid);
  for (;;) {
    if (waiter.WaitSlice() == SliceResult::kEnded) break;
    ui.ProcessPendingEvents();
    if (ui.Terminated()) {
      waiter.Abandon();
      break;
    }
  }
  return true;
}

void RunSiblingProgram(const std::string& program_file, const std::string& argument_text,
                       const std::string& display_name, UiHost& ui) {
  if (!FileExists(program_file)) {
    ui.ShowMessageBox(display_name + Ansi(" não instalado"), "ERRO", 16);
    Abort();
  }
  RunAndWait(program_file, std::string(kSiblingArgumentPrefix) + argument_text, ui);
}

}  // namespace zel
