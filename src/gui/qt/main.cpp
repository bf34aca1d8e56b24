// SPDX-License-Identifier: Apache-2.0
// tavelin: the window program. Runs on simulated controllers with --simulate, otherwise on
// the real USB backend when the build has one.
#include <string>
#include <vector>

#include "base/file_size_signal.h"
#include "base/standard_descriptors.h"
#include "gui/qt/qt_window_host.h"
#include "gui/window_program.h"

int main(int argc, char* argv[]) {
    // Before the toolkit opens its connections and files.
    tavelin::OpenStandardDescriptors();
    tavelin::IgnoreFileSizeSignal();
    tavelin::gui::QtWindowHost host(argc, argv);
    return tavelin::gui::RunWindowProgram(host, std::vector<std::string>(argv + 1, argv + argc));
}
