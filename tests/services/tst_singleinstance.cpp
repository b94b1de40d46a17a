// SPDX-License-Identifier: MIT
#include "app/SingleInstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

// Both copies live in this one process: the lock tells a live holder by its process id, which
// is this one's. Sockets go to a runtime folder of the test's own.
class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void laterStartCallsTheRunningCopy();
    void foldersAreApart();
    void onlyTheCallWordCalls_data();
    void onlyTheCallWordCalls();

private:
    QString newFolder();
    QString socketIn(const QString& runtime) const;

    QTemporaryDir m_root;
    int m_folders = 0;
};

void SingleInstanceTest::initTestCase() {
    QVERIFY(m_root.isValid());
    const QString runtime = m_root.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

QString SingleInstanceTest::newFolder() {
    const QString folder = m_root.filePath(QStringLiteral("app%1/").arg(++m_folders));
    QDir().mkpath(folder);
    return folder;
}

void SingleInstanceTest::laterStartCallsTheRunningCopy() {
    const QString folder = newFolder();
    SingleInstance running(folder);
    QVERIFY(running.claim());
    int calls = 0;
    running.whenCalled([&] { ++calls; });
    const QStringList before = QDir(folder).entryList(QDir::Files);
    QCOMPARE(before, QStringList{QStringLiteral("Orvane.lock")});

    std::optional<SingleInstance> later(std::in_place, folder);
    QVERIFY(!later->claim());
    later.reset();
    QTRY_COMPARE(calls, 1);
    // The later start left nothing behind and changed nothing.
    QCOMPARE(QDir(folder).entryList(QDir::Files), before);
}

void SingleInstanceTest::foldersAreApart() {
    const QString first = newFolder();
    const QString second = newFolder();
    SingleInstance a(first);
    SingleInstance b(second);
    QVERIFY(a.claim());
    QVERIFY(b.claim());
    int callsA = 0;
    int callsB = 0;
    a.whenCalled([&] { ++callsA; });
    b.whenCalled([&] { ++callsB; });

    QVERIFY(!SingleInstance(second).claim());
    QTRY_COMPARE(callsB, 1);
    QTest::qWait(200);
    QCOMPARE(callsA, 0);
}

QString SingleInstanceTest::socketIn(const QString& runtime) const {
    const QFileInfoList sockets =
        QDir(runtime).entryInfoList({QStringLiteral("orvane-*.sock")}, QDir::System);
    return sockets.size() == 1 ? sockets.first().absoluteFilePath() : QString();
}

void SingleInstanceTest::onlyTheCallWordCalls_data() {
    QTest::addColumn<QByteArray>("said");
    QTest::addColumn<int>("calls");
    QTest::addRow("nothing") << QByteArray() << 0;
    QTest::addRow("another word") << QByteArrayLiteral("raise\n") << 0;
    QTest::addRow("the word cut short") << QByteArrayLiteral("orvane:come-forw") << 0;
    QTest::addRow("a long stream") << QByteArray(100000, 'x') << 0;
    QTest::addRow("the word") << QByteArrayLiteral("orvane:come-forward\n") << 1;
}

void SingleInstanceTest::onlyTheCallWordCalls() {
    QFETCH(QByteArray, said);
    QFETCH(int, calls);
    // A fresh runtime folder, so that this copy's socket is the only one.
    const QString runtime =
        m_root.filePath(QStringLiteral("runtime-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    SingleInstance running(newFolder());
    QVERIFY(running.claim());
    qputenv("XDG_RUNTIME_DIR", saved);
    int called = 0;
    running.whenCalled([&] { ++called; });

    const QString path = socketIn(runtime);
    QVERIFY(!path.isEmpty());
    // Only its owner may connect.
    QCOMPARE(QFileInfo(path).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QLocalSocket caller;
    caller.connectToServer(path);
    QVERIFY(caller.waitForConnected(2000));
    caller.write(said);
    caller.waitForBytesWritten(2000);
    // The running copy hangs up in any case, at the latest on a caller that says too little.
    QTRY_COMPARE_WITH_TIMEOUT(caller.state(), QLocalSocket::UnconnectedState, 5000);
    QTest::qWait(100);
    QCOMPARE(called, calls);
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
