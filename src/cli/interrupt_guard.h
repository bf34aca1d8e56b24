#pragma once

#include <csignal>

namespace tavelin::cli {

// While alive, Ctrl-C (SIGINT) does not end the process: a controller cut off in the middle
// of its reflash is left without a working firmware. Each refused interrupt writes a one-line
// warning to stderr. The previous handling comes back when the guard ends.
class InterruptGuard {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

  private:
    struct sigaction m_previous {};
    bool m_installed = false;
};

}  // namespace tavelin::cli
