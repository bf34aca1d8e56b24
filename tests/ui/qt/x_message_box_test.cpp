// SPDX-License-Identifier: Apache-2.0
// The warning, confirmation and result boxes: buttons, their numbers, default, colours.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/message_box.h"
#include "ui/qt/x_message_box_dialog.h"

using namespace tavelin::ui;
using namespace tavelin::ui::qt;

namespace {

// Checks the message box dialog both at rest and while it runs modally. Tests of captions,
// numbers, icon and colour build the box and inspect its child widgets by object name, without
// opening it. Tests of the returned number go through RunAndAnswer, which queues a click or key
// press and then enters the modal loop. This style, together with ConfirmParams, describes the
// two-button confirmation that several tests share; its second button is the default.
constexpr std::uint32_t kConfirmStyle = kXmbNoResourceCaptions | kMbDefButton2 | kMbIconExclamation;

// The line break separates the captions, so this makes two buttons, "Cancel" and then "CONFIRM".
XMsgBoxParams ConfirmParams() {
    XMsgBoxParams params;
    params.customButtons = "Cancel\nCONFIRM";
    params.textColor = Rgb(0, 0, 128);
    return params;
}

QString TextOf(const XMessageBoxDialog& box) {
    return box.findChild<QLabel*>(QStringLiteral("xmbText"))->text();
}

// Runs the box modally and lets `answer` act on it once it is open.
template <typename Answer>
int RunAndAnswer(XMessageBoxDialog& box, Answer answer) {
    // The timer must be set before exec(), which blocks until the box closes. With a delay of 0
    // the answer runs as soon as the modal loop handles events. An answer that leaves the box open
    // would keep exec() from returning.
    QTimer::singleShot(0, &box, [&box, answer] { answer(box); });
    return box.exec();
}

}  // namespace

class TestXMessageBox : public QObject {
    Q_OBJECT

  private slots:
    void customButtonsAreNumberedFrom23() {
        XMessageBoxDialog box(nullptr, "Please CONFIRM", "ATTENTION", kConfirmStyle,
                              ConfirmParams());
        QCOMPARE(box.windowTitle(), QStringLiteral("ATTENTION"));
        QCOMPARE(box.Buttons().size(), std::size_t{2});
        QCOMPARE(box.Buttons()[0]->text(), QStringLiteral("Cancel"));
        // The object name carries the button's number, 23 plus its position, and the tests below
        // use it to find the button to press.
        QCOMPARE(box.Buttons()[0]->objectName(), QStringLiteral("xmbButton23"));
        QCOMPARE(box.Buttons()[1]->text(), QStringLiteral("CONFIRM"));
        QCOMPARE(box.Buttons()[1]->objectName(), QStringLiteral("xmbButton24"));
    }

