// SPDX-License-Identifier: Apache-2.0
// POSIX signal handling of the CLI: everything that touches signals is in this file.
#include <csignal>

#include <unistd.h>

#include <cstddef>

#include "cli/interrupt_guard.h"

namespace tavelin::cli {
namespace {

constexpr int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kGuardedCount = sizeof kGuardedSignals / sizeof kGuardedSignals[0];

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
    for (const int signal : kGuardedSignals) sigaddset(&set, signal);
    return set;
}

}  // namespace

struct InterruptGuard::Previous {
    struct sigaction actions[kGuardedCount] {};
    bool installed[kGuardedCount] = {};
    sigset_t mask{};
    bool maskChanged = false;
};

InterruptGuard::InterruptGuard() : m_previous(std::make_unique<Previous>()) {
    struct sigaction action {};
    action.sa_handler = RefuseStop;
    action.sa_mask = GuardedSet();  // one warning at a time
    action.sa_flags = SA_RESTART;   // a refused stop must not fail a wait or a read
    for (std::size_t i = 0; i < kGuardedCount; ++i) {
        m_previous->installed[i] =
            ::sigaction(kGuardedSignals[i], &action, &m_previous->actions[i]) == 0;
    }
    const sigset_t guarded = GuardedSet();
    m_previous->maskChanged = ::sigprocmask(SIG_UNBLOCK, &guarded, &m_previous->mask) == 0;
}

InterruptGuard::~InterruptGuard() {
    if (m_previous->maskChanged) ::sigprocmask(SIG_SETMASK, &m_previous->mask, nullptr);
    for (std::size_t i = 0; i < kGuardedCount; ++i) {
        if (m_previous->installed[i])
            ::sigaction(kGuardedSignals[i], &m_previous->actions[i], nullptr);
    }
}

void IgnoreBrokenPipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace tavelin::cli
