// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/item_color.h"
#include "ui/message_log.h"

namespace tavelin::ui {

// The message log as a model: rows of (time, text), each with its colours, only ever
// appended. A view subscribes to learn of new rows and shows the newest one.
class myMsgList final : public MessageLog {
  public:
    struct Row {
        std::string time;  // "HH:MM:SS", 24-hour
        std::string text;

        friend bool operator==(const Row&, const Row&) = default;
    };

    // The local time of day; read once per AddMsg call.
    using TimeSource = std::function<std::tm()>;
    // Rows [first, first + count) were appended; the view should scroll the last into view.
    using RowsAddedHandler = std::function<void(std::size_t first, std::size_t count)>;

    myMsgList();
    explicit myMsgList(TimeSource timeSource);

    // One row per line of the text, all with the same time and the level's colours: 0 dark
    // blue, 2 red, 4 green, 3 white on navy, 1 and any other level black, all on white but 3.
    void AddMsg(int level, std::string_view text) override;

    [[nodiscard]] const std::vector<Row>& Rows() const { return m_rows; }
    [[nodiscard]] std::size_t RowCount() const { return m_rows.size(); }
    // The rows that one AddMsg call made, as [first, first + count), for the given row.
    [[nodiscard]] std::pair<std::size_t, std::size_t> MessageRows(std::size_t row) const;
    // The whole text of the message the row belongs to, its lines joined by "\n".
    [[nodiscard]] std::string MessageText(std::size_t row) const;
    // "time<TAB>text" lines, each ended by "\n": the whole messages of the given rows, or every
    // row when none is given. What "Copy" and "Save log as..." write.
    [[nodiscard]] std::string RowsText(const std::vector<std::size_t>& rows) const;
    [[nodiscard]] static item_color ColorsForLevel(int level);
    void Subscribe(RowsAddedHandler handler);

    std::vector<item_color> m_itemColors;  // entry i colours row i

  private:
    TimeSource m_timeSource;
    std::vector<Row> m_rows;
    std::vector<std::size_t> m_messageStart;  // entry i: the first row of row i's message
    std::vector<RowsAddedHandler> m_subscribers;
};

// "HH:MM:SS" on the 24-hour clock, whatever locale the process runs in.
[[nodiscard]] std::string FormatTimeOfDay(const std::tm& time);
// The local time now.
[[nodiscard]] std::tm LocalTimeNow();

}  // namespace tavelin::ui
