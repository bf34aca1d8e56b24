// SPDX-License-Identifier: Apache-2.0
// The file dialog has no owner: the window behind it takes input while it is open (a click,
// and Tab from one button to the next), and the call still returns only once the dialog has
// closed.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>
#include <optional>

#include "ui/qt/qt_window_services.h"

using namespace tavelin::ui;
using namespace tavelin::ui::qt;

namespace {

// Drives the file dialog while the call that shows it is still blocking. ShowAndThen queues a
// callback and then calls ShowFileOpenDialog. The callback runs inside that call, finds the dialog
// among the visible top-level windows, records its state in Seen and closes it, which lets the
// call return. The test body then checks the record and the returned path.
QFileDialog* OpenFileDialog() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (dialog != nullptr && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

// The title is compared with the window title of the open dialog further down, so the two must
// change together.
const FileOpenRequest kRequest{
    "Please Select 1 Bin File.", {{"Bin Files", "*.bin"}, {"All Files", "*.*"}}, {}};

}  // namespace

class TestFileDialog : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir m_dir;
    QString m_image;

    // The defaults are the failing values. If the callback finds no dialog or stops early, the
    // checks fail instead of passing on untouched fields.
    struct Seen {
        bool found = false;
        bool hasParent = true;
        bool modal = true;
        bool anyModalWidget = true;
        QString title;
        int clicksWhileOpen = 0;
        bool tabMovedTheFocusWhileOpen = false;
    };

    // Runs `close` on the open dialog from inside the call, after clicking the owner's button
    // and pressing Tab on it (`next` follows it in the owner).
    std::optional<std::filesystem::path> ShowAndThen(
        QtWindowServices& services, QPushButton& button, QPushButton& next, int& clicks, Seen& seen,
        const std::function<void(QtWindowServices&, QFileDialog&)>& close) {
        // The timer must be queued before the blocking call below, since it fires only when events
        // are processed inside that call. Capturing by reference works because this frame stays
        // alive until the call returns.
        QTimer::singleShot(0, &button, [&] {
            QFileDialog* dialog = OpenFileDialog();
            seen.found = dialog != nullptr;
            if (dialog == nullptr) return;
            seen.hasParent = dialog->parentWidget() != nullptr;
            seen.modal = dialog->isModal() || dialog->windowModality() != Qt::NonModal;
            // Also catches a modal widget other than the dialog itself, which would block the
            // owner just the same.
            seen.anyModalWidget = QApplication::activeModalWidget() != nullptr;
            seen.title = dialog->windowTitle();
            QTest::mouseClick(&button, Qt::LeftButton);
            // Copied while the dialog is still open, so a click delivered only after closing would
            // not be counted.
            seen.clicksWhileOpen = clicks;
            // A widget gets keyboard focus only in an active window, so the owner is activated
            // before Tab is sent. If activation times out, the flag keeps its false default and
            // the test fails.
            button.window()->activateWindow();
            if (QTest::qWaitForWindowActive(button.window())) {
                button.setFocus();
                // Through the window system, which holds back input from a blocked window.
                QTest::keyClick(button.window()->windowHandle(), Qt::Key_Tab);
                seen.tabMovedTheFocusWhileOpen = next.hasFocus();
            }
            // Comes last because closing the dialog ends the outer call; everything to be recorded
            // has to be read before it.
            close(services, *dialog);
        });
        return services.ShowFileOpenDialog(kRequest);
    }

  private slots:
    // Opening for writing creates an empty file. It has to exist on disk to be chosen, and because
    // canonical() fails for a missing path.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath(QStringLiteral("tern_v1.3.bin"));
        QFile file(m_image);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Here 0 accepts a selected file, 1 rejects the dialog as a user would, and 2 cancels through
    // the services object. Only the first is expected to return a path.
    void ownerTakesInputWhileOpen_data() {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("file chosen") << 0 << true;
        QTest::newRow("cancelled by the user") << 1 << false;
        QTest::newRow("cancelled by the program") << 2 << false;
    }

    void ownerTakesInputWhileOpen() {
        QFETCH(int, how);
        QFETCH(bool, chosen);
        QWidget owner;
        auto* layout = new QVBoxLayout(&owner);
        auto* button = new QPushButton(QStringLiteral("Scan Device"), &owner);
        layout->addWidget(button);
        // Created after the first button because Qt's default Tab order follows creation order;
        // the focus check relies on this.
        auto* next = new QPushButton(QStringLiteral("Browse"), &owner);
        layout->addWidget(next);
        int clicks = 0;
        connect(button, &QPushButton::clicked, &owner, [&clicks] { ++clicks; });
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QtWindowServices services(&owner, [](const QUrl&) {});
        const QString image = m_image;
        Seen seen;

        const auto path =
            ShowAndThen(services, *button, *next, clicks, seen,
                        [how, image](QtWindowServices& s, QFileDialog& d) {
                            if (how == 0) {
                                d.selectFile(image);
                                // QFileDialog makes accept() protected, while it is public in
                                // QDialog. The cast only gets past the access check; the call is
                                // virtual and still runs the file dialog's own version.
                                static_cast<QDialog&>(d).accept();  // as the Open button does
                            } else if (how == 1) {
                                d.reject();
                            } else {
                                s.CancelFileDialog();
                            }
                        });

        QVERIFY(seen.found);
        QVERIFY(!seen.hasParent);
        QVERIFY(!seen.modal);
        QVERIFY(!seen.anyModalWidget);
        QCOMPARE(seen.title, QStringLiteral("Please Select 1 Bin File."));
        QCOMPARE(seen.clicksWhileOpen, 1);
        QVERIFY(seen.tabMovedTheFocusWhileOpen);
        // When the call returns, the dialog must already be gone from the screen, whichever way it
        // was closed.
        QVERIFY(OpenFileDialog() == nullptr);
        if (chosen) {
            QVERIFY(path.has_value());
            // Both sides are resolved first, because the temporary folder may be reached through a
            // symbolic link and the same file would then have two spellings.
            QCOMPARE(std::filesystem::canonical(*path),
                     std::filesystem::canonical(image.toStdString()));
        } else {
            QVERIFY(!path.has_value());
        }
    }

    // Cancelling may come at a time when no dialog is showing, and also with no owner window.
    void cancelWithoutAnOpenDialogDoesNothing() {
        QtWindowServices services(nullptr, [](const QUrl&) {});
        services.CancelFileDialog();
        QVERIFY(OpenFileDialog() == nullptr);
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The class is declared
// in a source file, so its generated moc code has to be included below.
QTEST_MAIN(TestFileDialog)
#include "file_dialog_test.moc"
