// SPDX-License-Identifier: Apache-2.0
// The file dialog's filters: "All Files" must list every file, names without a dot included.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "ui/qt/name_filters.h"

using namespace tavelin::ui;
using namespace tavelin::ui::qt;

class TestNameFilters : public QObject {
    Q_OBJECT

  private slots:
    void allFilesListsNamesWithoutADot() {
        const QStringList filters = NameFilters({{"Bin Files", "*.bin"}, {"All Files", "*.*"}});
        QCOMPARE(filters, (QStringList{QStringLiteral("Bin Files (*.bin)"),
                                       QStringLiteral("All Files (*)")}));

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char* name : {"tern_v1.3.bin", "README", "notes.txt"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The pattern between the parentheses, as the file dialog applies it.
        const QRegularExpression pattern(QStringLiteral("\\(([^)]*)\\)"));
        const QString allFiles = pattern.match(filters[1]).captured(1);
        QCOMPARE(QDir(dir.path()).entryList({allFiles}, QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("README"), QStringLiteral("notes.txt"),
                              QStringLiteral("tern_v1.3.bin")}));
    }
};

QTEST_MAIN(TestNameFilters)
#include "name_filters_test.moc"
