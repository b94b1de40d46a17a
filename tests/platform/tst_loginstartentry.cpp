// SPDX-License-Identifier: MIT
// The autostart entry on a real file system, in a configuration folder of the test's own, read
// back by the desktop's own tools: desktop-file-validate, and GLib's launcher (gio launch),
// which runs it as a GNOME session does at login.
#include "TestFiles.h"
#include "core/AtomicFile.h"
#include "platform/linux/LinuxLoginStart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// The backend as the program makes it, writing through the program's own atomic write.
class LoginEntry : public LinuxLoginStart {
public:
    explicit LoginEntry(QString program)
        : LinuxLoginStart(std::move(program), writeFileAtomically) {}
};

// makeFile, in a folder made first.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    makeFile(path, bytes);
}

QString execLine(const QString& entry) {
    const QStringList lines = QString::fromUtf8(fileBytes(entry)).split(u'\n');
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    return {};
}

// Output and status of a tool, which must be there (scripts/install-deps).
QPair<int, QString> run(const QString& tool, const QStringList& arguments) {
    if (QStandardPaths::findExecutable(tool).isEmpty())
        qFatal("%s is missing (scripts/install-deps installs it)", qPrintable(tool));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

} // namespace

class TestLoginStartEntry : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_entry;

    // A program that writes what it was started with to `record`, beside it.
    QString makeProgram(const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$(dirname \"$0\")/record\"\n");
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    }

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        m_entry =
            m_dir.filePath(QStringLiteral("config/autostart/io.github.orvane.Orvane.desktop"));
        QCOMPARE(LinuxLoginStart::entryPath(), m_entry);
    }
    void cleanup() {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    // Each folder a copy may be unpacked into, and the Exec line that must start it.
    void entry_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("exec");
        QTest::addRow("plain") << "Orvane"
                               << R"("@/Orvane/Orvane" --autostart)";
        QTest::addRow("spaces, Japanese") << "目覚まし 時計"
                                          << R"("@/目覚まし 時計/Orvane" --autostart)";
        QTest::addRow("quotes") << R"(a "b" 'c')"
                                << R"("@/a \\"b\\" 'c'/Orvane" --autostart)";
        QTest::addRow("shell characters")
            << "$HOME `x` ;&|<>*?#()~"
            << R"("@/\\$HOME \\`x\\` ;&|<>*?#()~/Orvane" --autostart)";
        QTest::addRow("backslash") << R"(a\b)"
                                   << R"("@/a\\\\b/Orvane" --autostart)";
        QTest::addRow("tab") << "a\tb"
                             << R"("@/a\tb/Orvane" --autostart)";
        QTest::addRow("percent") << "100%"
                                 << R"("@/100%%/Orvane" --autostart)";
    }

    void entry() {
        QFETCH(QString, folder);
        QFETCH(QString, exec);
        const QString program =
            makeProgram(m_dir.filePath(QStringLiteral("copies/%1/Orvane").arg(folder)));
        LoginEntry loginStart(program);
        QVERIFY(!loginStart.isOn());
        QCOMPARE(loginStart.turnOn(), QString());
        QVERIFY(loginStart.isOn());
        QCOMPARE(execLine(m_entry), exec.replace(u'@', m_dir.filePath(QStringLiteral("copies"))));

        const auto [status, complaints] = run(QStringLiteral("desktop-file-validate"), {m_entry});
        QVERIFY2(status == 0 && complaints.isEmpty(), qPrintable(complaints));
        // GLib looks for the program before it turns "%%" back into "%", so it cannot start a
        // copy in such a folder; KDE's launcher and the Desktop Entry rules can.
        if (!folder.contains(u'%')) {
            QProcess gio;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("DISPLAY"));
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")));
            gio.setProcessEnvironment(env);
            gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), m_entry});
            QVERIFY(gio.waitForFinished(30000));
            QVERIFY2(gio.exitCode() == 0, gio.readAllStandardError().constData());
            const QString record = QFileInfo(program).absolutePath() + QStringLiteral("/record");
            QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(fileBytes(record)),
                                      program + QStringLiteral("\n--autostart\n"), 10000);
        }

        QCOMPARE(loginStart.turnOff(), QString());
        QVERIFY(!QFileInfo::exists(m_entry));
        QVERIFY(!loginStart.isOn());
    }

    void installedByName() {
        const QString installed = makeProgram(m_dir.filePath(QStringLiteral("bin/orvane")));
        const QString elsewhere = makeProgram(m_dir.filePath(QStringLiteral("build/orvane")));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(QFileInfo(installed).absolutePath()) + ':' + path);
        LoginEntry fromPath(installed);
        LoginEntry build(elsewhere);
        QCOMPARE(fromPath.turnOn(), QString());
        QCOMPARE(execLine(m_entry), QStringLiteral("orvane --autostart"));
        QVERIFY(fromPath.isOn());
        // The same name elsewhere is another program: its own path, and the name is not it.
        QVERIFY(!build.isOn());
        QCOMPARE(build.turnOn(), QString());
        QCOMPARE(execLine(m_entry), QStringLiteral("\"%1\" --autostart").arg(elsewhere));
        QVERIFY(!fromPath.isOn());
        qputenv("PATH", path);
    }

    void movedCopy() {
        const QString before = makeProgram(m_dir.filePath(QStringLiteral("old/Orvane")));
        QCOMPARE(LoginEntry(before).turnOn(), QString());
        QVERIFY(QDir().rename(m_dir.filePath(QStringLiteral("old")),
                              m_dir.filePath(QStringLiteral("new"))));
        LoginEntry moved(m_dir.filePath(QStringLiteral("new/Orvane")));
        QVERIFY(!moved.isOn());
        QCOMPARE(moved.turnOn(), QString());
        QVERIFY(moved.isOn());
        QVERIFY(execLine(m_entry).contains(QStringLiteral("/new/Orvane\"")));
    }

    // Entries written by hand or by the desktop's own settings, for a program at @.
    void readBack_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("on");
        QTest::addRow("unquoted, spaces around =")
            << QByteArray("[Desktop Entry]\nType=Application\nExec = @\n") << true;
        QTest::addRow("switched off in the desktop's settings")
            << QByteArray("[Desktop Entry]\nExec=@ --autostart\nHidden=true\n") << false;
        QTest::addRow("switched off by GNOME")
            << QByteArray("[Desktop Entry]\nExec=@\nX-GNOME-Autostart-enabled=false\n") << false;
        QTest::addRow("another program")
            << QByteArray("[Desktop Entry]\nExec=/usr/bin/true @\n") << false;
        QTest::addRow("in another group")
            << QByteArray("[Desktop Entry]\nName=Orvane\n[Desktop Action x]\nExec=@\n") << false;
        QTest::addRow("unclosed quote") << QByteArray("[Desktop Entry]\nExec=\"@\n") << false;
        QTest::addRow("empty") << QByteArray() << false;
    }

    void readBack() {
        QFETCH(QByteArray, entry);
        QFETCH(bool, on);
        const QString program = makeProgram(m_dir.filePath(QStringLiteral("app/Orvane")));
        writeAll(m_entry, entry.replace('@', QFile::encodeName(program)));
        QCOMPARE(LoginEntry(program).isOn(), on);
    }

    void turnOffRemovesOursAlone() {
        const QString program = makeProgram(m_dir.filePath(QStringLiteral("app/Orvane")));
        LoginEntry loginStart(program);
        QCOMPARE(loginStart.turnOff(), QString());
        const QString other = QFileInfo(m_entry).absolutePath() + QStringLiteral("/other.desktop");
        writeAll(other, "[Desktop Entry]\nExec=other\n");
        QCOMPARE(loginStart.turnOn(), QString());
        QCOMPARE(loginStart.turnOff(), QString());
        QCOMPARE(QDir(QFileInfo(m_entry).absolutePath()).entryList(QDir::Files),
                 QStringList{"other.desktop"});
    }

    // A link in the entry's place, to a file the person may not own: replaced, never written
    // through.
    void linkReplaced() {
        const QString program = makeProgram(m_dir.filePath(QStringLiteral("app/Orvane")));
        const QString target = m_dir.filePath(QStringLiteral("system/orvane.desktop"));
        writeAll(target, "[Desktop Entry]\nExec=orvane\n");
        QDir().mkpath(QFileInfo(m_entry).absolutePath());
        QVERIFY(QFile::link(target, m_entry));
        LoginEntry loginStart(program);
        QCOMPARE(loginStart.turnOn(), QString());
        QVERIFY(!QFileInfo(m_entry).isSymLink());
        QVERIFY(loginStart.isOn());
        QCOMPARE(fileBytes(target), QByteArray("[Desktop Entry]\nExec=orvane\n"));
    }

    void autostartIsAFile() {
        writeAll(QFileInfo(m_entry).absolutePath(), "not a folder");
        LoginEntry loginStart(makeProgram(m_dir.filePath(QStringLiteral("app/Orvane"))));
        const QString failure = loginStart.turnOn();
        QVERIFY2(failure.startsWith(m_entry + QStringLiteral(" に書き込めません\n")) &&
                     failure.size() > m_entry.size() + 12,
                 qPrintable(failure));
        QVERIFY(!loginStart.isOn());
    }

    // An entry the person made read-only, or a folder in its place, is left as it is, as the
    // program's own files are.
    void entryNotReplaceable_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("reason");
        QTest::addRow("read-only entry") << false << QStringLiteral("読み取り専用のファイルです。");
        QTest::addRow("folder of its name")
            << true << QStringLiteral("同じ名前のフォルダーがあります。");
    }

    void entryNotReplaceable() {
        QFETCH(bool, folder);
        QFETCH(QString, reason);
        const QByteArray own = "[Desktop Entry]\nExec=orvane --own\n";
        QFile::remove(m_entry);
        if (folder) {
            QVERIFY(QDir().mkpath(m_entry));
        } else {
            writeAll(m_entry, own);
            QVERIFY(QFile::setPermissions(m_entry, QFileDevice::ReadOwner));
        }
        LoginEntry loginStart(makeProgram(m_dir.filePath(QStringLiteral("app/Orvane"))));
        QCOMPARE(loginStart.turnOn(), m_entry + QStringLiteral(" に書き込めません\n") + reason);
        QVERIFY(!loginStart.isOn());
        if (folder) {
            QVERIFY(QFileInfo(m_entry).isDir());
            QVERIFY(QDir(m_entry).removeRecursively());
        } else {
            QCOMPARE(fileBytes(m_entry), own);
            QFile::setPermissions(m_entry, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QVERIFY(QFile::remove(m_entry));
        }
    }

    // Root writes past a folder's permissions: a read-only file system stops everybody.
    void readOnlyFolder() {
        const QString program = makeProgram(m_dir.filePath(QStringLiteral("app/Orvane")));
        const QString folder = QFileInfo(m_entry).absolutePath();
        QDir().mkpath(folder);
        const QByteArray name = QFile::encodeName(folder);
        const bool mounted =
            geteuid() == 0 && mount("tmpfs", name.constData(), "tmpfs", 0, "size=64k") == 0;
        LoginEntry loginStart(program);
        QCOMPARE(loginStart.turnOn(), QString());
        if (mounted)
            QCOMPARE(mount("tmpfs", name.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
        else
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QString removal = loginStart.turnOff();
        const QByteArray before = fileBytes(m_entry);
        LoginEntry other(makeProgram(m_dir.filePath(QStringLiteral("other/Orvane"))));
        const QString replacement = other.turnOn();
        if (mounted)
            umount2(name.constData(), MNT_DETACH);
        else
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        if (!mounted && geteuid() == 0)
            QSKIP("root writes in a read-only folder; a read-only mount needs root's mount");
        QVERIFY2(removal.startsWith(m_entry + QStringLiteral(" を削除できません\n")),
                 qPrintable(removal));
        QVERIFY2(replacement.startsWith(m_entry + QStringLiteral(" に書き込めません\n")),
                 qPrintable(replacement));
        if (!mounted)
            QCOMPARE(fileBytes(m_entry), before);
    }

    void configHome_data() {
        QTest::addColumn<QByteArray>("configHome");
        QTest::addColumn<QString>("entry");
        QTest::addRow("unset") << QByteArray() << "home/.config/autostart";
        QTest::addRow("relative, so ignored") << QByteArray("config") << "home/.config/autostart";
        QTest::addRow("absolute") << QByteArray("/elsewhere") << "/elsewhere/autostart";
    }

    void configHome() {
        QFETCH(QByteArray, configHome);
        QFETCH(QString, entry);
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("home"))));
        if (configHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
        const QString path = LinuxLoginStart::entryPath();
        qputenv("HOME", home);
        QCOMPARE(path, QDir(m_dir.path()).filePath(entry) +
                           QStringLiteral("/io.github.orvane.Orvane.desktop"));
    }
};

QTEST_GUILESS_MAIN(TestLoginStartEntry)
#include "tst_loginstartentry.moc"
