// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QStringList>
#include <vector>

#include "ui/window_services.h"

namespace tavelin::ui::qt {

// The file dialog's filters as Qt writes them: "Bin Files (*.bin)". "*.*" means every file
// where it comes from; on Linux it would hide names without a dot, so it becomes "*".
[[nodiscard]] QStringList NameFilters(const std::vector<FileFilter>& filters);

}  // namespace tavelin::ui::qt
