// SPDX-License-Identifier: MIT
// The Windows sound backend and Playback on Core Audio endpoints of our own (Wine's endpoint
// volume is a stub that keeps nothing): what a person with a quiet or muted system hears, a
// default output that changes mid-ring, outputs that go and come back, an endpoint that refuses,
// and the record a crash leaves.
#include "FakeCoreAudio.h"

#include "alarm/Playback.h"
#include "platform/AlarmTone.h"
#include "platform/windows/WinmmSound.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(HRESULT)

namespace {

const VolumeLevel Slider(200);
const float Level = 200.0f / 255.0f;
const std::wstring SpeakersId = L"{0.0.0.00000000}.{speakers}";
const std::wstring HeadsetId = L"{0.0.0.00000000}.{headset}";

QByteArray toneImage() {
    const std::vector<char> wav = alarmToneWav();
    return QByteArray(wav.data(), static_cast<qsizetype>(wav.size()));
}

// The real backend on fake endpoints, and Playback over it, as the program puts them together.
struct Rig {
    FakeAudio audio;
    QTemporaryDir dir;
    FakeEnumerator* devices = new FakeEnumerator(audio);
    std::unique_ptr<Sound> sound;
    std::unique_ptr<Playback> playback;

    ~Rig() {
        playback.reset();
        sound.reset();
        devices->Release();
    }
    QString record() const { return dir.filePath(QStringLiteral("OrvaneVolume.json")); }
    void start() {
        sound = createWinmmSound(devices);
        playback = std::make_unique<Playback>(*sound, record());
        playback->probe();
    }
    void ring() { playback->playImage(toneImage(), Slider.volume()); }
    int levelCalls(const std::wstring& id) const {
        return audio.calls
            .filter(QRegularExpression(
                QStringLiteral("^%1 (channel \\d )?level")
                    .arg(QRegularExpression::escape(QString::fromStdWString(id)))))
            .size();
    }
};

} // namespace

class TestEndpointVolume : public QObject {
    Q_OBJECT

private slots:
    // A system at 5 % and muted rings at the slider's level, unmuted, with the program's own
    // mixer slider at full; ストップ puts back the level and the mute, and the balance.
    void quietMutedOutputRingsAtTheSlidersLevel_data() {
        QTest::addColumn<float>("left");
        QTest::addColumn<float>("right");
        QTest::addRow("balanced") << 0.05f << 0.05f;
        QTest::addRow("off the middle") << 0.02f << 0.05f;
    }

    void quietMutedOutputRingsAtTheSlidersLevel() {
        QFETCH(float, left);
        QFETCH(float, right);
        Rig rig;
        FakeEndpoint& speakers = rig.audio.add(SpeakersId, 0.05f, true);
        speakers.channels = {left, right};
        speakers.sessionLevel = 0.2f;
        speakers.sessionMute = true;
        rig.start();
        QCOMPARE(rig.playback->state(), SoundState::Ready);
        rig.ring();
        // Windows' slider shows the master level; the person's balance stays.
        QCOMPARE(speakers.master(), Level);
        QCOMPARE(speakers.channels[0] / speakers.channels[1], left / right);
        QVERIFY(!speakers.mute);
        QCOMPARE(speakers.sessionLevel, 1.0f);
        QVERIFY(!speakers.sessionMute);
        QCOMPARE(rig.playback->refusal(), VolumeRefusal::None);
        QVERIFY2(QFile::exists(rig.record()), "kept while it rings");

        rig.playback->stop();
        QCOMPARE(speakers.channels[0], left);
        QCOMPARE(speakers.channels[1], right);
        QVERIFY(speakers.mute);
        QVERIFY(!QFile::exists(rig.record()));
    }

    // The person plugs in a headset mid-ring: the alarm goes on there at its level, and each
    // output gets its own level and mute back.
    void defaultChangingMidRingRaisesBothAndPutsEachBack() {
        Rig rig;
        FakeEndpoint& speakers = rig.audio.add(SpeakersId, 0.05f, true);
        FakeEndpoint& headset = rig.audio.add(HeadsetId, 0.3f, false);
        rig.start();
        rig.ring();
        rig.audio.makeDefault(HeadsetId);
        QTRY_COMPARE(headset.master(), Level);
        QCOMPARE(speakers.master(), Level);
        QCOMPARE(rig.sound->output(), QString::fromStdWString(HeadsetId).toStdString());
        rig.playback->stop();
        QCOMPARE(speakers.master(), 0.05f);
        QVERIFY(speakers.mute);
        QCOMPARE(headset.master(), 0.3f);
        QVERIFY(!headset.mute);
        // The system stops telling a backend that is gone.
        rig.playback.reset();
        rig.sound.reset();
        QVERIFY(!rig.audio.client);
    }

