// SPDX-License-Identifier: Apache-2.0
#include "ui/my_msg_list.h"

#include "base/local_time.h"
#include "base/log_level.h"
#include "base/log_lines.h"

#include <array>
#include <set>
#include <utility>

namespace tavelin::ui {

myMsgList::myMsgList() : myMsgList(&LocalTimeNow) {}

myMsgList::myMsgList(TimeSource timeSource) : m_timeSource(std::move(timeSource)) {}

void myMsgList::AddMsg(int level, std::string_view text) {
    const std::string time = FormatTimeOfDay(m_timeSource());
    const item_color colors = ColorsForLevel(level);
    const std::size_t first = m_rows.size();
    for (std::string& line : SplitLogLines(text)) {
        m_rows.push_back(Row{time, std::move(line)});
        m_itemColors.push_back(colors);
        m_messageStart.push_back(first);
    }
    for (const RowsAddedHandler& handler : m_subscribers) handler(first, m_rows.size() - first);
}

std::pair<std::size_t, std::size_t> myMsgList::MessageRows(std::size_t row) const {
    if (row >= m_rows.size()) return {row, 0};
    const std::size_t first = m_messageStart[row];
    std::size_t end = row + 1;
    while (end < m_rows.size() && m_messageStart[end] == first) ++end;
    return {first, end - first};
}

std::string myMsgList::MessageText(std::size_t row) const {
    const auto [first, count] = MessageRows(row);
    std::string text;
    for (std::size_t i = first; i < first + count; ++i) {
        if (i > first) text += '\n';
        text += m_rows[i].text;
    }
    return text;
}

std::string myMsgList::RowsText(const std::vector<std::size_t>& rows) const {
    std::set<std::size_t> chosen;
    for (const std::size_t row : rows) {
        const auto [first, count] = MessageRows(row);
        for (std::size_t i = first; i < first + count; ++i) chosen.insert(i);
    }
    if (rows.empty()) {
        for (std::size_t i = 0; i < m_rows.size(); ++i) chosen.insert(i);
    }
    std::string text;
    for (const std::size_t row : chosen) text += m_rows[row].time + '\t' + m_rows[row].text + '\n';
    return text;
}

item_color myMsgList::ColorsForLevel(int level) {
    constexpr ColorRef kWhite = Rgb(255, 255, 255);
    switch (level) {
        case kLevelInfo:
            return {kWhite, Rgb(0, 0, 192)};
        case kLevelError:
            return {kWhite, Rgb(255, 0, 0)};
        case kLevelTitle:
            return {Rgb(0, 0, 128), kWhite};
        case kLevelSuccess:
            return {kWhite, Rgb(0, 128, 0)};
        default:
            return {kWhite, Rgb(0, 0, 0)};
    }
}

void myMsgList::Subscribe(RowsAddedHandler handler) {
    m_subscribers.push_back(std::move(handler));
}

std::string FormatTimeOfDay(const std::tm& time) {
    std::array<char, 80> buffer{};
    const std::size_t length = std::strftime(buffer.data(), buffer.size(), "%H:%M:%S", &time);
    return std::string(buffer.data(), length);
}

std::tm LocalTimeNow() {
    return LocalTime(std::time(nullptr));
}

}  // namespace tavelin::ui
