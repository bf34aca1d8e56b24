// SPDX-License-Identifier: Apache-2.0
#include "cli/debug_channel.h"

namespace tavelin::cli {

std::unique_ptr<DiagSink> PlatformDebugChannel(std::unique_ptr<DiagSink> shown) {
    return shown;
}

}  // namespace tavelin::cli
