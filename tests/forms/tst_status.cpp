// SPDX-License-Identifier: MIT
#include "Harness.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const QString SleptText = QStringLiteral("07:30 はスリープ中で鳴りませんでした");

// A window armed at 06:00 for 07:30, with a sound file.
void startArmed(Harness& h) {
    h.clock.set(6, 0);
    h.startWithFile();
    h.confirm(0, "7", "30");
    h.ui().Button1->click();
    h.clock.set(6, 0, 10);
    h.tick();
    h.dialogs.shown.clear();
}

// The computer sleeps from 06:00 to 09:15.
void sleepOverTheAlarm(Harness& h) {
    h.powerEvents.send(PowerEvent::Sleeping);
    h.clock.set(9, 15, 3);
    h.powerEvents.send(PowerEvent::Resumed);
}

} // namespace

// The status row: an alarm that did not ring, a sound that cannot be heard, a computer that
// cannot be woken.
class TestStatus : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY2(noWindowLeftOpen(), "a window was left open"); }

    // Said in the row as soon as the computer is back, the window in front; no box that could
    // wake anyone, and no sound hours late.
    void missedAlarmIsSaid() {
        Harness h;
        startArmed(h);
        const int fronted = h.windowSystem.broughtToFront;
        sleepOverTheAlarm(h);
        QLabel* row = h.ui().Label_SoundState;
        QVERIFY(row->isVisibleTo(h.form.get()));
        QCOMPARE(row->text(), SleptText);
        QCOMPARE(row->toolTip(), QStringLiteral("07:30 のアラームはスリープ中で鳴りませんでした"));
        QCOMPARE(h.windowSystem.broughtToFront, fronted + 1);
        QCOMPARE(h.dialogs.shown, QStringList());
        QCOMPARE(h.sound.calls, QStringList());
        QCOMPARE(h.ui().Label_Now_time->text(), QStringLiteral("09:15"));
        // The text fits the row, in the window's font.
        QVERIFY(row->fontMetrics().horizontalAdvance(row->text()) <= row->width());
        QVERIFY(row->geometry().right() < h.ui().Panel2->width());
    }

    void clockJumpIsSaid() {
        Harness h;
        startArmed(h);
        h.clock.set(7, 29, 50);
        h.tick();
        h.clock.set(9, 0, 0);
        h.tick();
        QCOMPARE(h.ui().Label_SoundState->text(),
                 QStringLiteral("07:30 は時計が飛んで鳴りませんでした"));
        QCOMPARE(h.ui().Label_SoundState->toolTip(),
                 QStringLiteral("07:30 のアラームは時計が飛んだため鳴りませんでした"));
    }

    // Armed for 07:30 and closed at 07:10: a start after it names it and rings nothing late,
    // leaving the window as the start shows it; a start before it rings it at its minute.
    void passedWhileClosedIsSaid_data() {
        QTest::addColumn<QTime>("restart");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::addRow("after it")
            << QTime(8, 0) << QStringLiteral("07:30 は閉じていて鳴りませんでした")
            << QStringLiteral("07:30 のアラームは Orvane が閉じていたため鳴りませんでした");
        QTest::addRow("before it") << QTime(7, 20) << QString() << QString();
    }

    void passedWhileClosedIsSaid() {
        QFETCH(QTime, restart);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        Harness h;
        startArmed(h);
        h.clock.set(7, 10);
        h.form.reset();
        h.clock.time.setTime(restart);
        const int fronted = h.windowSystem.broughtToFront;
        h.start();
        QLabel* row = h.ui().Label_SoundState;
        QCOMPARE(row->isVisibleTo(h.form.get()), !text.isEmpty());
        if (!text.isEmpty()) {
            QCOMPARE(row->text(), text);
            QCOMPARE(row->toolTip(), tip);
            QVERIFY(row->fontMetrics().horizontalAdvance(row->text()) <= row->width());
        }
        QCOMPARE(h.windowSystem.broughtToFront, fronted);
        QCOMPARE(h.dialogs.shown, QStringList());
        QVERIFY(!h.alarm().isPlaying());
        const bool ahead = restart < QTime(7, 30);
        h.clock.time.setTime(ahead ? QTime(7, 30) : restart.addSecs(10));
        h.tick();
        QCOMPARE(h.alarm().isPlaying(), ahead);
    }

    // The session's end may be the last the program hears: Windows ends it once it has asked.
    void sessionEndKeepsTheEnd() {
        Harness h;
        startArmed(h);
        h.form->endQuietly();
        QVERIFY(QFileInfo(h.path("OrvaneState.json")).isFile());
    }

    // The row stays through later ticks and alarms, until the person presses one of these.
    void missedRowStaysUntilPressed_data() {
        QTest::addColumn<QString>("button");
        QTest::addRow("タイマーセット") << "Button1";
        QTest::addRow("確定") << "Label9";
        QTest::addRow("ストップ") << "Button3";
    }

    void missedRowStaysUntilPressed() {
        QFETCH(QString, button);
        Harness h;
        startArmed(h);
        sleepOverTheAlarm(h);
        h.clock.set(9, 15, 10);
        h.tick();
        h.ui().Button4->click(); // "テスト" is none of them
        QTRY_VERIFY(!h.alarm().isLoadingTest());
        h.ui().Button2->click();
        QCOMPARE(h.ui().Label_SoundState->text(), SleptText);
        QVERIFY(h.ui().Label_SoundState->isVisibleTo(h.form.get()));
        h.ui().Edit_h->setText("8");
        h.ui().Edit_m->setText("0");
        QMetaObject::invokeMethod(h.form->findChild<QWidget*>(button), "click");
        QVERIFY(!h.ui().Label_SoundState->isVisibleTo(h.form.get()));
    }

    // Known at start-up, it is only marked; a person arming is told in a box.
    void cannotWake() {
        Harness h;
        const QString wav = h.writeFile("bell.wav", "RIFF");
        h.writeFile("Orvane.ini",
                    "[Options]\r\nfilename=" + wav.toUtf8() + "\r\nhour1=07\r\nminute1=30\r\n");
        h.start();
        QVERIFY(h.alarm().isArmed());
        QVERIFY(h.wakeTimer.pending);
        h.wakeTimer.report(false, QStringLiteral("スリープ解除の権限がありません"));
        QLabel* row = h.ui().Label_SoundState;
        QVERIFY(row->isVisibleTo(h.form.get()));
        QCOMPARE(row->text(), QStringLiteral("⚠ スリープ中は起こせません"));
        QCOMPARE(row->toolTip(), QStringLiteral("スリープ解除の権限がありません"));
        QCOMPARE(h.dialogs.shown, QStringList());
        h.ui().Button1->click();
        QCOMPARE(h.dialogs.shown,
                 QStringList{QStringLiteral("warning: スリープ中は起こせません\n\r"
                                            "スリープするとアラームが鳴りません\n\r"
                                            "スリープ解除の権限がありません")});
    }

    // The status row says one thing: a missed alarm over a sound problem over the wake mark.
    void oneRowMostPressingFirst() {
        Harness h;
        startArmed(h);
        h.wakeTimer.report(false, QStringLiteral("理由"));
        h.sound.state = SoundState::NoServer;
        h.ui().Button1->click();
        QCOMPARE(h.ui().Label_SoundState->text(), QStringLiteral("⚠ サウンドを再生できません"));
        QCOMPARE(h.ui().Label_SoundState->toolTip(),
                 QStringLiteral("サウンドシステムに接続できません"));
        sleepOverTheAlarm(h);
        QCOMPARE(h.ui().Label_SoundState->text(), SleptText);
        h.ui().Button3->click();
        QCOMPARE(h.ui().Label_SoundState->text(), QStringLiteral("⚠ サウンドを再生できません"));
        h.sound.state = SoundState::Ready;
        h.sound.listener({SoundState::Ready, {}});
        QTRY_COMPARE(h.ui().Label_SoundState->text(), QStringLiteral("⚠ スリープ中は起こせません"));
    }

    // Start-up asks the sound system without waiting for it: the box and the mark come with
    // the answer, after the window has had its turn.
    void startUpSoundCheckWaitsForTheAnswer() {
        Harness h;
        const QString wav = h.writeFile("bell.wav", "RIFF");
        h.writeFile("Orvane.ini",
                    "[Options]\r\nfilename=" + wav.toUtf8() + "\r\nhour1=07\r\nminute1=30\r\n");
        h.sound.state = SoundState::NoServer;
        h.start();
        QVERIFY(h.alarm().isArmed());
        QCOMPARE(h.dialogs.shown, QStringList());
        QVERIFY(!h.ui().Label_SoundState->isVisibleTo(h.form.get()));
        QTRY_COMPARE(h.dialogs.shown,
                     QStringList{QStringLiteral("warning: サウンドを再生できません\n\r"
                                                "アラームが聞こえない可能性があります")});
        QVERIFY(h.ui().Label_SoundState->isVisibleTo(h.form.get()));
    }

    // Without the program's own sound module nothing the sound server does helps: the mark
    // and the box name the module, and the alarm does what it can without sound.
    void missingSoundModuleIsNamed() {
        Harness h;
        startArmed(h);
        const std::string why = "音声モジュールを読み込めません: "
                                "/opt/orvane/liborvane-sound-pulse.so: No such file or directory";
        h.sound.state = SoundState::NoModule;
        h.sound.detail = why;
        h.ui().Button1->click();
        QCOMPARE(h.dialogs.shown,
                 QStringList{QStringLiteral("warning: サウンドを再生できません\n\r"
                                            "アラームが聞こえない可能性があります\n\r") +
                             QString::fromStdString(why)});
        QLabel* row = h.ui().Label_SoundState;
        QCOMPARE(row->text(), QStringLiteral("⚠ サウンドを再生できません"));
        QCOMPARE(row->toolTip(), QString::fromStdString(why));
    }

    // An output that will not be raised or unmuted: the row says which, while it rings and
    // after, with no box to wake anyone.
    void refusedVolumeIsSaid_data() {
        QTest::addColumn<bool>("refusesMute");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::addRow("level") << false << QStringLiteral("⚠ 音量を上げられません")
                               << QStringLiteral(
                                      "出力の音量を変えられないため、アラームは今の音量で鳴ります");
        QTest::addRow("mute") << true << QStringLiteral("⚠ ミュートを解除できません")
                              << QStringLiteral("出力のミュートを解除できないため、"
                                                "アラームが聞こえない可能性があります");
    }

    void refusedVolumeIsSaid() {
        QFETCH(bool, refusesMute);
        QFETCH(QString, text);
        QFETCH(QString, tip);
        Harness h;
        startArmed(h);
        h.sound.isMuted = true;
        h.sound.refusesVolume = true;
        h.sound.refusesMute = refusesMute;
        h.ui().Button4->click();
        QTRY_VERIFY(h.alarm().isPlaying());
        QLabel* row = h.ui().Label_SoundState;
        QVERIFY(row->isVisibleTo(h.form.get()));
        QCOMPARE(row->text(), text);
        QCOMPARE(row->toolTip(), tip);
        QVERIFY(row->fontMetrics().horizontalAdvance(row->text()) <= row->width());
        h.ui().Button3->click();
        QCOMPARE(row->text(), text);
        QCOMPARE(h.dialogs.shown, QStringList());
    }

    // At the minute: the window comes forward, and while it rings without sound the display's
    // bell rings instead, until it is stopped or the sound is back.
    void ringWithoutSoundRingsTheBell_data() {
        QTest::addColumn<SoundState>("state");
        QTest::addColumn<bool>("bell");
        QTest::addRow("sound") << SoundState::Ready << false;
        QTest::addRow("no module") << SoundState::NoModule << true;
        QTest::addRow("no server") << SoundState::NoServer << true;
    }

    void ringWithoutSoundRingsTheBell() {
        QFETCH(SoundState, state);
        QFETCH(bool, bell);
        Harness h;
        startArmed(h);
        h.sound.state = state;
        const int fronted = h.windowSystem.broughtToFront;
        h.ring();
        QCOMPARE(h.windowSystem.broughtToFront, fronted + 1);
        QCoreApplication::processEvents();
        auto* beat = h.form->findChild<QTimer*>(QStringLiteral("bell"));
        QVERIFY(beat && beat->isActive());
        QMetaObject::invokeMethod(beat, "timeout");
        QMetaObject::invokeMethod(beat, "timeout");
        QCOMPARE(h.windowSystem.bells, bell ? 2 : 0);
        h.ui().Button3->click();
        QVERIFY(!beat->isActive());
        QMetaObject::invokeMethod(beat, "timeout");
        QCOMPARE(h.windowSystem.bells, bell ? 2 : 0);
    }
};

QTEST_MAIN(TestStatus)
#include "tst_status.moc"
