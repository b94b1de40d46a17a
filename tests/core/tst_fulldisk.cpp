// SPDX-License-Identifier: MIT
// Writes that run out of room: the old file stays, and the caller hears of it.
#include "TestFiles.h"
#include "core/AtomicFile.h"
#include "core/FileErrors.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace {

const QByteArray Old = "[Options]\r\nvol=128\r\nhour1=07\r\nminute1=30\r\n";

// Fills the file system that holds `path` to the last byte.
void fill(const QString& path) {
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    const QByteArray block(4096, 'x');
    while (write(fd, block.constData(), block.size()) > 0) {
    }
    while (write(fd, "x", 1) > 0) {
    }
    close(fd);
}

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

private slots:
    // A small disk of its own, so that filling it harms nothing else.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        if (geteuid() != 0)
            return;
        m_mounted = mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                          "size=64k,mode=0700") == 0;
    }

    void cleanupTestCase() {
        if (m_mounted)
            QCOMPARE(umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH), 0);
    }

    void init() {
        QDir dir(m_dir.path());
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
            QVERIFY(dir.remove(name));
        m_path = m_dir.filePath("Orvane.ini");
    }

    void fullDiskKeepsTheOldFile_data() {
        QTest::addColumn<qsizetype>("size");
        // Settings fit in the write buffer: they reach the disk only on closing.
        QTest::addRow("settings") << qsizetype(Old.size() + 20);
        QTest::addRow("more than the buffer") << qsizetype(40000);
    }

    void fullDiskKeepsTheOldFile() {
        QFETCH(qsizetype, size);
        if (!m_mounted)
            QSKIP("needs root, to mount a small tmpfs");
        makeFile(m_path, Old);
        fill(m_dir.filePath("filler"));
        expectRefused(QByteArray(size, 'y'));
    }

    // The same without root: a limit on file sizes fails the write the same way.
    void fileSizeLimitKeepsTheOldFile() {
        makeFile(m_path, Old);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 16;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        expectRefused(QByteArray(Old.size() + 20, 'y'));
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
        std::signal(SIGXFSZ, oldHandler);
    }

private:
    void expectRefused(const QByteArray& bytes) {
        try {
            writeFileAtomically(m_path, bytes);
            QFAIL("no FileError");
        } catch (const FileError& e) {
            const QStringList lines = QString::fromUtf8(e.what()).split(u'\n');
            QCOMPARE(lines.value(0), QDir::toNativeSeparators(m_path) + " に書き込めません");
            QVERIFY(!lines.value(1).isEmpty());
        }
        QCOMPARE(fileBytes(m_path), Old);
        // No temporary file left behind to fill the disk further.
        QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll("filler");
        QCOMPARE(left, QStringList{"Orvane.ini"});
    }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