    void pressingAButtonReturnsItsNumber_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("Cancel") << QStringLiteral("xmbButton23") << 23;
        QTest::newRow("CONFIRM") << QStringLiteral("xmbButton24") << 24;
    }

    void pressingAButtonReturnsItsNumber() {
        QFETCH(QString, button);
        QFETCH(int, result);
        XMessageBoxDialog box(nullptr, "text", "ATTENTION", kConfirmStyle, ConfirmParams());
        // The click is looked up by object name, and exec() must return the number in that name:
        // pressing "xmbButton24" gives 24.
        const int returned = RunAndAnswer(box, [button](XMessageBoxDialog& open) {
            QTest::mouseClick(open.findChild<QPushButton*>(button), Qt::LeftButton);
        });
        QCOMPARE(returned, result);
    }

    void enterPressesTheSecondButtonUnderDefButton2() {
        XMessageBoxDialog box(nullptr, "text", "ATTENTION", kConfirmStyle, ConfirmParams());
        QVERIFY(box.Buttons()[1]->isDefault());
        QVERIFY(!box.Buttons()[0]->isDefault());
        // Return goes to the dialog, not to a button, so the result 24 shows that the default
        // button was pressed.
        const int returned = RunAndAnswer(
            box, [](XMessageBoxDialog& open) { QTest::keyClick(&open, Qt::Key_Return); });
        QCOMPARE(returned, 24);
    }

    void firstButtonIsDefaultWithoutDefButton2() {
        // The captions are the same as in the test before; only the style lacks kMbDefButton2, so
        // the default moves to the first button.
        XMessageBoxDialog box(nullptr, "text", "ATTENTION", kMbIconExclamation, ConfirmParams());
        QVERIFY(box.Buttons()[0]->isDefault());
    }

    void escapeIsNotAConfirmation_data() {
        QTest::addColumn<QString>("custom");
        QTest::addColumn<int>("result");
        // Escape gives kIdCancel here, although the button captioned "Cancel" has the number 23.
        // Callers have to expect both values. The second row has no custom captions, so the box
        // shows a lone OK, and Escape counts as that OK.
        QTest::newRow("custom buttons: IDCANCEL") << QStringLiteral("Cancel\nCONFIRM") << kIdCancel;
        QTest::newRow("lone OK: IDOK") << QString() << kIdOk;
    }

    void escapeIsNotAConfirmation() {
        QFETCH(QString, custom);
        QFETCH(int, result);
        XMsgBoxParams params;
        params.customButtons = custom.toStdString();
        XMessageBoxDialog box(nullptr, "text", "Warning", kMbIconExclamation, params);
        const int returned = RunAndAnswer(
            box, [](XMessageBoxDialog& open) { QTest::keyClick(&open, Qt::Key_Escape); });
        QCOMPARE(returned, result);
    }

    void styleWithoutCustomCaptionsShowsOk() {
        XMsgBoxParams tips;
        tips.textColor = Rgb(0, 128, 0);
        // No custom captions and no icon flag: the box falls back to one OK button and creates no
        // icon label. Each "\r\n" of the message reaches the label as "\n", while the blank at the
        // end is kept.
        XMessageBoxDialog box(nullptr,
                              "Update to \"Tern V1.3\" success !\r\n\r\nPlease Restart Pivora ",
                              "Tips", kXmbNoResourceCaptions, tips);
        QCOMPARE(box.Buttons().size(), std::size_t{1});
        QCOMPARE(box.Buttons()[0]->text(), QStringLiteral("OK"));
        QCOMPARE(TextOf(box),
                 QStringLiteral("Update to \"Tern V1.3\" success !\n\nPlease Restart Pivora "));
        QVERIFY(box.findChild<QLabel*>(QStringLiteral("xmbIcon")) == nullptr);
        const QLabel* text = box.findChild<QLabel*>(QStringLiteral("xmbText"));
        QCOMPARE(text->palette().color(QPalette::WindowText), QColor(0, 128, 0));
    }

    void warningHasAnIconAndItsTextColour() {
        XMsgBoxParams warning;
        warning.textColor = Rgb(128, 0, 0);
        XMessageBoxDialog box(nullptr, "Warning! ...", "Warning", kMbIconExclamation, warning);
        const QLabel* icon = box.findChild<QLabel*>(QStringLiteral("xmbIcon"));
        QVERIFY(icon != nullptr);
        // The label's existence is not enough; it must also hold a picture.
        QVERIFY(!icon->pixmap().isNull());
        const QLabel* text = box.findChild<QLabel*>(QStringLiteral("xmbText"));
        QCOMPARE(text->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    }

    void atMostFourCustomButtons() {
        XMsgBoxParams params;
        params.customButtons = "a\nb\nc\nd\ne";
        XMessageBoxDialog box(nullptr, "text", "caption", 0, params);
        // Of five captions the first four are used and "e" is dropped, so the last number is 23 +
        // 3 = 26.
        QCOMPARE(box.Buttons().size(), std::size_t{4});
        QCOMPARE(box.Buttons()[3]->objectName(), QStringLiteral("xmbButton26"));
    }
};

QTEST_MAIN(TestXMessageBox)
#include "x_message_box_test.moc"
