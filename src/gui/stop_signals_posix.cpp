// SPDX-License-Identifier: Apache-2.0
// POSIX signal handling of the window program: everything that touches signals is here.
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>

#include "gui/stop_signals.h"

namespace tavelin::gui {
namespace {

constexpr std::array<int, 4> kStopSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Written by the handler, which may only use async-signal-safe calls and globals.
volatile std::sig_atomic_t g_writeEnd = -1;
std::array<struct sigaction, kStopSignals.size()> g_previous{};

extern "C" void ForwardSignal(int signal) {
    const unsigned char number = static_cast<unsigned char>(signal);
    const ssize_t ignored = ::write(g_writeEnd, &number, 1);
    (void)ignored;
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGQUIT:
            return "SIGQUIT";
        default:
            return "Ctrl-C (SIGINT)";
    }
}

}  // namespace

StopSignals::StopSignals() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_read = ends[0];
    g_writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = ForwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a stop request must not fail a wait or a read
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        ::sigaction(kStopSignals[i], &action, &g_previous[i]);
    }
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : kStopSignals) sigaddset(&stops, signal);
    ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

StopSignals::~StopSignals() {
    if (m_read < 0) return;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
        ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
    }
    ::close(g_writeEnd);
    g_writeEnd = -1;
    ::close(m_read);
}

int StopSignals::Take() {
    unsigned char number = 0;
    return m_read >= 0 && ::read(m_read, &number, 1) == 1 ? number : 0;
}

std::string RefusedStopText(int signal) {
    return std::string("Not stopping the update on ") + SignalName(signal) +
           ": stopping now would leave the controller unusable. Please wait until it ends.";
}

}  // namespace tavelin::gui
