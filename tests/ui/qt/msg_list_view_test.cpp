// SPDX-License-Identifier: Apache-2.0
// The log on screen: colours per level, columns, the newest row in view, copy and save.
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "ui/my_msg_list.h"
#include "ui/qt/msg_list_model.h"
#include "ui/qt/msg_list_view.h"

using namespace tavelin::ui;
using namespace tavelin::ui::qt;

namespace {

// Feeds a message log and reads back what the view on it offers: cell data through the model's
// roles, painted pixels, scroll position, clipboard text and a saved file. The tests use this
// function as the time source, so each row reads 14:05:09 and the expected strings are constants.
// The view keeps following the log it was built on, so the log is declared first and outlives it.
std::tm FixedTime() {
    std::tm time{};
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 9;
    return time;
}

// A role that holds no colour converts to an invalid QColor, which equals none of the expected
// ones, so a missing colour fails the comparison.
QColor Foreground(const MsgListView& view, int row) {
    return view.model()->data(view.model()->index(row, 1), Qt::ForegroundRole).value<QColor>();
}

// Reads the time column, while Foreground reads the message column, so the colour checks touch
// both columns of a row.
QColor Background(const MsgListView& view, int row) {
    return view.model()->data(view.model()->index(row, 0), Qt::BackgroundRole).value<QColor>();
}

QString Cell(const MsgListView& view, int row, int column) {
    return view.model()->data(view.model()->index(row, column), Qt::DisplayRole).toString();
}

// Uses the narrow time column. The whole row is at least 1000 pixels wide and could not fit in the
// small views used here. A row cut off at the top or bottom does not count as visible.
bool RowFullyVisible(const MsgListView& view, int row) {
    const QRect rect = view.visualRect(view.model()->index(row, 0));
    return rect.isValid() && view.viewport()->rect().contains(rect);
}

}  // namespace

class TestMsgListView : public QObject {
    Q_OBJECT

  private slots:
    void columnsAreTimeAndMessage() {
        myMsgList list(FixedTime);
        MsgListView view(list);
        QCOMPARE(view.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));
        QCOMPARE(view.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Message"));
        QCOMPARE(view.columnWidth(0), 120);
        QCOMPARE(view.columnWidth(1), 880);
    }

    void messageColumnTakesTheRoomOfAWideView() {
        myMsgList list(FixedTime);
        MsgListView view(list);
        view.resize(1400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.columnWidth(0), 120);
        // The message column takes what the time column leaves of the viewport. At 600 pixels only
        // about 480 would remain, so the width goes back to its minimum of 880.
        QCOMPARE(view.columnWidth(1), view.viewport()->width() - 120);
        view.resize(600, 300);
        // Retried because the new size may reach the view only after some events have been
        // processed.
        QTRY_COMPARE(view.columnWidth(1), 880);
    }

