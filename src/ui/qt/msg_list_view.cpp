// SPDX-License-Identifier: Apache-2.0
#include "ui/qt/msg_list_view.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <vector>

#include "ui/qt/msg_list_model.h"

namespace tavelin::ui::qt {

namespace {

// Draws the focus only on a selected row: the current row of a focused list would otherwise
// be filled over its own colours (the green title row read green on blue).
class FocusOnSelectionDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    // Changes only how the item is drawn; the current index and keyboard navigation stay as they
    // are.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(option->state & QStyle::State_Selected)) option->state &= ~QStyle::State_HasFocus;
    }
};

}  // namespace

// The model, the delegate and both actions are children of the view and are deleted with it. The
// list is only referenced, so it must outlive the view.
MsgListView::MsgListView(myMsgList& list, QWidget* parent)
    : QTreeView(parent),
      m_list(list),
      m_model(new MsgListModel(list, this)),
      m_copy(new QAction(QStringLiteral("Copy"), this)),
      m_save(new QAction(QStringLiteral("Save log as..."), this)) {
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view skip measuring each row, which keeps a long log quick; it requires all rows to
    // be equally high.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(false);
    setItemDelegate(new FocusOnSelectionDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The message column's width is set in resizeEvent; a stretched last section would override it
    // and could shrink below the minimum.
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setColumnWidth(MsgListModel::kColumnTime, kTimeColumnWidth);
    setColumnWidth(MsgListModel::kColumnMessage, kMessageColumnWidth);

    m_copy->setObjectName(QStringLiteral("actionCopy"));
    m_copy->setShortcut(QKeySequence::Copy);
    // The copy key acts only while this view has the focus, so other widgets in the window keep
    // their own.
    m_copy->setShortcutContext(Qt::WidgetShortcut);
    // A shortcut works only once its action belongs to a widget; being in the menu now and then is
    // not enough.
    addAction(m_copy);
    m_save->setObjectName(QStringLiteral("actionSaveLog"));
    connect(m_copy, &QAction::triggered, this, &MsgListView::CopySelection);
    connect(m_save, &QAction::triggered, this, &MsgListView::AskAndSave);
    connect(m_model, &MsgListModel::rowsAppended, this, &MsgListView::ShowNewest);
}

// Only the pointer is kept and it is used at every opening of the menu, so the action must stay
// alive as long as the view can open one.
void MsgListView::AddMenuAction(QAction* action) {
    m_ownerActions << action;
}

// With nothing selected the vector stays empty, which is the same request AllText makes for every
// row.
QString MsgListView::SelectedText() const {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    return QString::fromStdString(m_list.RowsText(rows));
}

QString MsgListView::AllText() const {
    return QString::fromStdString(m_list.RowsText({}));
}

bool MsgListView::SaveTo(const QString& fileName) const {
    QFile file(fileName);
    // Truncate empties an existing file on opening, so a write that fails later does not leave the
    // old content behind.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    const QByteArray bytes = AllText().toUtf8();
    // The write may only reach QFile's buffer; flushing here brings a late error into the result,
    // where the destructor would drop it.
    return file.write(bytes) == bytes.size() && file.flush();
}

void MsgListView::contextMenuEvent(QContextMenuEvent* event) {
    // Made anew for each opening and deleted on closing. It must be on the heap because popup
    // returns while the menu is still open; the actions are not the menu's children and survive
    // it.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("logContextMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_copy->setEnabled(m_model->rowCount() > 0);
    m_save->setEnabled(m_model->rowCount() > 0);
    menu->addAction(m_copy);
    menu->addAction(m_save);
    if (!m_ownerActions.isEmpty()) menu->addSeparator();
    menu->addActions(m_ownerActions);
    // Sent before the menu shows, so the owner's changes to its actions are in place when it
    // appears.
    emit menuAboutToShow();
    // popup, not exec: a nested loop here would stop an update that pumps this event.
    menu->popup(event->globalPos());
}

void MsgListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // Long messages would be cut off in front of empty space; use the room the view has.
    const int room = viewport()->width() - columnWidth(MsgListModel::kColumnTime);
    // With the time column at 120, a viewport of 1300 gives the message column 1180; one of 900
    // leaves 780, so it stays at 880 and the view scrolls sideways.
    setColumnWidth(MsgListModel::kColumnMessage, std::max(kMessageColumnWidth, room));
}

void MsgListView::CopySelection() const {
    QGuiApplication::clipboard()->setText(SelectedText());
}

void MsgListView::AskAndSave() {
    const QString fileName = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save log as"), QStringLiteral("tavelin-log.txt"),
        QStringLiteral("Text Files (*.txt);;All Files (*)"));
    // A cancelled dialog gives an empty name and ends quietly; only a failed save goes on to the
    // warning.
    if (fileName.isEmpty() || SaveTo(fileName)) return;
    QMessageBox::warning(this, QStringLiteral("Save log as"),
                         QStringLiteral("The log could not be written to %1.").arg(fileName));
}

void MsgListView::ShowNewest() {
    // Whatever the user scrolled to, the row just written (always the last) is the one to see.
    scrollToBottom();
}

}  // namespace tavelin::ui::qt
