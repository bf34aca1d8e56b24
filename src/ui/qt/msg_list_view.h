// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QTreeView>

#include "ui/my_msg_list.h"

class QAction;

namespace tavelin::ui::qt {

class MsgListModel;

// The message log on screen: a report list with the columns "Time" (120 px) and "Message"
// (880 px, or what is left of a wider view), every row in the colours of its level, and the newest
// row brought into view on every addition, also after the user scrolled away. Right-click offers
// "Copy" (the selected messages) and "Save log as...", and what the owner adds. The menu has no
// loop of its own, so it never holds up the caller of a message pump.
class MsgListView final : public QTreeView {
    Q_OBJECT

  public:
    static constexpr int kTimeColumnWidth = 120;
    static constexpr int kMessageColumnWidth = 880;

    explicit MsgListView(myMsgList& list, QWidget* parent = nullptr);

    [[nodiscard]] MsgListModel& Model() const { return *m_model; }
    [[nodiscard]] QAction& CopyAction() const { return *m_copy; }
    [[nodiscard]] QAction& SaveAction() const { return *m_save; }

    // Appends an action to the right-click menu, after a separator before the first one.
    void AddMenuAction(QAction* action);

    // The selected messages (every row of a message that has a row selected), or every row
    // when none is selected, one "time<TAB>message" a line.
    [[nodiscard]] QString SelectedText() const;
    [[nodiscard]] QString AllText() const;
    // Writes every row to a UTF-8 text file; false when the file cannot be written.
    [[nodiscard]] bool SaveTo(const QString& fileName) const;

  signals:
    // The right-click menu is about to open: the owner may enable or disable its actions.
    void menuAboutToShow();

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void CopySelection() const;
    void AskAndSave();
    void ShowNewest();

    myMsgList& m_list;
    MsgListModel* m_model;
    QAction* m_copy;
    QAction* m_save;
    QList<QAction*> m_ownerActions;
};

}  // namespace tavelin::ui::qt