    void rowColoursFollowTheLevel_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        const QColor white(255, 255, 255);
        // The values follow the column order above: level, text colour, background.
        QTest::newRow("0 progress: dark blue") << 0 << QColor(0, 0, 192) << white;
        QTest::newRow("1 unused: black") << 1 << QColor(0, 0, 0) << white;
        QTest::newRow("2 error: red") << 2 << QColor(255, 0, 0) << white;
        QTest::newRow("3 unused: white on navy") << 3 << white << QColor(0, 0, 128);
        QTest::newRow("4 success: green") << 4 << QColor(0, 128, 0) << white;
        QTest::newRow("5 other: black") << 5 << QColor(0, 0, 0) << white;
        QTest::newRow("-1 negative: black") << -1 << QColor(0, 0, 0) << white;
    }

    void rowColoursFollowTheLevel() {
        QFETCH(int, level);
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        myMsgList list(FixedTime);
        MsgListView view(list);
        // Puts the level under test in row 1, behind a row of another level, so that colours are
        // shown to belong to single rows.
        list.AddMsg(0, "first");
        list.AddMsg(level, "second");
        QCOMPARE(view.model()->rowCount(), 2);
        QCOMPARE(Foreground(view, 1), text);
        QCOMPARE(Background(view, 1), background);
    }

    void rowBackgroundIsPainted() {
        myMsgList list(FixedTime);
        MsgListView view(list);
        view.resize(600, 300);
        list.AddMsg(0, "current row");  // the current row may be drawn highlighted
        list.AddMsg(3, "x");
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QRect row = view.visualRect(view.model()->index(1, 1));
        // visualRect() gives viewport coordinates, so the viewport is grabbed rather than the
        // whole view with its header and frame.
        const QImage image = view.viewport()->grab().toImage();
        // Far right of the visible message cell, clear of the text.
        const QPoint probe(std::min(row.right(), image.width() - 1) - 4, row.center().y());
        QCOMPARE(QColor(image.pixel(probe)), QColor(0, 0, 128));
    }

    void aFocusedListDoesNotFillItsCurrentRow() {
        myMsgList list(FixedTime);
        MsgListView view(list);
        view.resize(600, 300);
        list.AddMsg(4, "KORVAN - F/W Update tools 1.0.1.18");
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setFocus(Qt::OtherFocusReason);
        // Focus makes a row current without selecting it. The wait allows for focus arriving
        // through the event loop.
        QTRY_VERIFY(view.currentIndex().isValid());
        // Rules out a selection, so a filled row could only come from the way the current row is
        // drawn.
        QVERIFY(!view.selectionModel()->isRowSelected(0, {}));
        const QRect row = view.visualRect(view.model()->index(0, 1));
        const QImage image = view.viewport()->grab().toImage();
        // The cell reaches past the visible area, so the smaller right edge is used. With a cell
        // ending at 999 and an image 598 wide, the probe is at 597 - 4 = 593, behind the text.
        const QPoint probe(std::min(row.right(), image.width() - 1) - 4, row.center().y());
        // White is the background of level 4; a highlight colour here would hide the colours that
        // tell the levels apart.
        QCOMPARE(QColor(image.pixel(probe)), QColor(255, 255, 255));
    }

    void aMessageOfSeveralRowsIsWholeInTooltipAndCopy() {
        myMsgList list(FixedTime);
        MsgListView view(list);
        list.AddMsg(0, "Scan Done, and Got 0 device(s).");
        // Takes row 0. The three-line message fills rows 1 to 3 and the last one row 4, so the
        // message in the middle has a neighbour on both sides.
        list.AddMsg(2,
                    "2 USB device(s) could not be opened:\r\ninstall the udev rule\r\nand replug.");
        list.AddMsg(0, "Do Erase");
        const QString whole = QStringLiteral(
            "2 USB device(s) could not be opened:\ninstall the udev rule\nand replug.");
        // Each row of the message gives the same tooltip: all its lines joined by line feeds,
        // without the times.
        for (int row = 1; row <= 3; ++row) {
            QCOMPARE(view.model()->data(view.model()->index(row, 1), Qt::ToolTipRole).toString(),
                     whole);
        }
        QCOMPARE(view.model()->data(view.model()->index(0, 1), Qt::ToolTipRole).toString(),
                 QStringLiteral("Scan Done, and Got 0 device(s)."));

        // Only the middle line is selected, yet the copy below holds rows 1 to 3, and each line
        // carries its time.
        view.selectionModel()->select(view.model()->index(2, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view.CopyAction().trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("14:05:09\t2 USB device(s) could not be opened:\n"
                                "14:05:09\tinstall the udev rule\n14:05:09\tand replug.\n"));
    }

    void oneRowPerLineWithOneTime() {
        myMsgList list(FixedTime);
        MsgListView view(list);
        list.AddMsg(2,
                    "Warning! Selected firmware does not apply to the controller.\r\n Please "
                    "select the corresponding firmware.");
        QCOMPARE(view.model()->rowCount(), 2);
        QCOMPARE(Cell(view, 0, 0), QStringLiteral("14:05:09"));
        QCOMPARE(Cell(view, 1, 0), QStringLiteral("14:05:09"));
        QCOMPARE(Cell(view, 0, 1),
                 QStringLiteral("Warning! Selected firmware does not apply to the controller."));
        // The blank after the break belongs to the text and is kept.
        QCOMPARE(Cell(view, 1, 1), QStringLiteral(" Please select the corresponding firmware."));
        // The second line has the error colour as well, since the level applies to the whole call.
        QCOMPARE(Foreground(view, 1), QColor(255, 0, 0));
    }

    void rowsWrittenBeforeTheViewAreShown() {
        myMsgList list(FixedTime);
        list.AddMsg(4, "KORVAN - F/W Update tools 1.0.1.18");
        // The row above was added before the view existed, so no notice about it could reach the
        // view. It has to be read from the list at construction, while the next row arrives as a
        // change.
        MsgListView view(list);
        list.AddMsg(0, "Scan Done, and Got 1 device(s).");
        QCOMPARE(view.model()->rowCount(), 2);
        QCOMPARE(Cell(view, 0, 1), QStringLiteral("KORVAN - F/W Update tools 1.0.1.18"));
        QCOMPARE(Foreground(view, 0), QColor(0, 128, 0));
    }

    void newestRowComesIntoViewAfterTheUserScrolledUp() {
        myMsgList list(FixedTime);
        MsgListView view(list);
        view.resize(500, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Sixty rows, indexes 0 to 59, are far more than a view 200 pixels high can show, so the
        // last is visible only if the view has scrolled.
        for (int i = 0; i < 60; ++i) list.AddMsg(0, "Do Program");
        QVERIFY(RowFullyVisible(view, 59));

        view.verticalScrollBar()->setValue(0);  // the user reads the start
        QVERIFY(!RowFullyVisible(view, 59));
        // The new row has index 60. It is scrolled into view even though the user had moved to the
        // top, which pushes row 0 out of sight.
        list.AddMsg(2, "FlashProgram FAIL");
        QVERIFY(RowFullyVisible(view, 60));
        QVERIFY(!RowFullyVisible(view, 0));
    }

    void copyPutsTheSelectedRowsOnTheClipboard() {
        myMsgList list(FixedTime);
        MsgListView view(list);
        list.AddMsg(0, "Do Erase");
        list.AddMsg(0, "Do Program");
        list.AddMsg(4, "Update Bin Done!");
        // Row 2 is selected before row 0, but the copy follows the order of the log. Row 1 is not
        // selected and stays out.
        view.selectionModel()->select(view.model()->index(2, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view.selectionModel()->select(view.model()->index(0, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view.CopyAction().trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("14:05:09\tDo Erase\n14:05:09\tUpdate Bin Done!\n"));
    }

    void copyWithoutSelectionTakesTheWholeLog() {
        myMsgList list(FixedTime);
        MsgListView view(list);
        list.AddMsg(0, "Do Erase");
        list.AddMsg(2, "FlashPageErase FAIL");
        // With nothing selected the action does not leave the clipboard alone; it copies all rows.
        view.CopyAction().trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("14:05:09\tDo Erase\n14:05:09\tFlashPageErase FAIL\n"));
    }

    void saveWritesEveryRow() {
        myMsgList list(FixedTime);
        MsgListView view(list);
        list.AddMsg(2, "Something error, Do Retry!");
        list.AddMsg(4, "Update Bin Done!");
        // The folder and its contents are deleted when this object goes out of scope.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("log.txt"));
        QVERIFY(view.SaveTo(file));
        QFile saved(file);
        // Text mode turns CR LF into a single line feed on reading, so the comparison holds
        // whichever line ending was written.
        QVERIFY(saved.open(QIODevice::ReadOnly | QIODevice::Text));
        QCOMPARE(
            QString::fromUtf8(saved.readAll()),
            QStringLiteral("14:05:09\tSomething error, Do Retry!\n14:05:09\tUpdate Bin Done!\n"));
        // Missing folders are not created; the failure is reported through the return value.
        QVERIFY(!view.SaveTo(dir.filePath(QStringLiteral("no/such/folder/log.txt"))));
    }
};

// Runs the slots under a QApplication, which the widgets and the clipboard need.
QTEST_MAIN(TestMsgListView)
#include "msg_list_view_test.moc"
