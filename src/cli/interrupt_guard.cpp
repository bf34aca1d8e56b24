// POSIX signal handling of the CLI: everything that touches signals is in this file.
#include "cli/interrupt_guard.h"

#include <unistd.h>

namespace tavelin::cli {
namespace {

constexpr char kRefusedInterrupt[] =
    "\ntavelin-cli: not stopping the update on Ctrl-C (SIGINT): stopping now would leave the "
    "controller unusable. Please wait until it ends.\n";
constexpr char kRefusedTerminate[] =
    "\ntavelin-cli: not stopping the update on SIGTERM: stopping now would leave the "
    "controller unusable. Please wait until it ends.\n";
constexpr char kRefusedHangUp[] =
    "\ntavelin-cli: not stopping the update on SIGHUP: stopping now would leave the "
    "controller unusable. Please wait until it ends.\n";
constexpr char kRefusedQuit[] =
    "\ntavelin-cli: not stopping the update on SIGQUIT: stopping now would leave the "
    "controller unusable. Please wait until it ends.\n";

template <std::size_t N>
void WriteToStderr(const char (&text)[N]) {
    const ssize_t ignored = ::write(STDERR_FILENO, text, N - 1);
    (void)ignored;
}

extern "C" void RefuseStop(int signal) {
    // Only async-signal-safe calls here.
    switch (signal) {
        case SIGTERM:
            return WriteToStderr(kRefusedTerminate);
        case SIGHUP:
            return WriteToStderr(kRefusedHangUp);
        case SIGQUIT:
            return WriteToStderr(kRefusedQuit);
        default:
            return WriteToStderr(kRefusedInterrupt);
    }
}

sigset_t GuardedSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : InterruptGuard::kGuardedSignals) sigaddset(&set, signal);
    return set;
}

}  // namespace

InterruptGuard::InterruptGuard() {
    struct sigaction action {};
    action.sa_handler = RefuseStop;
    action.sa_mask = GuardedSet();  // one warning at a time
    action.sa_flags = SA_RESTART;   // a refused stop must not fail a wait or a read
    for (int i = 0; i < kGuardedCount; ++i) {
        m_installed[i] = ::sigaction(kGuardedSignals[i], &action, &m_previous[i]) == 0;
    }
    const sigset_t guarded = GuardedSet();
    m_maskChanged = ::sigprocmask(SIG_UNBLOCK, &guarded, &m_previousMask) == 0;
}

InterruptGuard::~InterruptGuard() {
    if (m_maskChanged) ::sigprocmask(SIG_SETMASK, &m_previousMask, nullptr);
    for (int i = 0; i < kGuardedCount; ++i) {
        if (m_installed[i]) ::sigaction(kGuardedSignals[i], &m_previous[i], nullptr);
    }
}

void IgnoreBrokenPipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace tavelin::cli
