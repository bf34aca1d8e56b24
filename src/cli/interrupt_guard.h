#pragma once

#include <csignal>

namespace tavelin::cli {

// While alive, the signals that ask a program to stop (SIGINT from Ctrl-C, SIGTERM, SIGHUP
// when the terminal goes away, SIGQUIT) do not end the process: a controller cut off in the
// middle of its reflash is left without a working firmware. Each refused signal writes a
// one-line warning to stderr. The guard also unblocks these signals, so a stop requested
// before the run started is answered with the warning rather than left pending. The
// previous handling and signal mask come back when the guard ends.
class InterruptGuard {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    static constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    static constexpr int kGuardedCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];

  private:
    struct sigaction m_previous[kGuardedCount] {};
    bool m_installed[kGuardedCount] = {};
    sigset_t m_previousMask{};
    bool m_maskChanged = false;
};

// Writes to a closed stdout (a pipe whose reader went away) must fail as writes, not end the
// process in the middle of a reflash. Called once at start.
void IgnoreBrokenPipe();

}  // namespace tavelin::cli
