// SPDX-License-Identifier: Apache-2.0
#include "cli/cli_app.h"

int main(int argc, char** argv) {
    return tavelin::cli::RunCli(argc, argv);
}
