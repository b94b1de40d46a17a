// SPDX-License-Identifier: MIT
#include "app/SingleInstance.h"

#include "ClaimStatus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Each later start is a process of its own, as it is for real: this same program, started with
// "--claim FOLDER" (claims and ends, its answer as the status) or "--hold FOLDER" (claims and
// runs until killed, counting the calls it hears on stdout). The session bus is the private one
// of with-test-buses.
namespace {

int runChild(const QString& mode, const QString& folder) {
    if (mode == QLatin1String("--claim-own")) {
        // What a process given the id of the copy that died finds: its own id in the lock.
        QFile lock(folder + QStringLiteral("Orvane.lock"));
        if (!lock.open(QIODevice::WriteOnly))
            return 3;
        lock.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                   QCoreApplication::applicationName().toUtf8() + '\n' +
                   QSysInfo::machineHostName().toUtf8() + '\n');
    }
    SingleInstance instance(folder);
    const SingleInstance::Claim claim = instance.claim();
    if (mode != QLatin1String("--hold"))
        return claimStatus(claim);
    if (claim != SingleInstance::Claim::Run)
        return 3;
    instance.whenCalled([] {
        static int calls = 0;
        printf("called %d\n", ++calls);
        fflush(stdout);
    });
    printf("running\n");
    fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void laterStartCallsTheRunningCopy();
    void foldersAreApart();
    void staleLocksAreTakenOver_data();
    void staleLocksAreTakenOver();
    void aStoppedCopyIsReportedInBoundedTime();
    void aSquatterIsNeverCalledNorWaitedOn();

private:
    QString newFolder();
    int claimIn(const QString& folder, const QString& mode = QStringLiteral("--claim"));
    QProcess* holdIn(const QString& folder);
    // The calls a holder has heard so far; its lines are read once.
    int callsHeard(QProcess* holder);

    QTemporaryDir m_root;
    int m_folders = 0;
    QList<QProcess*> m_holders;
    QHash<QProcess*, int> m_calls;
};

void SingleInstanceTest::initTestCase() {
    QVERIFY(m_root.isValid());
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under with-test-buses");
}

void SingleInstanceTest::cleanup() {
    for (QProcess* holder : std::as_const(m_holders)) {
        ::kill(static_cast<pid_t>(holder->processId()), SIGCONT);
        holder->kill();
        holder->waitForFinished(5000);
        delete holder;
    }
    m_holders.clear();
    m_calls.clear();
}

QString SingleInstanceTest::newFolder() {
    const QString folder = m_root.filePath(QStringLiteral("app%1/").arg(++m_folders));
    QDir().mkpath(folder);
    return folder;
}

int SingleInstanceTest::claimIn(const QString& folder, const QString& mode) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode, folder});
    if (!child.waitForFinished(20000))
        return -1;
    return child.exitCode();
}

QProcess* SingleInstanceTest::holdIn(const QString& folder) {
    auto* holder = new QProcess;
    m_holders.append(holder);
    holder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), folder});
    holder->waitForReadyRead(10000);
    return holder->readLine().trimmed() == "running" ? holder : nullptr;
}

int SingleInstanceTest::callsHeard(QProcess* holder) {
    holder->waitForReadyRead(200);
    int& calls = m_calls[holder];
    while (holder->canReadLine())
        calls = holder->readLine().split(' ').value(1).trimmed().toInt();
    return calls;
}

void SingleInstanceTest::laterStartCallsTheRunningCopy() {
    const QString folder = newFolder();
    QProcess* running = holdIn(folder);
    QVERIFY(running);
    const QStringList before = QDir(folder).entryList(QDir::Files);
    QCOMPARE(before, QStringList{QStringLiteral("Orvane.lock")});

    QCOMPARE(claimIn(folder), 1);
    QTRY_COMPARE(callsHeard(running), 1);
    // The later start left nothing behind and changed nothing.
    QCOMPARE(QDir(folder).entryList(QDir::Files), before);
}

