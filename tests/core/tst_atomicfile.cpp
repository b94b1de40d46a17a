// SPDX-License-Identifier: MIT
#include "TestFiles.h"
#include "core/AtomicFile.h"
#include "core/FileErrors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Checks that writing a file through writeFileAtomically either replaces it whole or leaves
// everything as it was. init() gives each run, each data row included, an empty temporary folder
// and the path of a file not yet made there. The tests then prepare that path as a plain file, a
// link, a read-only file or a folder, write to it, and compare bytes, permissions and the folder's
// names. Failures must arrive as a FileError whose text is compared, since users read it.
class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // emplace() destroys the previous QTemporaryDir first, which deletes its folder, so
        // nothing one run leaves can reach the next.
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("file.txt"));
    }

    void writeReplacesFile() {
        // Longer than the new text, so that writing over the old bytes in place would leave a tail
        // and fail the comparison.
        makeFile(m_path, "old text that is longer\r\n");
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner));
        // Read back rather than compared with the flags just set, because the system may report
        // more flags, such as those of the current user.
        const QFile::Permissions permissions = QFile::permissions(m_path);
        writeFileAtomically(m_path, "new\r\n");
        QCOMPARE(fileBytes(m_path), "new\r\n");
        QCOMPARE(QFile::permissions(m_path), permissions);
        QCOMPARE(entries(), QStringList{"file.txt"});
    }

    // The file is ours: a link put in its place is replaced, and what it points to is left
    // as it was.
    void symbolicLinkIsReplaced_data() {
        QTest::addColumn<QString>("target"); // "file", "read-only file", "folder" or nothing
        QTest::addRow("to a file elsewhere") << "file";
        QTest::addRow("to a read-only file") << "read-only file";
        QTest::addRow("dangling") << "";
        QTest::addRow("to a folder") << "folder";
    }

    void symbolicLinkIsReplaced() {
        QFETCH(QString, target);
        QVERIFY(QDir(m_dir->path()).mkdir("elsewhere"));
        const QString real = m_dir->filePath("elsewhere/real.txt");
        // A dangling link needs nothing here: its target stays unmade, and the end of the test
        // checks that the write did not create it.
        if (target == "folder")
            QVERIFY(QDir(m_dir->path()).mkdir("elsewhere/real.txt"));
        else if (!target.isEmpty())
            makeFile(real, "old\r\n");
        if (target == "read-only file")
            QVERIFY(QFile::setPermissions(real, QFile::ReadOwner));
        QVERIFY(QFile::link(real, m_path));

        writeFileAtomically(m_path, "new\r\n");
        const QFileInfo written(m_path);
        // Asked before isFile(), which follows links and would also be true of a link to a file.
        QVERIFY(!written.isSymLink());
        QVERIFY(written.isFile());
        QCOMPARE(fileBytes(m_path), "new\r\n");
        QCOMPARE(entries(), (QStringList{"elsewhere", "file.txt"}));
        if (target == "folder")
            QVERIFY(QDir(real).isEmpty());
        else if (target.isEmpty())
            QVERIFY(!QFileInfo::exists(real));
        else
            QCOMPARE(fileBytes(real), "old\r\n");
    }

    void readOnlyFileIsKept() {
        const QByteArray old("old\r\n");
        makeFile(m_path, old);
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup));
        // Names only, so the bytes are compared apart from them; together they show that neither
        // the file nor its folder changed.
        const QStringList before = entries();

        try {
            writeFileAtomically(m_path, "new\r\n");
            QFAIL("no FileError");
        } catch (const FileError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QDir::toNativeSeparators(m_path) +
                         " に書き込めません\n読み取り専用のファイルです。");
        }
        QCOMPARE(fileBytes(m_path), old);
        QCOMPARE(entries(), before);
    }

    void unwritablePath_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason"); // empty: the system's words
        QTest::addRow("missing folder") << "gone/file.txt"
                                        << "";
        QTest::addRow("folder at the path") << "file.txt"
                                            << "同じ名前のフォルダーがあります。";
    }

    void unwritablePath() {
        QFETCH(QString, name);
        QFETCH(QString, reason);

        // Takes the place of the file itself for the second row; the first row writes below
        // "gone", which is never made.
        QVERIFY(QDir(m_dir->path()).mkdir("file.txt"));
        const QStringList before = entries();
        const QString path = m_dir->filePath(name);
        try {
            writeFileAtomically(path, "x");
            QFAIL("no FileError");
        } catch (const FileError& e) {
            // The file, and on a line of its own why it could not be written.
            const QStringList lines = QString::fromUtf8(e.what()).split(u'\n');
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines[0], QDir::toNativeSeparators(path) + " に書き込めません");
            QVERIFY(!lines[1].isEmpty());
            // The system's words differ by platform and language, so for the missing folder it is
            // enough that there are some.
            if (!reason.isEmpty())
                QCOMPARE(lines[1], reason);
        }
        QCOMPARE(entries(), before);
    }

private:
    QStringList entries() const {
        // System is needed to list dangling links too. Sorted by name and not recursive, so the
        // contents of "elsewhere" need checks of their own.
        return QDir(m_dir->path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }

    std::optional<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
