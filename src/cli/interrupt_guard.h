// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>

namespace tavelin::cli {

// Written to stderr for each refused Ctrl-C, Ctrl-Break or console close on Windows; the POSIX
// guard names the signal it refused in the same sentence.
inline constexpr char kRefusedWarning[] =
    "\ntavelin-cli: not stopping the update on Ctrl-C: stopping now would leave the controller "
    "unusable. Please wait until it ends.\n";

// While alive, the requests that ask a program to stop do not end the process: a controller
// cut off in the middle of its reflash is left without a working firmware. Each refused
// request writes a one-line warning to stderr. The previous handling comes back when the
// guard ends. POSIX: SIGINT (Ctrl-C), SIGTERM, SIGHUP (the terminal went away) and SIGQUIT,
// unblocked for the guard's life so a stop requested before the run is answered too.
// Windows: Ctrl-C, Ctrl-Break and closing the console (interrupt_guard_win32.cpp).
class InterruptGuard {
  public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

  private:
    struct Previous;  // the platform's handling before the guard
    std::unique_ptr<Previous> m_previous;
};

// Writes to a closed stdout (a pipe whose reader went away) must fail as writes, not end the
// process in the middle of a reflash. Called once at start; nothing to do where no such
// signal exists.
void IgnoreBrokenPipe();

}  // namespace tavelin::cli