void SingleInstanceTest::foldersAreApart() {
    QProcess* a = holdIn(newFolder());
    const QString second = newFolder();
    QProcess* b = holdIn(second);
    QVERIFY(a && b);
    QCOMPARE(claimIn(second), 1);
    QTRY_COMPARE(callsHeard(b), 1);
    QCOMPARE(callsHeard(a), 0);
}

void SingleInstanceTest::staleLocksAreTakenOver_data() {
    QTest::addColumn<QByteArray>("lock");
    QTest::addColumn<bool>("folder");
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    // What a power cut soon after start leaves on ext4.
    QTest::addRow("empty") << QByteArray() << false;
    QTest::addRow("garbage") << QByteArrayLiteral("\xff\xfe not a lock\n\n\n") << false;
    // A USB stick or a shared home: the process id means nothing here.
    QTest::addRow("from another computer")
        << QByteArrayLiteral("1\nOrvane\nsomewhere-else.example\n") << false;
    // A live process of this computer that is not Orvane (init), holding no name on the bus.
    QTest::addRow("a process id given again") << QByteArray("1\nOrvane\n" + host + '\n') << false;
    QTest::addRow("a folder of that name") << QByteArray() << true;
    // Under Wine the first process of a session always has the same id.
    QTest::addRow("naming this very process") << QByteArrayLiteral("own") << false;
}

void SingleInstanceTest::staleLocksAreTakenOver() {
    QFETCH(QByteArray, lock);
    QFETCH(bool, folder);
    const QString where = newFolder();
    const QString path = where + QStringLiteral("Orvane.lock");
    const bool own = lock == "own";
    if (folder) {
        QVERIFY(QDir().mkpath(path));
    } else if (!own) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lock);
    }
    QElapsedTimer took;
    took.start();
    QCOMPARE(claimIn(where, own ? QStringLiteral("--claim-own") : QStringLiteral("--claim")), 0);
    QVERIFY2(took.elapsed() < 8000, "a stale lock held the start up");
    if (!folder) {
        // Taken over: a running copy holds it now, and a later start calls that one.
        QProcess* running = holdIn(where);
        QVERIFY(running);
        QCOMPARE(claimIn(where), 1);
        QTRY_COMPARE(callsHeard(running), 1);
    }
}

void SingleInstanceTest::aStoppedCopyIsReportedInBoundedTime() {
    const QString folder = newFolder();
    QProcess* running = holdIn(folder);
    QVERIFY(running);
    ::kill(static_cast<pid_t>(running->processId()), SIGSTOP);
    QElapsedTimer took;
    took.start();
    QCOMPARE(claimIn(folder), 2);
    QVERIFY2(took.elapsed() < 10000, "the later start waited on a stopped copy");
    QVERIFY(QFile::exists(folder + QStringLiteral("Orvane.lock")));
}

void SingleInstanceTest::aSquatterIsNeverCalledNorWaitedOn() {
    // Whatever holds the name that a copy would take, before it starts: it answers nothing.
    const QString folder = newFolder();
    QProcess* running = holdIn(folder);
    QVERIFY(running);
    QString name;
    const QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames();
    for (const QString& n : names) {
        if (n.startsWith(QLatin1String("io.github.orvane.Orvane.I")))
            name = n;
    }
    QVERIFY(!name.isEmpty());
    running->kill();
    running->waitForFinished(5000);
    QDBusConnection squatter =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("squatter"));
    QTRY_VERIFY(squatter.interface()->registerService(name).value() ==
                QDBusConnectionInterface::ServiceRegistered);

    // The copy starts all the same; a later start neither calls the squatter nor hangs on it.
    running = holdIn(folder);
    QVERIFY(running);
    QElapsedTimer took;
    took.start();
    QCOMPARE(claimIn(folder), 2);
    QVERIFY2(took.elapsed() < 10000, "the later start waited on the squatter");
    QCOMPARE(callsHeard(running), 0);
    squatter.interface()->unregisterService(name);
    QDBusConnection::disconnectFromBus(QStringLiteral("squatter"));
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrncmp(argv[1], "--", 2) == 0)
        return runChild(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    SingleInstanceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