    // The only output unplugged: nothing to play on, said as on Linux; plugged in again with
    // what Windows kept for it, it is raised again, and ストップ still puts back the level the
    // person had before the alarm.
    void lastOutputGoneAndBack() {
        Rig rig;
        FakeEndpoint& speakers = rig.audio.add(SpeakersId, 0.05f, true);
        rig.start();
        rig.ring();
        rig.audio.unplug(SpeakersId, {});
        QTRY_COMPARE(rig.playback->state(), SoundState::NoOutput);
        QCOMPARE(rig.sound->output(), std::string());

        rig.audio.plugIn(SpeakersId, 0.1f, true);
        QTRY_COMPARE(rig.playback->state(), SoundState::Ready);
        QTRY_COMPARE(speakers.master(), Level);
        QVERIFY(!speakers.mute);
        rig.playback->stop();
        QCOMPARE(speakers.master(), 0.05f);
        QVERIFY(speakers.mute);
    }

    // An endpoint that refuses (Wine answers E_NOTIMPL): the log says why, the person is told,
    // and nothing is recorded or put back for it.
    void refusedLevelIsToldAndNotRecorded_data() {
        QTest::addColumn<HRESULT>("answer");
        QTest::addColumn<QString>("words");
        QTest::addRow("E_NOTIMPL") << HRESULT(E_NOTIMPL) << QStringLiteral("E_NOTIMPL");
        QTest::addRow("E_ACCESSDENIED")
            << HRESULT(E_ACCESSDENIED) << QStringLiteral("E_ACCESSDENIED");
    }

    void refusedLevelIsToldAndNotRecorded() {
        QFETCH(HRESULT, answer);
        QFETCH(QString, words);
        Rig rig;
        FakeEndpoint& speakers = rig.audio.add(SpeakersId, 0.05f, false);
        speakers.levelAnswer = answer;
        rig.start();
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("cannot set the output volume.*") + words));
        rig.ring();
        QCOMPARE(rig.playback->refusal(), VolumeRefusal::Level);
        QCOMPARE(speakers.master(), 0.05f);
        QVERIFY2(!QFile::exists(rig.record()), "nothing was changed, so nothing is kept");
        rig.playback->stop();
        QCOMPARE(rig.levelCalls(SpeakersId), 1);
    }

    // Muted, and the mute refused: the level that was set is kept to be put back, and the
    // person is told the alarm may not be heard.
    void refusedUnmuteIsTold() {
        Rig rig;
        FakeEndpoint& speakers = rig.audio.add(SpeakersId, 0.05f, true);
        speakers.muteAnswer = E_ACCESSDENIED;
        rig.start();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("cannot unmute.*E_ACCESSDENIED")));
        rig.ring();
        QCOMPARE(rig.playback->refusal(), VolumeRefusal::Mute);
        QCOMPARE(speakers.master(), Level);
        QVERIFY(QFile::exists(rig.record()));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("cannot mute.*E_ACCESSDENIED")));
        rig.playback->stop();
        QCOMPARE(speakers.master(), 0.05f);
    }

    // Killed mid-ring: the next start puts each endpoint back by its id, once Core Audio
    // answers; one that is gone is left alone.
    void crashRecordIsPutBackByEndpointId() {
        Rig rig;
        FakeEndpoint& speakers = rig.audio.add(SpeakersId, Level, false);
        FakeEndpoint& headset = rig.audio.add(HeadsetId, Level, false);
        headset.state = DEVICE_STATE_UNPLUGGED;
        QFile record(rig.record());
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.write(
            QStringLiteral(R"({"outputs":[)"
                           R"({"output":"%1","left":0.05,"right":0.05,"muted":true},)"
                           R"({"output":"%2","left":0.3,"right":0.3,"muted":false}]})")
                .arg(QString::fromStdWString(SpeakersId), QString::fromStdWString(HeadsetId))
                .toUtf8());
        record.close();
        rig.start();
        QCOMPARE(speakers.master(), 0.05f);
        QVERIFY(speakers.mute);
        QCOMPARE(headset.master(), Level);
        QCOMPARE(rig.levelCalls(HeadsetId), 0);
        QVERIFY(!QFile::exists(rig.record()));
    }
};

QTEST_GUILESS_MAIN(TestEndpointVolume)
#include "tst_endpointvolume.moc"
