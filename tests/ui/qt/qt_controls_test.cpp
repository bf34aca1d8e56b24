// SPDX-License-Identifier: Apache-2.0
// The control wrappers over real widgets: what the dialog relies on from each.
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/qt/qt_button.h"
#include "ui/qt/qt_combo_box.h"
#include "ui/qt/qt_edit_box.h"
#include "ui/qt/qt_progress_bar.h"

using namespace tavelin::ui::qt;

// Puts each Qt control wrapper over a real widget and checks both sides: what the wrapper reports,
// and what the widget shows or signals. Each slot builds its own widget and then the wrapper that
// takes it, so no state passes between tests. Signal spies separate changes made through the
// wrapper from those made by simulated input. The edit box checks run once for each row of a data
// table.
class TestQtControls : public QObject {
    Q_OBJECT

  private slots:
    void disabledButtonSendsNoClick() {
        QPushButton widget(QStringLiteral("Browse"));
        widget.show();
        QtButton button(widget);
        QSignalSpy clicked(&widget, &QPushButton::clicked);

        // The same click is sent twice, so the enabled state alone explains why the count stays 0
        // here and reaches 1 below.
        button.EnableWindow(false);
        QTest::mouseClick(&widget, Qt::LeftButton);
        QCOMPARE(button.IsWindowEnabled(), false);
        QCOMPARE(clicked.count(), 0);

        button.EnableWindow(true);
        QTest::mouseClick(&widget, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    void comboKeepsOrderAndItemData() {
        QComboBox widget;
        QtComboBox combo(widget);
        QCOMPARE(combo.GetCurSel(), -1);
        QCOMPARE(combo.AddString("Tern V1.2"), 0);
        QCOMPARE(combo.AddString("Unknown device0"), 1);
        QCOMPARE(combo.AddString("Alpha"), 2);  // unsorted: stays last
        // Items 0 and 1 share the value 0, so item data need not be unique, and 0 is an ordinary
        // value.
        combo.SetItemData(0, 0);
        combo.SetItemData(1, 0);
        combo.SetItemData(2, 0xDEADBEEF);
        QCOMPARE(combo.GetCount(), 3);
        QCOMPARE(combo.GetLBText(2), std::string("Alpha"));
        QCOMPARE(combo.GetItemData(2), 0xDEADBEEFu);
        // With three items the valid indexes are 0 to 2. One past the end and -1 both give the
        // marker value.
        QCOMPARE(combo.GetItemData(3), QtComboBox::kNoItemData);
        QCOMPARE(combo.GetItemData(-1), QtComboBox::kNoItemData);
    }

    void comboSelectionByProgramIsNoNotification() {
        QComboBox widget;
        QtComboBox combo(widget);
        // The spy is in place before the first item is added, so a signal from filling the list or
        // from selecting would be counted too.
        QSignalSpy activated(&widget, &QComboBox::activated);
        combo.AddString("a");
        combo.AddString("b");
        combo.SetCurSel(1);
        QCOMPARE(combo.GetCurSel(), 1);
        // With two items, 7 is out of range: the selection is cleared, neither kept at 1 nor moved
        // to the last item.
        combo.SetCurSel(7);
        QCOMPARE(combo.GetCurSel(), -1);
        QCOMPARE(activated.count(), 0);

        combo.ResetContent();
        QCOMPARE(combo.GetCount(), 0);
        QCOMPARE(combo.GetCurSel(), -1);
    }

    void comboUserChoiceIsANotification() {
        QComboBox widget;
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QtComboBox combo(widget);
        combo.AddString("a");
        combo.AddString("b");
        combo.SetCurSel(0);
        // Created after SetCurSel(0), so the one signal counted can come only from the Down key,
        // which moves the choice from 0 to 1.
        QSignalSpy activated(&widget, &QComboBox::activated);
        widget.setFocus();
        QTest::keyClick(&widget, Qt::Key_Down);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(combo.GetCurSel(), 1);
    }

    void editSelectionEndsAtTheText_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("cursor");
        // The text has 11 characters, with "fw" at 5 and 6. An end of -1 or 400 therefore puts the
        // cursor at 11, while 5 to 7 selects two characters and leaves the cursor at 7.
        QTest::newRow("whole text by -1") << 0 << -1 << QStringLiteral("/tmp/fw.bin") << 11;
        QTest::newRow("caret past the end") << 0xFFFF << 0xFFFF << QString() << 11;
        QTest::newRow("middle") << 5 << 7 << QStringLiteral("fw") << 7;
        QTest::newRow("end past the text") << 5 << 400 << QStringLiteral("fw.bin") << 11;
    }

    void editSelectionEndsAtTheText() {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, selected);
        QFETCH(int, cursor);
        QLineEdit widget;
        QtEditBox edit(widget);
        edit.SetWindowText("/tmp/fw.bin");
        edit.SetSel(start, end);
        edit.ScrollCaret();
        QCOMPARE(widget.selectedText(), selected);
        QCOMPARE(widget.cursorPosition(), cursor);
        QCOMPARE(edit.GetWindowText(), std::string("/tmp/fw.bin"));
    }

    void editTextRoundTripsUtf8() {
        QLineEdit widget;
        QtEditBox edit(widget);
        edit.SetWindowText("/home/ana/固件/fw.bin");
        QCOMPARE(widget.text(), QStringLiteral("/home/ana/固件/fw.bin"));
        QCOMPARE(edit.GetWindowText(), std::string("/home/ana/固件/fw.bin"));
    }

    void progressStartsAtZeroOfHundredAndStepsByTen() {
        QProgressBar widget;
        QtProgressBar bar(widget);
        QCOMPARE(widget.minimum(), 0);
        QCOMPARE(widget.maximum(), 100);
        QCOMPARE(widget.value(), 0);
        bar.StepIt();
        QCOMPARE(widget.value(), 10);
    }

    void progressStepWrapsPastTheEnd() {
        QProgressBar widget;
        QtProgressBar bar(widget);
        bar.SetRange(0, 30);
        bar.SetStep(20);
        bar.StepIt();
        QCOMPARE(widget.value(), 20);
        bar.StepIt();  // 40 passes 30: starts over
        // The overshoot is carried over: 20 + 20 = 40, and 40 - 30 = 10. Starting over does not
        // mean going back to 0.
        QCOMPARE(widget.value(), 10);
        bar.SetPos(500);
        QCOMPARE(widget.value(), 30);
        bar.SetPos(-4);
        QCOMPARE(widget.value(), 0);
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestQtControls)
#include "qt_controls_test.moc"
