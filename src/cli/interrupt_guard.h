#pragma once

#include <memory>

namespace tavelin::cli {

// Written to stderr for each refused interrupt, on every platform.
inline constexpr char kRefusedWarning[] =
    "\ntavelin-cli: not interrupting the update: stopping now would leave the controller "
    "unusable. Please wait until it ends.\n";

// While alive, Ctrl-C does not end the process: a controller cut off in the middle of its
// reflash is left without a working firmware. Each refused interrupt writes kRefusedWarning
// to stderr. The previous handling comes back when the guard ends. POSIX: SIGINT. Windows:
// Ctrl-C, Ctrl-Break and closing the console (interrupt_guard_win32.cpp).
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

}  // namespace tavelin::cli
