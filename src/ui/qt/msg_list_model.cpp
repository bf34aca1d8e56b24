// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/msg_list_model.h"

#include "ui/qt/color_ref.h"

namespace tavelin::ui::qt {

// Serves the log to Qt views straight from the list, without copying the rows. The constructor
// takes the rows already there and subscribes for later ones; OnRowsAdded then announces each
// addition and emits rowsAppended. Text and tooltips come from data, which leaves the other roles
// to ColorData.
MsgListModel::MsgListModel(myMsgList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_rowCount(static_cast<int>(list.RowCount())) {
    m_list.Subscribe([this](std::size_t first, std::size_t count) { OnRowsAdded(first, count); });
}

int MsgListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a tree view asking below a row must get 0.
    return parent.isValid() ? 0 : m_rowCount;
}

int MsgListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant MsgListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rowCount) return {};
    const auto& row = m_list.Rows()[static_cast<std::size_t>(index.row())];
    // The time column's tooltip is its own text; the message column's tooltip is handled further
    // down.
    if (role == Qt::DisplayRole || (role == Qt::ToolTipRole && index.column() == kColumnTime)) {
        const std::string& text = index.column() == kColumnTime ? row.time : row.text;
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    // A message written as several short rows shows whole in the tooltip of each.
    if (role == Qt::ToolTipRole) {
        return QString::fromStdString(m_list.MessageText(static_cast<std::size_t>(index.row())));
    }
    return ColorData(index.row(), role);
}

QVariant MsgListModel::ColorData(int row, int role) const {
    const auto& colors = m_list.m_itemColors;
    // A row without a colour record keeps the view's own colours.
    if (static_cast<std::size_t>(row) >= colors.size()) return {};
    const item_color& color = colors[static_cast<std::size_t>(row)];
    if (role == Qt::ForegroundRole) return ToQColor(color.text_color);
    if (role == Qt::BackgroundRole) return ToQColor(color.bk_color);
    return {};
}

QVariant MsgListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == kColumnTime) return QStringLiteral("Time");
    if (section == kColumnMessage) return QStringLiteral("Message");
    return {};
}

void MsgListModel::OnRowsAdded(std::size_t first, std::size_t count) {
    if (count == 0) return;
    // With 5 rows known, first 5 and count 3 give last 7, and m_rowCount becomes 8.
    const int last = static_cast<int>(first + count) - 1;
    // Qt needs the count to change between the begin and end calls, or views lose track of the
    // rows.
    beginInsertRows({}, m_rowCount, last);
    m_rowCount = last + 1;
    endInsertRows();
    // Sent after endInsertRows, so a listener can already scroll to the new row.
    emit rowsAppended(last);
}

}  // namespace tavelin::ui::qt
