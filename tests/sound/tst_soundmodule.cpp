// SPDX-License-Identifier: MIT
// The sound module's loader: stand-in modules that are slow, missing or wrong, and the real
// module against the private sound server.
#include "SoundReports.h"
#include "TestServer.h"
#include "platform/linux/ModuleSound.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

const std::string CannotLoad = "音声モジュールを読み込めません: ";

bool writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Another user's files take root to make; nothing when this is not root or there is no such user.
std::optional<uid_t> anotherUser() {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody || nobody->pw_uid == 0)
        return std::nullopt;
    return nobody->pw_uid;
}

bool giveTo(const QString& path, uid_t user) {
    return chown(path.toLocal8Bit(), user, gid_t(-1)) == 0;
}

// Runs as `user` for its lifetime, as a person other than the one who installed the files.
class RunningAs {
public:
    explicit RunningAs(uid_t user) : m_ok(seteuid(user) == 0) {}
    ~RunningAs() {
        if (m_ok)
            seteuid(0);
    }
    RunningAs(const RunningAs&) = delete;
    RunningAs& operator=(const RunningAs&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

} // namespace

class TestSoundModule : public QObject {
    Q_OBJECT

private slots:
    void callsGoToTheModule();
    void callsWaitForAModuleStillLoading();
    void aModuleTooSlowFailsTheCallsThenPlays();
    void aModuleThatCannotBeLoadedIsNamed_data();
    void aModuleThatCannotBeLoadedIsNamed();
    void aModuleOnlyItsOwnerMayChangeIsLoaded_data();
    void aModuleOnlyItsOwnerMayChangeIsLoaded();
    void aProbeWhenReadyNeitherWaitsNorLoads();
    void openingAheadNeitherWaitsNorLoads();
    void candidatesFollowTheProgramNotTheFolder();
    void theRealModulePlaysOnTheServer();
};

void TestSoundModule::callsGoToTheModule() {
    SoundReports reports;
    ModuleSound sound({"/nonexistent/liborvane-sound-pulse.so", FAKE_MODULE});
    sound.setListener(reports.listener());
    sound.load();
    QCOMPARE(sound.volume(), std::optional<Volume>(Volume{0.25, 0.5}));
    QCOMPARE(sound.muted(), std::optional<bool>(true));
    sound.setVolume(Volume::both(0.5));
    sound.setMuted(false);
    sound.playFileLoop("alarm.wav");
    sound.playMemoryLoop(std::vector<char>(44));
    sound.stop();
    QCOMPARE(sound.probe(), SoundState::Ready);
    for (const char* call : {"volume", "muted", "set volume 0.5", "unmute", "play alarm.wav",
                             "play 44 bytes", "stop", "probe"})
        QVERIFY2(reports.count(SoundState::Ready, std::string("fake: ") + call) == 1,
                 reports.text().c_str());
    QCOMPARE(reports.count(SoundState::NoServer, ""), 0);
}

void TestSoundModule::callsWaitForAModuleStillLoading() {
    const ScopedEnv slow("ORVANE_FAKE_MODULE_DELAY_MS", "300");
    SoundReports reports;
    ModuleSound sound({FAKE_MODULE});
    sound.setListener(reports.listener());
    // Not even asked to load yet: the first call does it, and waits.
    QCOMPARE(sound.probe(), SoundState::Ready);
    QCOMPARE(sound.volume(), std::optional<Volume>(Volume{0.25, 0.5}));
    QCOMPARE(reports.count(SoundState::NoServer, ""), 0);
}

void TestSoundModule::aModuleTooSlowFailsTheCallsThenPlays() {
    const ScopedEnv slow("ORVANE_FAKE_MODULE_DELAY_MS", "800");
    SoundReports reports;
    ModuleSound sound({FAKE_MODULE}, 100ms);
    sound.setListener(reports.listener());
    sound.load();
    QVERIFY(!sound.volume());
    sound.playFileLoop("alarm.wav");
    QVERIFY2(reports.count(SoundState::NoServer, "output volume: " + CannotLoad) == 1,
             reports.text().c_str());
    QVERIFY2(reports.count(SoundState::NoServer, "alarm sound: " + CannotLoad) == 1,
             reports.text().c_str());
    // Once it is in, the owner hears that sound works, and the alarm asked for plays.
    QVERIFY2(reports.waitFor(SoundState::Ready, "fake: play alarm.wav", 3s),
             reports.text().c_str());
    QCOMPARE(reports.count(SoundState::Ready, "the sound module is loaded"), 1);
    QCOMPARE(sound.volume(), std::optional<Volume>(Volume{0.25, 0.5}));

    // One stopped before the module came plays nothing.
    SoundReports quiet;
    ModuleSound stopped({FAKE_MODULE}, 100ms);
    stopped.setListener(quiet.listener());
    stopped.playFileLoop("alarm.wav");
    stopped.stop();
    QVERIFY(quiet.waitFor(SoundState::Ready, "the sound module is loaded", 3s));
    QCOMPARE(quiet.count(SoundState::Ready, "fake: play"), 0);
}

void TestSoundModule::aModuleThatCannotBeLoadedIsNamed_data() {
    QTest::addColumn<QString>("setUp"); // what to do to the copy of the stand-in module
    QTest::addColumn<QString>("said");  // part of the reason given
    QTest::newRow("missing") << "remove"
                             << ": not found";
    QTest::newRow("not a shared object") << "garbage"
                                         << "invalid ELF header";
    QTest::newRow("no entry") << "no entry"
                              << "is not an Orvane sound module";
    QTest::newRow("another build") << "other abi"
                                   << "belongs to another version of Orvane";
    QTest::newRow("anyone may change it") << "file o+w"
                                          << "may be changed by anyone";
    QTest::newRow("anyone may change its folder") << "folder o+w"
                                                  << "may be changed by anyone";
    QTest::newRow("a link into a folder anyone may change") << "link to o+w"
                                                            << "may be changed by anyone";
    // A shared program folder: any member of the group could put code of theirs in its place.
    QTest::newRow("its group may change it") << "file g+w"
                                             << "may be changed by its group";
    QTest::newRow("its group may change its folder") << "folder g+w"
                                                     << "may be changed by its group";
    QTest::newRow("another user owns it") << "file theirs"
                                          << "belongs to user ";
    QTest::newRow("another user owns its folder") << "folder theirs"
                                                  << "belongs to user ";
    QTest::newRow("a link into a folder another user owns") << "link to theirs"
                                                            << "belongs to user ";
    // What an update or a copy that did not finish leaves; the loader died of it.
    QTest::newRow("cut short") << "cut 20000"
                               << "is cut short";
    QTest::newRow("cut in its headers") << "cut 100"
                                        << "is cut short";
}

void TestSoundModule::aModuleThatCannotBeLoadedIsNamed() {
    QFETCH(QString, setUp);
    QFETCH(QString, said);
    const std::optional<uid_t> other = anotherUser();
    if (setUp.endsWith("theirs") && !other)
        QSKIP("giving a file to another user (nobody) takes root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString module = dir.filePath("liborvane-sound-pulse.so");
    QVERIFY(QFile::copy(setUp == "no entry" ? NO_ENTRY_MODULE : FAKE_MODULE, module));
    std::optional<ScopedEnv> otherAbi;
    if (setUp == "remove")
        QVERIFY(QFile::remove(module));
    else if (setUp == "garbage")
        QVERIFY(QFile::remove(module) &&
                writeText(module, QByteArray("07:00 wake up\n").repeated(300)));
    else if (setUp == "other abi")
        otherAbi.emplace("ORVANE_FAKE_MODULE_OTHER_ABI", "1");
    else if (setUp == "file o+w")
        QCOMPARE(chmod(module.toLocal8Bit(), 0757), 0);
    else if (setUp == "folder o+w")
        QCOMPARE(chmod(dir.path().toLocal8Bit(), 0707), 0);
    else if (setUp == "file g+w")
        QCOMPARE(chmod(module.toLocal8Bit(), 0664), 0);
    else if (setUp == "folder g+w")
        QCOMPARE(chmod(dir.path().toLocal8Bit(), 02775), 0);
    else if (setUp == "file theirs")
        QVERIFY(giveTo(module, *other));
    else if (setUp == "folder theirs")
        QVERIFY(giveTo(dir.path(), *other));
    else if (setUp.startsWith("link to ")) {
        const QString shared = dir.filePath("shared");
        QVERIFY(QDir(dir.path()).mkdir("shared"));
        if (setUp == "link to o+w")
            QCOMPARE(chmod(shared.toLocal8Bit(), 0777), 0);
        else
            QVERIFY(giveTo(shared, *other));
        QVERIFY(QFile::rename(module, shared + "/liborvane-sound-pulse.so"));
        QVERIFY(QFile::link(shared + "/liborvane-sound-pulse.so", module));
    } else if (setUp.startsWith("cut ")) {
        QFile real(SOUND_MODULE);
        QVERIFY(real.open(QIODevice::ReadOnly));
        QVERIFY(QFile::remove(module) && writeText(module, real.read(setUp.mid(4).toInt())));
    }

    SoundReports reports;
    ModuleSound sound({module.toStdString()});
    sound.setListener(reports.listener());
    sound.load();
    // Told once it is known, without a call, naming where it is; the program runs on without
    // sound.
    QVERIFY2(reports.waitFor(SoundState::NoModule, CannotLoad + dir.path().toStdString(), 3s),
             reports.text().c_str());
    QVERIFY2(reports.count(SoundState::NoModule, said.toStdString()) == 1, reports.text().c_str());
    QCOMPARE(sound.probe(), SoundState::NoModule);
    QVERIFY(!sound.volume());
    QVERIFY(!sound.muted());
    sound.setVolume(Volume::both(1.0));
    sound.playFileLoop("alarm.wav");
    sound.stop();
    // Each call that wanted the module says so (stop wants nothing).
    QVERIFY2(reports.count(SoundState::NoModule, said.toStdString()) == 6, reports.text().c_str());
    std::optional<SoundState> answer;
    sound.probeWhenReady([&](SoundState state) { answer = state; });
    QCOMPARE(answer, std::optional<SoundState>(SoundState::NoModule));
    QVERIFY2(reports.count(SoundState::NoModule, said.toStdString()) == 7, reports.text().c_str());
    QCOMPARE(reports.count(SoundState::Ready, ""), 0);
    QCOMPARE(reports.count(SoundState::NoServer, ""), 0);
    chmod(dir.path().toLocal8Bit(), 0700);
}

void TestSoundModule::aModuleOnlyItsOwnerMayChangeIsLoaded_data() {
    QTest::addColumn<QString>("setUp");
    QTest::newRow("read-only, in a folder that keeps its group") << "644 in 2755";
    // As installed: root's files, loaded by a person.
    QTest::newRow("root's, loaded by another user") << "root's";
}

void TestSoundModule::aModuleOnlyItsOwnerMayChangeIsLoaded() {
    QFETCH(QString, setUp);
    const std::optional<uid_t> other = anotherUser();
    if (setUp == "root's" && !other)
        QSKIP("running as another user (nobody) takes root");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString module = dir.filePath("liborvane-sound-pulse.so");
    QVERIFY(QFile::copy(FAKE_MODULE, module));
    QCOMPARE(chmod(module.toLocal8Bit(), setUp == "root's" ? 0755 : 0644), 0);
    QCOMPARE(chmod(dir.path().toLocal8Bit(), setUp == "root's" ? 0755 : 02755), 0);

    SoundReports reports;
    ModuleSound sound({module.toStdString()});
    sound.setListener(reports.listener());
    std::optional<RunningAs> person;
    if (setUp == "root's") {
        person.emplace(*other);
        QVERIFY(person->ok());
    }
    sound.load();
    // The call waits for the module, and goes to it.
    QCOMPARE(sound.volume(), std::optional<Volume>(Volume{0.25, 0.5}));
    QVERIFY2(reports.count(SoundState::NoModule, "") == 0, reports.text().c_str());
}

// What start-up asks: the answer comes once the module is in, and asking does not load it,
// which is the window's to start once it is painted.
void TestSoundModule::aProbeWhenReadyNeitherWaitsNorLoads() {
    SoundReports reports;
    ModuleSound sound({FAKE_MODULE});
    sound.setListener(reports.listener());
    SoundReports answers; // the answers, as reports without words
    const auto answer = [&](SoundState state) { answers.listener()({state, {}}); };
    sound.probeWhenReady(answer);
    QVERIFY(!reports.waitFor(SoundState::Ready, "", 200ms));
    QVERIFY(answers.all().empty());
    sound.prepare();
    QVERIFY(answers.waitFor(SoundState::Ready, "", 3s));
    QCOMPARE(reports.count(SoundState::Ready, "fake: probe"), 1);
    // Once it is in, the answer comes at once.
    sound.probeWhenReady(answer);
    QCOMPARE(answers.all().size(), std::size_t(2));
    QCOMPARE(reports.count(SoundState::Ready, "fake: probe"), 2);

    // An owner that goes before the answer (it sets a new listener) is not called.
    const ScopedEnv slow("ORVANE_FAKE_MODULE_DELAY_MS", "300");
    bool called = false;
    {
        ModuleSound gone({FAKE_MODULE});
        gone.probeWhenReady([&](SoundState) { called = true; });
        gone.prepare();
        gone.setListener({});
    }
    QVERIFY(!called);
}

// A file opened ahead of a ring is worth neither loading the module nor waiting on it; it is
// opened once the module is in.
void TestSoundModule::openingAheadNeitherWaitsNorLoads() {
    SoundReports reports;
    ModuleSound sound({FAKE_MODULE});
    sound.setListener(reports.listener());
    sound.openAhead("alarm.wav");
    QVERIFY(!reports.waitFor(SoundState::Ready, "", 200ms));
    sound.prepare();
    QVERIFY2(reports.waitFor(SoundState::Ready, "fake: ahead alarm.wav", 3s),
             reports.text().c_str());
    sound.openAhead({});
    QVERIFY2(reports.count(SoundState::Ready, "fake: ahead ") == 2, reports.text().c_str());
}

void TestSoundModule::candidatesFollowTheProgramNotTheFolder() {
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString here = QDir::currentPath();
    QDir::setCurrent(QDir::rootPath());
    const std::vector<std::string> candidates = soundModuleCandidates();
    QDir::setCurrent(here);
    QCOMPARE(candidates.size(), std::size_t(2));
    for (const std::string& path : candidates)
        QVERIFY2(QString::fromStdString(path).startsWith(programDir + '/'), path.c_str());
}

void TestSoundModule::theRealModulePlaysOnTheServer() {
    if (!std::getenv("PULSE_SERVER"))
        QSKIP("needs the private sound server (scripts/with-test-pulse)");
    SoundReports reports;
    ModuleSound sound({SOUND_MODULE});
    sound.setListener(reports.listener());
    sound.load();
    QCOMPARE(sound.probe(), SoundState::Ready);
    QVERIFY(sound.volume());
    QVERIFY2(reports.count(SoundState::NoServer, "") == 0, reports.text().c_str());
}

QTEST_GUILESS_MAIN(TestSoundModule)
#include "tst_soundmodule.moc"
