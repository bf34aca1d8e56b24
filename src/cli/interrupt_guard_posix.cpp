#include <csignal>

#include <unistd.h>

#include "cli/interrupt_guard.h"

namespace tavelin::cli {
namespace {

extern "C" void RefuseInterrupt(int) {
    // Only async-signal-safe calls here.
    const ssize_t ignored = ::write(STDERR_FILENO, kRefusedWarning, sizeof kRefusedWarning - 1);
    (void)ignored;
}

}  // namespace

struct InterruptGuard::Previous {
    struct sigaction action {};
    bool installed = false;
};

InterruptGuard::InterruptGuard() : m_previous(std::make_unique<Previous>()) {
    struct sigaction action {};
    action.sa_handler = RefuseInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a refused interrupt must not fail a wait or a read
    m_previous->installed = ::sigaction(SIGINT, &action, &m_previous->action) == 0;
}

InterruptGuard::~InterruptGuard() {
    if (m_previous->installed) ::sigaction(SIGINT, &m_previous->action, nullptr);
}

}  // namespace tavelin::cli
