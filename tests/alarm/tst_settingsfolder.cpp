// SPDX-License-Identifier: MIT
// Where the settings go: beside the program only where a file can really be made there.
#include "alarm/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

namespace {

enum class Place { Writable, ModeReadOnly, ReadOnlyMount, NoRoomForAFile, AFile, Missing };

// Everything in `folder`, hidden files too.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

Q_DECLARE_METATYPE(Place)

class TestSettingsFolder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid() && m_readOnly.isValid() && m_full.isValid());
        // Named, never made; still, never the real home's.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
        m_userFolder = m_home.filePath("config") + QStringLiteral("/Orvane/");
        // Names Qt would otherwise put into the per-user path.
        QCoreApplication::setOrganizationName(QStringLiteral("Somebody"));
        QCoreApplication::setApplicationName(QStringLiteral("Something"));
        // Folders no one, root included, can make a file in; that needs root to mount them.
        if (geteuid() != 0)
            return;
        m_mounted = mount("tmpfs", QFile::encodeName(m_readOnly.path()).constData(), "tmpfs",
                          MS_RDONLY, "size=16k") == 0 &&
                    // access() calls it writable, yet it has no inode left for a file.
                    mount("tmpfs", QFile::encodeName(m_full.path()).constData(), "tmpfs", 0,
                          "size=16k,nr_inodes=1") == 0;
    }

    void cleanupTestCase() {
        umount2(QFile::encodeName(m_readOnly.path()).constData(), MNT_DETACH);
        umount2(QFile::encodeName(m_full.path()).constData(), MNT_DETACH);
    }

    void folderFor_data() {
        QTest::addColumn<Place>("place");
        QTest::addColumn<bool>("beside");
        QTest::addRow("writable") << Place::Writable << true;
        // Root may write there whatever the mode says, and so the settings may stay.
        QTest::addRow("mode 0555") << Place::ModeReadOnly << (geteuid() == 0);
        QTest::addRow("read-only mount") << Place::ReadOnlyMount << false;
        QTest::addRow("no room for a file") << Place::NoRoomForAFile << false;
        QTest::addRow("a file, not a folder") << Place::AFile << false;
        QTest::addRow("missing") << Place::Missing << false;
    }

    void folderFor() {
        QFETCH(Place, place);
        QFETCH(bool, beside);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString folder = dir.path() + u'/';
        switch (place) {
        case Place::Writable:
            break;
        case Place::ModeReadOnly:
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                          QFile::ReadOther | QFile::ExeOther));
            break;
        case Place::ReadOnlyMount:
        case Place::NoRoomForAFile:
            if (!m_mounted)
                QSKIP("needs root, to mount a small tmpfs");
            folder = (place == Place::ReadOnlyMount ? m_readOnly : m_full).path() + u'/';
            break;
        case Place::AFile: {
            QFile file(dir.filePath("Orvane.exe"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            folder = file.fileName() + u'/';
            break;
        }
        case Place::Missing:
            folder = dir.filePath("gone/");
            break;
        }
        const QStringList before = entries(folder);
        QCOMPARE(Settings::folderFor(folder), beside ? folder : m_userFolder);
        QCOMPARE(entries(folder), before);
    }

    // An empty program path, never the working folder.
    void noFolderAtAll() {
        QTemporaryDir dir;
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const QString folder = Settings::folderFor(QString());
        QVERIFY(QDir::setCurrent(old));
        QCOMPARE(folder, m_userFolder);
        QCOMPARE(entries(dir.path()), QStringList());
    }

private:
    QTemporaryDir m_home, m_readOnly, m_full;
    QString m_userFolder;
    bool m_mounted = false;
};

QTEST_GUILESS_MAIN(TestSettingsFolder)
#include "tst_settingsfolder.moc"
