// SPDX-License-Identifier: MIT
#include "Harness.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

// Arming, the ticks that ring, and what the window says of them.
class TestArming : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY2(noWindowLeftOpen(), "a window was left open"); }

    void ringsOncePerMinute() {
        Harness h;
        h.startWithFile();
        const Volume users{0.25, 0.75};
        h.sound.level = users;
        h.ui().TrackBar1->setValue(200);
        h.confirm(0, "7", "30");
        h.ui().Button1->click();
        h.clock.set(7, 29, 50);
        h.tick();
        QVERIFY(!h.alarm().isPlaying());

        h.clock.set(7, 30, 0);
        h.tick();
        QVERIFY(h.alarm().isPlaying());
        const QString ring = "file:" + h.alarm().soundFile();
        QCOMPARE(h.sound.calls, QStringList{ring});
        QCOMPARE(h.sound.level, Volume::both(200 / 255.0));
        QCOMPARE(h.windowSystem.broughtToFront, 1);
        QVERIFY(!h.ui().CheckBox1->isEnabled());
        QCOMPARE(h.ui().Label_Now_time->text(), QStringLiteral("07:30"));
        QCOMPARE(h.ui().Label12->text(), QStringLiteral("00:00"));

        for (int s : {10, 20, 50}) {
            h.clock.set(7, 30, s);
            h.tick();
        }
        QCOMPARE(h.sound.calls, QStringList{ring});
        h.ui().Button3->click();
        QCOMPARE(h.sound.level, users);
        QVERIFY(h.ui().CheckBox1->isEnabled());
        h.clock.set(7, 31, 0);
        h.tick();
        QCOMPARE(h.ui().Label12->text(), QStringLiteral("23:59"));

        // The next morning it rings again.
        h.clock.advance(24 * 3600 - 60);
        h.tick();
        QCOMPARE(h.sound.calls.count(ring), 2);
    }

    void twoEqualSlotsRingOnce() {
        Harness h;
        h.startWithFile();
        h.confirm(0, "7", "30");
        h.confirm(2, "7", "30");
        for (int s : {0, 10, 20}) {
            h.clock.set(7, 30, s);
            h.tick();
        }
        QCOMPARE(h.sound.calls.size(), 1);
    }

    void confirmingTheCurrentMinuteRingsAtOnce() {
        Harness h;
        h.startWithFile();
        h.clock.set(6, 15, 30);
        QVERIFY(!h.alarm().isArmed());
        h.confirm(0, "6", "15");
        QVERIFY(h.alarm().isPlaying());
        QCOMPARE(h.sound.calls.size(), 1);
        h.confirm(1, "6", "15"); // a slot has already rung this minute
        QCOMPARE(h.sound.calls.size(), 1);
        QVERIFY(!h.alarm().isArmed());
    }

    void armingWithoutFile() {
        Harness h;
        h.startWithFile();
        h.confirm(0, "7", "30");
        h.ui().Button1->click();
        QVERIFY(h.alarm().isArmed());
        const int timerId = h.tickTimer()->timerId();
        h.dialogs.shown.clear();

        QFile::remove(h.alarm().soundFile());
        h.ui().Button1->click();
        QCOMPARE(h.dialogs.shown,
                 QStringList{
                     QStringLiteral("warning: 実行するファイルがありません\n\r設定してください")});
        for (QLabel* label : {h.ui().Label_Set_time1, h.ui().Label_Set_time2,
                              h.ui().Label_Set_time3, h.ui().Label_Now_time})
            QCOMPARE(label->text(), QStringLiteral("--:--"));
        QCOMPARE(h.alarm().schedule().slot(0), QTime(7, 30));
        // The running timer keeps its ticks and still rings.
        QCOMPARE(h.tickTimer()->timerId(), timerId);
        h.clock.set(7, 30, 5);
        QMetaObject::invokeMethod(h.tickTimer(), "timeout");
        QVERIFY(h.alarm().isPlaying());
    }

    void armingWithoutTimes() {
        Harness h;
        h.startWithFile();
        h.clock.set(5, 4, 3);
        h.ui().Button1->click();
        QCOMPARE(h.dialogs.shown, QStringList{QStringLiteral(
                                      "warning: 時刻が設定されていません\n\r設定してください")});
        QVERIFY(h.alarm().isArmed());
        QVERIFY(h.sleepInhibitor.held);
        QCOMPARE(h.ui().Label_Now_time->text(), QStringLiteral("05:04"));

        // Arming again does not move the running timer's ticks.
        const int timerId = h.tickTimer()->timerId();
        h.clock.set(5, 4, 8);
        h.ui().Button1->click();
        QCOMPARE(h.tickTimer()->timerId(), timerId);
        // Held until the program ends.
        h.form.reset();
        h.model.reset();
        QVERIFY(!h.sleepInhibitor.held);
    }

    // How the countdown is shown; which alarm it counts to is tst_alarmschedule's.
    void countdown_data() {
        QTest::addColumn<QList<QTime>>("times"); // an invalid QTime is an unset slot
        QTest::addColumn<QString>("shown");
        QTest::addRow("none") << QList<QTime>{{}, {}, {}} << "--:--";
        QTest::addRow("hours and minutes") << QList<QTime>{{}, {11, 30}, {}} << "23:30";
        QTest::addRow("minutes below ten") << QList<QTime>{{13, 5}, {}, {}} << "01:05";
        QTest::addRow("now") << QList<QTime>{{7, 0}, {12, 0}, {}} << "00:00";
    }

    void countdown() {
        QFETCH(QList<QTime>, times);
        QFETCH(QString, shown);
        Harness h;
        h.startWithFile();
        for (int i = 0; i < AlarmSchedule::SlotCount; ++i) {
            if (times[i].isValid())
                h.alarm().setSlot(i, times[i]);
            else
                h.alarm().clearSlot(i);
        }
        h.clock.set(12, 0, 40);
        QCOMPARE(h.ui().Label12->text(), QStringLiteral("--:--")); // disarmed
        // Shown at once by the arming itself, not up to 10 s later by the next tick.
        h.ui().Button1->click();
        QCOMPARE(h.ui().Label12->text(), shown);
        h.tick();
        QCOMPARE(h.ui().Label12->text(), shown);
    }

    // Arming says when the alarm could not be heard, and the mark stays until it could.
    void whatCannotBeHeardIsSaid_data() {
        QTest::addColumn<SoundState>("state");
        QTest::addColumn<int>("slider");
        QTest::addColumn<QStringList>("warnings");
        const QString cannotPlay = QStringLiteral(
            "warning: サウンドを再生できません\n\rアラームが聞こえない可能性があります");
        const QString silent =
            QStringLiteral("warning: 音量が 0 です\n\rアラームが鳴っても聞こえません");
        QTest::addRow("all well") << SoundState::Ready << 128 << QStringList();
        QTest::addRow("no server") << SoundState::NoServer << 128 << QStringList{cannotPlay};
        QTest::addRow("no output") << SoundState::NoOutput << 128 << QStringList{cannotPlay};
        QTest::addRow("slider at 0") << SoundState::Ready << 0 << QStringList{silent};
        QTest::addRow("both") << SoundState::NoServer << 0 << QStringList{silent, cannotPlay};
    }

    void whatCannotBeHeardIsSaid() {
        QFETCH(SoundState, state);
        QFETCH(int, slider);
        QFETCH(QStringList, warnings);
        Harness h;
        TForm1& form = h.startWithFile();
        h.confirm(0, "7", "30");
        h.ui().TrackBar1->setValue(slider);
        h.sound.state = state;
        h.dialogs.shown.clear();
        h.ui().Button1->click();
        QCOMPARE(h.dialogs.shown, warnings);
        QCOMPARE(h.ui().Label_SoundState->isVisibleTo(&form), state != SoundState::Ready);
        // The backend says when the server is back; the mark goes.
        h.sound.state = SoundState::Ready;
        h.sound.listener({SoundState::Ready, {}});
        QTRY_VERIFY(!h.ui().Label_SoundState->isVisibleTo(&form));
    }

    // Moved, or on a drive not plugged in yet: the alarm still rings, with the built-in tone.
    void missingSoundFileAtStartStillArms() {
        Harness h;
        const QString gone = h.path("gone.wav");
        h.writeFile("Orvane.ini",
                    "[Options]\r\nfilename=" + gone.toUtf8() + "\r\nhour1=07\r\nminute1=30\r\n");
        h.start();
        QCOMPARE(h.dialogs.shown,
                 QStringList{QStringLiteral("warning: 再生するファイル %1 が見つかりません\n\r"
                                            "時刻には内蔵の音が鳴ります")
                                 .arg(gone)});
        QVERIFY(h.alarm().isArmed());
        QCOMPARE(h.ui().Label_Set_time1->text(), QStringLiteral("07:30"));
        h.clock.set(7, 30);
        QMetaObject::invokeMethod(h.tickTimer(), "timeout");
        QCOMPARE(h.sound.calls, QStringList{"file:" + gone});
    }

    // Started without a sound file, so the timer is off; a minute confirmed after it passed
    // once rang the built-in tone at once.
    void passedMinuteConfirmedRingsNothing() {
        Harness h;
        h.clock.set(7, 0, 30);
        h.start();
        QVERIFY(!h.alarm().isArmed());
        h.clock.set(7, 2, 5);
        h.confirm(0, "7", "1");
        QCOMPARE(h.alarm().schedule().slot(0), QTime(7, 1));
        QVERIFY(!h.alarm().isPlaying());
        QCOMPARE(h.sound.calls, QStringList());
    }

    // A time that passed while the timer was off does not ring once it is set.
    void passedMinuteArmedRingsNothing() {
        Harness h;
        h.clock.set(7, 0, 30);
        h.startWithFile();
        h.confirm(0, "7", "5");
        h.clock.set(7, 8, 0);
        h.ui().Button1->click();
        h.clock.set(7, 8, 10);
        h.tick();
        QVERIFY(!h.alarm().isPlaying());
        QCOMPARE(h.sound.calls, QStringList());
        // Tomorrow it rings as ever.
        h.clock.advance(24 * 3600 - 8 * 60 - 10 + 5 * 60);
        h.tick();
        QVERIFY(h.alarm().isPlaying());
    }
};

QTEST_MAIN(TestArming)
#include "tst_arming.moc"
