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
#include <algorithm>

#include "ui/qt/msg_list_model.h"

namespace tavelin::ui::qt {

MsgListView::MsgListView(myMsgList& list, QWidget* parent)
    : QTreeView(parent),
      m_model(new MsgListModel(list, this)),
      m_copy(new QAction(QStringLiteral("Copy"), this)),
      m_save(new QAction(QStringLiteral("Save log as..."), this)) {
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setColumnWidth(MsgListModel::kColumnTime, kTimeColumnWidth);
    setColumnWidth(MsgListModel::kColumnMessage, kMessageColumnWidth);

    m_copy->setObjectName(QStringLiteral("actionCopy"));
    m_copy->setShortcut(QKeySequence::Copy);
    m_copy->setShortcutContext(Qt::WidgetShortcut);
    addAction(m_copy);
    m_save->setObjectName(QStringLiteral("actionSaveLog"));
    connect(m_copy, &QAction::triggered, this, &MsgListView::CopySelection);
    connect(m_save, &QAction::triggered, this, &MsgListView::AskAndSave);
    connect(m_model, &MsgListModel::rowsAppended, this, &MsgListView::ShowNewest);
}

QString MsgListView::SelectedText() const {
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows << index.row();
    if (rows.isEmpty()) return AllText();
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (const int row : rows) lines << m_model->RowText(row);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString MsgListView::AllText() const {
    QString text;
    for (int row = 0; row < m_model->rowCount(); ++row)
        text += m_model->RowText(row) + QLatin1Char('\n');
    return text;
}

bool MsgListView::SaveTo(const QString& fileName) const {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    const QByteArray bytes = AllText().toUtf8();
    return file.write(bytes) == bytes.size() && file.flush();
}

void MsgListView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("logContextMenu"));
    m_copy->setEnabled(m_model->rowCount() > 0);
    m_save->setEnabled(m_model->rowCount() > 0);
    menu.addAction(m_copy);
    menu.addAction(m_save);
    menu.exec(event->globalPos());
}

void MsgListView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // Long messages would be cut off in front of empty space; use the room the view has.
    const int room = viewport()->width() - columnWidth(MsgListModel::kColumnTime);
    setColumnWidth(MsgListModel::kColumnMessage, std::max(kMessageColumnWidth, room));
}

void MsgListView::CopySelection() const {
    QGuiApplication::clipboard()->setText(SelectedText());
}

void MsgListView::AskAndSave() {
    const QString fileName = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save log as"), QStringLiteral("tavelin-log.txt"),
        QStringLiteral("Text Files (*.txt);;All Files (*)"));
    if (fileName.isEmpty() || SaveTo(fileName)) return;
    QMessageBox::warning(this, QStringLiteral("Save log as"),
                         QStringLiteral("The log could not be written to %1.").arg(fileName));
}

void MsgListView::ShowNewest() {
    // Whatever the user scrolled to, the row just written (always the last) is the one to see.
    scrollToBottom();
}

}  // namespace tavelin::ui::qt
