// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace tavelin::gui {

// The requests to end a window program from outside it (POSIX: SIGINT, SIGTERM, SIGHUP,
// SIGQUIT), turned from signals into readable events: while alive, each such signal writes
// its number into a pipe whose read end the toolkit watches, so the program decides in its
// event loop, not in a signal handler. A run refuses them (cutting a reflash short leaves
// the controller without a working firmware); outside a run the program ends cleanly, its
// capture completed. The previous handling comes back when the object ends; one at a time.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The descriptor to watch for reading; -1 when the pipe could not be made (the signals
    // then keep their default action).
    [[nodiscard]] int ReadDescriptor() const { return m_read; }
    // The next signal received, or 0 when none is pending.
    [[nodiscard]] int Take();

  private:
    int m_read = -1;
};

// The log row (and stderr line) of a refused stop, naming the signal.
[[nodiscard]] std::string RefusedStopText(int signal);

}  // namespace tavelin::gui
