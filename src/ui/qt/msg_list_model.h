// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QAbstractTableModel>

#include "ui/my_msg_list.h"

namespace tavelin::ui::qt {

// The log rows as a two-column table (time, message), each row in its own colours. Follows
// the list as rows are appended; the list must outlive the model.
class MsgListModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { kColumnTime = 0, kColumnMessage = 1, kColumnCount = 2 };

    explicit MsgListModel(myMsgList& list, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

  signals:
    // Rows were appended; the newest should be shown.
    void rowsAppended(int last);

  private:
    void OnRowsAdded(std::size_t first, std::size_t count);
    [[nodiscard]] QVariant ColorData(int row, int role) const;

    myMsgList& m_list;
    // The rows the view knows of; the list has grown already when it tells us.
    int m_rowCount = 0;
};

}  // namespace tavelin::ui::qt
