// SPDX-License-Identifier: MIT
// The single copy on Windows: a later start against a lock that a live process keeps open never
// runs, and a lock nobody keeps open is taken over. Each later start is a process of its own, as
// it is for real: this same program started with "--claim FOLDER" (its answer as the status) or
// "--claim-own FOLDER" (first writes a lock naming itself, as one left by an earlier process of
// the same id would). The folder has a Japanese name, as a person's folders may.
#include "app/SingleInstance.h"

#include "ClaimStatus.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

namespace {

const QString LockName = QStringLiteral("Orvane.lock");

// A lock in QLockFile's own lines: process id, program, computer.
QByteArray lockNaming(qint64 pid, const QString& host) {
    return QByteArray::number(pid) + "\nOrvane\n" + host.toUtf8() + '\n';
}

QString thisComputer() {
    return qEnvironmentVariable("COMPUTERNAME");
}

int runChild(const QString& mode, const QString& folder) {
    if (mode == QLatin1String("--claim-own")) {
        QFile lock(folder + LockName);
        if (!lock.open(QIODevice::WriteOnly))
            return 3;
        lock.write(lockNaming(QCoreApplication::applicationPid(), thisComputer()));
    }
    SingleInstance instance(folder);
    return claimStatus(instance.claim());
}

} // namespace

class TestWinSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_root.emplace(QDir::tempPath() + QStringLiteral("/目覚まし-XXXXXX"));
        QVERIFY(m_root->isValid());
        m_folder = m_root->path() + u'/';
    }

    void cleanup() {
        m_window.reset();
        m_held.reset();
        m_running.reset();
        m_root.reset();
    }

    void laterStart_data() {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<int>("status");
        // Kept open by a copy that runs: called forward, or said to run when it has no window.
        QTest::addRow("a running copy's window") << "copy with window" << 1;
        QTest::addRow("a running copy whose window comes a moment later")
            << "copy with a late window" << 1;
        QTest::addRow("a running copy that shows no window") << "copy" << 2;
        // Kept open, whatever it says: a copy runs, though it cannot be found.
        QTest::addRow("kept open, written on another computer") << "open elsewhere" << 2;
        QTest::addRow("kept open, not yet written") << "open empty" << 2;
        // Nobody keeps it open: whatever it says, it is taken over.
        QTest::addRow("left by a copy that ended") << "ended" << 0;
        QTest::addRow("left naming the later start itself") << "own" << 0;
        QTest::addRow("left unreadable") << "garbage" << 0;
        QTest::addRow("left by another computer") << "elsewhere" << 0;
    }

    void laterStart() {
        QFETCH(QString, holder);
        QFETCH(int, status);
        if (holder.startsWith(QLatin1String("copy"))) {
            m_running = std::make_unique<SingleInstance>(m_folder);
            QCOMPARE(m_running->claim(), SingleInstance::Claim::Run);
            if (holder.endsWith(QLatin1String("window"))) {
                m_window = std::make_unique<QWidget>();
                m_window->setWindowTitle(QStringLiteral("Orvane 1.10"));
                // A double-click: the later start comes while the copy still starts.
                if (holder.contains(QLatin1String("late"))) {
                    QTimer::singleShot(1000, m_window.get(), [this] { m_window->show(); });
                } else {
                    m_window->show();
                    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
                }
            }
        } else if (holder.startsWith(QLatin1String("open"))) {
            m_held = std::make_unique<QFile>(m_folder + LockName);
            QVERIFY(m_held->open(QIODevice::WriteOnly));
            if (holder.endsWith(QLatin1String("elsewhere")))
                m_held->write(lockNaming(4242, QStringLiteral("ANOTHER-PC")));
            QVERIFY(m_held->flush());
        } else if (holder != QLatin1String("own")) {
            QByteArray lock = "\xff\xfe not a lock\n\n\n";
            if (holder == QLatin1String("ended"))
                lock = lockNaming(endedProcess(), thisComputer());
            else if (holder == QLatin1String("elsewhere"))
                lock = lockNaming(4242, QStringLiteral("ANOTHER-PC"));
            QFile file(m_folder + LockName);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(lock);
        }

        const QString mode = holder == QLatin1String("own") ? QStringLiteral("--claim-own")
                                                            : QStringLiteral("--claim");
        QElapsedTimer took;
        took.start();
        QCOMPARE(claimIn(mode), status);
        QVERIFY2(took.elapsed() < 15000, "the later start was held up");
        // A start that ran took the lock and gave it back as it ended.
        if (status == 0)
            QVERIFY(!QFile::exists(m_folder + LockName));
    }

private:
    int claimIn(const QString& mode) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {mode, m_folder});
        // The events go on meanwhile: a window due to be shown is shown.
        if (!QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 30000)) {
            child.kill();
            child.waitForFinished(5000);
            return -1;
        }
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

    // The id of a process of this computer that has ended.
    static qint64 endedProcess() {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--end")});
        child.waitForStarted(30000);
        const qint64 pid = child.processId();
        child.waitForFinished(30000);
        return pid > 0 ? pid : 4242;
    }

    std::optional<QTemporaryDir> m_root;
    QString m_folder;
    std::unique_ptr<SingleInstance> m_running;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<QFile> m_held;
};

int main(int argc, char* argv[]) {
    if (argc >= 2 && qstrncmp(argv[1], "--", 2) == 0) {
        // Windows hands the folder's Japanese name whole only to arguments().
        QCoreApplication app(argc, argv);
        const QStringList arguments = QCoreApplication::arguments();
        return arguments.size() == 3 ? runChild(arguments[1], arguments[2]) : 0;
    }
    QApplication app(argc, argv);
    TestWinSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_winsingleinstance.moc"
