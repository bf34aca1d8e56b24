// SPDX-License-Identifier: Apache-2.0
// The help dialog and its link: texts, opening on click and on key release, colours.
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "ui/help_url.h"
#include "ui/qt/c_help_dlg.h"
#include "ui/qt/c_hyperlink.h"
#include "ui/qt/color_ref.h"

using namespace tavelin::ui;
using namespace tavelin::ui::qt;

namespace {

// Exercises the help dialog and its link with simulated mouse and key events. A fresh dialog is
// shown before each test, with an opener that only appends the address to m_opened, so the tests
// can count openings without starting a browser. Link colours are checked twice: as the state the
// link reports and as pixels in a rendered image.
const QString kHelpUrl = QString::fromUtf8(HelpUrl.data(), static_cast<qsizetype>(HelpUrl.size()));

// Counts pixels of exactly one colour; the underline is drawn solid in the text colour.
int PixelsOf(QWidget& widget, const QColor& color) {
    // grab() renders the widget itself, so windows lying on top of it do not change the count.
    const QImage image = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) == color) ++count;
    return count;
}

}  // namespace

class TestHelpDialog : public QObject {
    Q_OBJECT

  private:
    // Filled by the opener passed to the dialog. It belongs to the test object and is shared by
    // all tests, so init() empties it.
    QList<QUrl> m_opened;
    std::unique_ptr<CHelpDlg> m_dialog;

    // Searches anew on each call, so it stays correct after m_dialog is replaced. It needs a live
    // dialog with a child named "link", as the result is dereferenced without a check.
    CHyperlink& Link() { return *m_dialog->findChild<CHyperlink*>(QStringLiteral("link")); }

  private slots:
    void init() {
        m_opened.clear();
        m_dialog =
            std::make_unique<CHelpDlg>(nullptr, [this](const QUrl& url) { m_opened << url; });
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }

    // Destroys the dialog after each test, so no window or visited state is carried over.
    void cleanup() { m_dialog.reset(); }

    void showsLeadInLinkAndClose() {
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Help"));
        const auto* tip = m_dialog->findChild<QLabel*>(QStringLiteral("staticTip"));
        QCOMPARE(tip->text(), QStringLiteral("If the update failure,"));
        // Alignment is a set of flags, so only the horizontal bit is tested and the vertical one
        // is left open.
        QVERIFY(tip->alignment() & Qt::AlignHCenter);
        QCOMPARE(Link().text(), QStringLiteral("please click here for more information"));
        QCOMPARE(Link().toolTip(), QStringLiteral("Link To ") + kHelpUrl);
        QCOMPARE(Link().URL(), kHelpUrl);
        QVERIFY(kHelpUrl.startsWith(QStringLiteral("https://")));
        QVERIFY(kHelpUrl.endsWith(QStringLiteral("/pivora/Pivora_update_manually#faq")));
        QCOMPARE(m_dialog->findChild<QPushButton*>(QStringLiteral("btnClose"))->text(),
                 QStringLiteral("Close"));
    }

    void leadInCanBeReplaced() {
        m_dialog->SetTip("If more than 2 unknown devices are detected,");
        QCOMPARE(m_dialog->findChild<QLabel*>(QStringLiteral("staticTip"))->text(),
                 QStringLiteral("If more than 2 unknown devices are detected,"));
    }

    void linkFitsItsTextAndTheDialog() {
        const QFontMetrics metrics(Link().LinkFont());
        // The size is the text measured in the link's own font plus 12 pixels in each direction. A
        // text 200 pixels wide gives a link 212 wide.
        QCOMPARE(Link().width(), metrics.horizontalAdvance(Link().text()) + 12);
        QCOMPARE(Link().height(), metrics.height() + 12);
        QVERIFY(m_dialog->rect().contains(Link().geometry()));
    }

    void clickOpensOnceAndTurnsVisited() {
        QCOMPARE(Link().CurrentTextColor(), Rgb(0, 196, 255));
        QTest::mouseClick(&Link(), Qt::LeftButton);
        QCOMPARE(m_opened, QList<QUrl>{QUrl(kHelpUrl)});
        QVERIFY(Link().IsVisited());
        QCOMPARE(Link().CurrentTextColor(), Rgb(128, 0, 128));
        // The reported colour could change without a redraw, so the rendered pixels are checked
        // too.
        QVERIFY(PixelsOf(Link(), QColor(128, 0, 128)) > 0);
        QVERIFY(m_dialog->isVisible());
    }

