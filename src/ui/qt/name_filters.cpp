// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/name_filters.h"

namespace tavelin::ui::qt {

namespace {

// Turns the program's file filters into Qt filter strings in the same order, one for each.
QString Pattern(const std::string& pattern) {
    if (pattern == "*.*") return QStringLiteral("*");
    return QString::fromStdString(pattern);
}

}  // namespace

QStringList NameFilters(const std::vector<FileFilter>& filters) {
    QStringList names;
    for (const FileFilter& filter : filters) {
        // Both values go in with one call, so a "%2" inside the name is not replaced.
        names << QStringLiteral("%1 (%2)").arg(QString::fromStdString(filter.name),
                                               Pattern(filter.pattern));
    }
    return names;
}

}  // namespace tavelin::ui::qt
