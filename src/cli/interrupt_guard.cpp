#include "cli/interrupt_guard.h"

#include <unistd.h>

namespace tavelin::cli {
namespace {

constexpr char kRefusedWarning[] =
    "\ntavelin-cli: not interrupting the update: stopping now would leave the controller "
    "unusable. Please wait until it ends.\n";

extern "C" void RefuseInterrupt(int) {
    // Only async-signal-safe calls here.
    const ssize_t ignored = ::write(STDERR_FILENO, kRefusedWarning, sizeof kRefusedWarning - 1);
    (void)ignored;
}

}  // namespace

InterruptGuard::InterruptGuard() {
    struct sigaction action {};
    action.sa_handler = RefuseInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a refused interrupt must not fail a wait or a read
    m_installed = ::sigaction(SIGINT, &action, &m_previous) == 0;
}

InterruptGuard::~InterruptGuard() {
    if (m_installed) ::sigaction(SIGINT, &m_previous, nullptr);
}

}  // namespace tavelin::cli