    void spaceOpensOnReleaseOnly() {
        Link().setFocus();
        QVERIFY(PixelsOf(Link(), QColor(0, 196, 255)) > 0);
        // Pressing the key neither opens the page nor marks the link visited; both happen on
        // release, and only once.
        QTest::keyPress(&Link(), Qt::Key_Space);
        QVERIFY(m_opened.isEmpty());
        QVERIFY(!Link().IsVisited());
        QTest::keyRelease(&Link(), Qt::Key_Space);
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.front(), QUrl(kHelpUrl));
        QVERIFY(Link().IsVisited());
        QVERIFY(PixelsOf(Link(), QColor(128, 0, 128)) > 0);
        QVERIFY(m_dialog->isVisible());
    }

    void enterOnTheLinkOpensItAndKeepsTheDialog() {
        // Return in a dialog normally presses its default button. The spy shows that the link used
        // the key itself and the dialog did not finish.
        QSignalSpy finished(m_dialog.get(), &QDialog::finished);
        Link().setFocus();
        QTest::keyClick(&Link(), Qt::Key_Return);
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(finished.count(), 0);
        QVERIFY(m_dialog->isVisible());
    }

    void hoverTurnsBlueAndLeavingRestores() {
        // The event is sent directly instead of moving the pointer, so the result does not depend
        // on where the cursor happens to be.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(&Link(), &enter);
        QVERIFY(Link().IsHovered());
        QCOMPARE(Link().CurrentTextColor(), Rgb(0, 128, 255));
        QVERIFY(PixelsOf(Link(), QColor(0, 128, 255)) > 0);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&Link(), &leave);
        // The link was never clicked here, so it goes back to the unvisited colour.
        QCOMPARE(Link().CurrentTextColor(), Rgb(0, 196, 255));
    }

    void closingEndsTheDialog_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << static_cast<int>(Qt::Key_Escape);
        QTest::newRow("Enter on Close") << static_cast<int>(Qt::Key_Return);
        // Zero stands for a mouse click on the button instead of a key press.
        QTest::newRow("Close clicked") << 0;
    }

    void closingEndsTheDialog() {
        QFETCH(int, key);
        QSignalSpy finished(m_dialog.get(), &QDialog::finished);
        auto* close = m_dialog->findChild<QPushButton*>(QStringLiteral("btnClose"));
        close->setFocus();
        if (key == 0) {
            QTest::mouseClick(close, Qt::LeftButton);
        } else {
            QTest::keyClick(close, static_cast<Qt::Key>(key));
        }
        QCOMPARE(finished.count(), 1);
        QVERIFY(!m_dialog->isVisible());
        // Closing must not open the link, not even when Return was the key used.
        QVERIFY(m_opened.isEmpty());
    }

    void parentFontIsTakenAtTheFirstPaintingOnly() {
        QWidget parent;
        QFont big = parent.font();
        big.setPixelSize(30);
        big.setItalic(true);
        parent.setFont(big);
        CHyperlink link(&parent, [](const QUrl&) {});
        link.setText(QStringLiteral("link"));
        // Sets a font that differs from the parent's in size and slant, so that taking over the
        // parent's font can be seen.
        link.SetLinkFont(QStringLiteral("DejaVu Sans"), 10, false, false);
        QCOMPARE(link.LinkFont().pixelSize(), 10);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // repaint() paints at once, whereas update() would only schedule it. This makes sure a
        // painting has happened before the font is read.
        link.repaint();
        QCOMPARE(link.LinkFont().pixelSize(), 30);
        QVERIFY(link.LinkFont().italic());

        // The parent font has been taken over by now, so the change to 40 pixels must leave the
        // link at 30.
        big.setPixelSize(40);
        parent.setFont(big);
        link.repaint();
        QCOMPARE(link.LinkFont().pixelSize(), 30);
    }

    void newShowingStartsUnvisited() {
        QTest::mouseClick(&Link(), Qt::LeftButton);
        // The new dialog is built before the old one is destroyed. The visited state lives in the
        // link object, so it does not pass to the new link although the address was opened before.
        m_dialog =
            std::make_unique<CHelpDlg>(nullptr, [this](const QUrl& url) { m_opened << url; });
        QVERIFY(!Link().IsVisited());
        QCOMPARE(Link().CurrentTextColor(), Rgb(0, 196, 255));
    }
};

QTEST_MAIN(TestHelpDialog)
#include "help_dialog_test.moc"
