// SPDX-License-Identifier: Apache-2.0
#include "base/diag_sink.h"

#include <cstdio>

namespace tavelin {

void StderrDiagSink::Write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (m_lineEndPerCall) std::fputc('\n', stderr);
}

std::string RecordingDiagSink::Text() const {
    std::string all;
    for (const auto& call : m_calls) all += call;
    return all;
}

}  // namespace tavelin
