// SPDX-License-Identifier: Apache-2.0
#include "cli/console_start.h"

#include <cstdio>

namespace tavelin::cli {

bool IsOwnConsole(const ConsoleFacts& facts) {
    return facts.processesOnConsole == 1 && facts.inputIsConsole && facts.outputIsConsole;
}

void WaitForEnter() {
    for (int c = std::getchar(); c != '\n' && c != EOF; c = std::getchar()) {
    }
}

}  // namespace tavelin::cli
