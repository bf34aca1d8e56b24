// SPDX-License-Identifier: Apache-2.0
// The template table the Qt layout reads, held to the Win32 resource script it mirrors.
#include "dialog_geometry/dialog_templates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tavelin::dialog_geometry::templates {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// `\r` is among the blanks because the script is read in binary mode and `getline` takes off just
// the `\n`. A text of nothing but blanks gives an empty string.
std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The comma-separated fields of a statement, quotes removed from quoted ones.
std::vector<std::string> Fields(std::string_view text) {
    // Begins with one empty field, so `back()` is valid from the first character on.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (const char c : text) {
        // A quote switches the state and is itself dropped; a comma inside quotes stays part of
        // its field.
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    for (std::string& field : fields) field = Trim(field);
    return fields;
}

// Reads four numbers from index `first` and ignores what follows, such as `NOT WS_VISIBLE`. With
// too few fields it returns -1 for all four, which shows up as a difference instead of a read past
// the end. `stoi` throws on a field that does not start with a number.
DuRect RectAt(const std::vector<std::string>& fields, std::size_t first) {
    if (fields.size() < first + 4) return {-1, -1, -1, -1};
    return {std::stoi(fields[first]), std::stoi(fields[first + 1]), std::stoi(fields[first + 2]),
            std::stoi(fields[first + 3])};
}

// One control statement of a DIALOGEX block, as the table describes it.
Control ControlOf(const std::string& statement, std::vector<std::string>& storage) {
    const auto blank = statement.find_first_of(" \t");
    const std::string keyword = statement.substr(0, blank);
    // The fields live in the caller's vector so that they outlast this call; the vector must be
    // kept as long as the returned Control is used.
    storage = Fields(statement.substr(blank + 1));
    // CONTROL has text, id, class and style before the rectangle, so its numbers begin at index 4.
    // For IDC_HELP_LINK that is 7, 31, 361, 18.
    if (keyword == "CONTROL") return {storage[1], storage[0], RectAt(storage, 4)};
    // These statements carry no text: the id comes first and the rectangle follows at index 1.
    if (keyword == "EDITTEXT" || keyword == "COMBOBOX" || keyword == "LISTBOX")
        return {storage[0], "", RectAt(storage, 1)};
    // The remaining keywords, such as PUSHBUTTON and CTEXT, have text, id, then the rectangle.
    return {storage[1], storage[0], RectAt(storage, 2)};
}

// Comparison and report share this form, so whatever counts as a difference is visible in the
// message.
std::string Describe(const Control& control) {
    std::ostringstream out;
    out << control.id << " \"" << control.text << "\" " << control.rect.x << "," << control.rect.y
        << "," << control.rect.width << "," << control.rect.height;
    return out.str();
}

std::string Describe(const DuRect& rect) {
    return Describe(Control{"", "", rect});
}

// How the template `table.id` of the resource script `rc` differs from `table`: one line per
// difference, none when they agree.
std::vector<std::string> Differences(const std::string& rc, const Template& table) {
    std::istringstream lines(rc);
    std::string line;
    const std::string head = std::string(table.id) + " DIALOGEX";
    while (std::getline(lines, line) && line.rfind(head, 0) != 0) {
    }
    // The loop above also ends when the script runs out, so the line has to be tested again to
    // tell a match from the end.
    if (line.rfind(head, 0) != 0) return {"no template " + std::string(table.id)};
    std::vector<std::string> differences;
    const DuRect size = RectAt(Fields(line.substr(head.size())), 0);
    if (!(size == table.rect))
        differences.push_back("size: .rc " + Describe(size) + ", table " + Describe(table.rect));
    // Passes over the statements between the head and the control block, such as style or font.
    while (std::getline(lines, line) && Trim(line) != "BEGIN") {
    }
    std::size_t index = 0;
    while (std::getline(lines, line) && Trim(line) != "END") {
        std::vector<std::string> storage;
        const Control control = ControlOf(Trim(line), storage);
        const std::string found = Describe(control);
        // Compared by position, so the order of the controls counts too. A script with more
        // controls than the table is reported against "nothing".
        const std::string wanted =
            index < table.controls.size() ? Describe(table.controls[index]) : "nothing";
        if (found != wanted) differences.push_back(".rc " + found + ", table " + wanted);
        ++index;
    }
    // Controls the table still has after END are missing from the script.
    for (; index < table.controls.size(); ++index)
        differences.push_back(".rc nothing, table " + Describe(table.controls[index]));
    return differences;
}

std::string ResourceScript() {
    std::ifstream in(TAVELIN_RC_PATH, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(DialogTemplates, TableMatchesTheResourceScript) {
    const std::string rc = ResourceScript();
    // An unreadable file gives an empty string; stopping here names the path instead of reporting
    // missing templates.
    ASSERT_FALSE(rc.empty()) << "cannot read " << TAVELIN_RC_PATH;
    EXPECT_THAT(Differences(rc, main_dialog::kTemplate), IsEmpty());
    EXPECT_THAT(Differences(rc, help_dialog::kTemplate), IsEmpty());
}

// The check itself: a script moved by one unit, or missing a control, is told apart.
TEST(DialogTemplates, OneChangedCoordinateIsFound) {
    const std::string rc = R"(IDD_HELP_DIALOG DIALOGEX 0, 0, 375, 90
BEGIN
    DEFPUSHBUTTON   "Close", IDOK, 129, 69, 50, 14, NOT WS_VISIBLE
    PUSHBUTTON      "取消", IDCANCEL, 75, 69, 50, 14, NOT WS_VISIBLE
    CONTROL         "MfcLink1", IDC_HELP_LINK, "Static", SS_LEFT | SS_NOTIFY, 7, 31, 361, 18
    CTEXT           "Static", IDC_HELP_TIP, 7, 7, 361, 22, WS_GROUP
    PUSHBUTTON      "Close", IDC_HELP_CLOSE, 318, 55, 50, 29
END
)";
    EXPECT_THAT(Differences(rc, help_dialog::kTemplate),
                ElementsAre(".rc IDC_HELP_CLOSE \"Close\" 318,55,50,29, table IDC_HELP_CLOSE "
                            "\"Close\" 318,54,50,29"));
    // Cuts the script before its last control. The search text includes the leading blanks and the
    // caption, so neither DEFPUSHBUTTON "Close" nor the other PUSHBUTTON matches. The cut takes
    // END away too, so it is put back.
    const std::string shorter = rc.substr(0, rc.find("    PUSHBUTTON      \"Close\"")) + "END\n";
    EXPECT_THAT(Differences(shorter, help_dialog::kTemplate),
                ElementsAre(".rc nothing, table IDC_HELP_CLOSE \"Close\" 318,54,50,29"));
}

}  // namespace
}  // namespace tavelin::dialog_geometry::templates
