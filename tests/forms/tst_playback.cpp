// SPDX-License-Identifier: MIT
#include "Harness.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace {

// A volume of the person's own, with channels apart so that a swap shows.
const Volume Users{0.25, 0.75};

} // namespace

// Alarm and test playback, the stop request and the volume they borrow.
class TestPlayback : public QObject {
    Q_OBJECT

private slots:
    void testPlaybackRestoresTheVolume() {
        Harness h;
        h.startWithFile();
        h.sound.level = Users;
        h.ui().TrackBar1->setValue(255);
        QCOMPARE(h.ui().Label6->text(), QStringLiteral("255"));
        for (int round = 0; round < 2; ++round) {
            // Each test reads the file anew.
            const QByteArray content = "RIFF-round-" + QByteArray::number(round);
            h.writeFile("bell.wav", content);
            h.pressTest();
            QVERIFY(h.alarm().isPlaying());
            QCOMPARE(h.sound.image, content);
            QCOMPARE(h.sound.playing, QStringLiteral("memory:%1").arg(content.size()));
            QCOMPARE(h.sound.level, Volume::both(1.0));
            QCOMPARE(h.ui().Button4->text(), QStringLiteral("テスト"));
            QVERIFY(!h.ui().CheckBox1->isEnabled());

            // Pressing "テスト" again while it plays does nothing.
            h.pressTest();
            QCOMPARE(h.sound.calls.size(), 2 * round + 1);

            h.ui().Button3->click();
            QVERIFY(!h.alarm().isPlaying());
            QCOMPARE(h.sound.playing, QString());
            QCOMPARE(h.sound.level, Users);
            QVERIFY(h.ui().CheckBox1->isEnabled());
        }
    }

    void sliderZeroSilencesBothChannels() {
        Harness h;
        h.startWithFile();
        h.ui().TrackBar1->setValue(0);
        h.ring();
        QCOMPARE(h.sound.level, Volume::both(0.0));
        // Moving the slider leaves the sound that plays alone.
        h.ui().TrackBar1->setValue(100);
        QCOMPARE(h.ui().Label6->text(), QStringLiteral("100"));
        QCOMPARE(h.sound.level, Volume::both(0.0));
    }

    void alarmDuringTestKeepsTheUsersVolume() {
        Harness h;
        h.startWithFile();
        h.sound.level = Users;
        h.ui().TrackBar1->setValue(200);
        h.pressTest();
        QCOMPARE(h.sound.level, Volume::both(200 / 255.0));

        h.clock.set(7, 0);
        h.confirm(0, "7", "0"); // rings at once, over the test sound
        QCOMPARE(h.sound.playing, "file:" + h.alarm().soundFile());

        h.ui().Button3->click();
        QCOMPARE(h.sound.level, Users);
        // A second stop finds nothing playing and changes nothing.
        const Volume changed{0.5, 0.4};
        h.sound.level = changed;
        h.ui().Button3->click();
        QCOMPARE(h.sound.level, changed);
        QCOMPARE(h.sound.calls.last(), QStringLiteral("stop"));
        QCOMPARE(h.sound.calls.count(QStringLiteral("stop")), 1);
    }

    void stopWhileReadingCancelsTheTest() {
        Harness h;
        h.startWithFile();
        h.ui().Button4->click();
        QCOMPARE(h.ui().Button4->text(), QStringLiteral("読み込み中..."));
        h.ui().Button3->click();
        QCOMPARE(h.ui().Button4->text(), QStringLiteral("テスト"));
        QTest::qWait(50);
        QVERIFY(!h.alarm().isPlaying());
        QVERIFY(h.sound.calls.isEmpty());
    }

    void alarmWhileReadingGoesFirst() {
        Harness h;
        h.startWithFile();
        h.ui().Button4->click();
        h.ring();
        QTRY_VERIFY(!h.alarm().isLoadingTest());
        QCOMPARE(h.sound.calls, QStringList{"file:" + h.alarm().soundFile()});
        QCOMPARE(h.ui().Button4->text(), QStringLiteral("テスト"));
    }

    // Too big to hold in memory: played by name, as the alarm plays it.
    void largeFileIsTestedByName() {
        Harness h;
        h.startWithFile();
        QVERIFY(QFile::resize(h.alarm().soundFile(), 64 * 1024 * 1024 + 1)); // sparse
        h.ui().Button4->click();
        QVERIFY(h.alarm().isPlaying());
        QCOMPARE(h.sound.calls, QStringList{"file:" + h.alarm().soundFile()});
        QVERIFY(!h.ui().CheckBox1->isEnabled());
    }

    void testWithoutFile() {
        Harness h;
        h.startWithFile();
        QFile::remove(h.alarm().soundFile());
        h.pressTest();
        QCOMPARE(h.dialogs.shown, QStringList{QStringLiteral("message: ファイルが存在しません")});
        QVERIFY(!h.alarm().isPlaying());
        QVERIFY(h.sound.calls.isEmpty());
    }

    void testFileThatCannotBeRead() {
        // Write-only even for root: opening it for reading fails.
        const QString unreadable = QStringLiteral("/proc/sys/vm/compact_memory");
        QFile probe(unreadable);
        if (!QFileInfo(unreadable).isFile() || probe.open(QIODevice::ReadOnly))
            QSKIP("no unreadable file on this system");
        Harness h;
        h.startWithFile();
        h.chooseSoundFile(unreadable);
        QCOMPARE(h.alarm().soundFile(), unreadable);
        const Volume before = h.sound.level;
        h.pressTest();
        QCOMPARE(h.dialogs.shown,
                 QStringList{QStringLiteral("error: ファイル %1 は開けません").arg(unreadable)});
        QCOMPARE(h.ui().Button4->text(), QStringLiteral("テスト"));
        QVERIFY(!h.alarm().isPlaying());
        QVERIFY(h.ui().CheckBox1->isEnabled());
        QCOMPARE(h.sound.level, before);
        QVERIFY(h.sound.calls.isEmpty());
    }

    void stopWithTypingModeOpensTheChallenge() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.ui().Button3->click(); // nothing plays: no challenge either
        h.ui().CheckBox1->setChecked(true);
        h.pressTest();
        QVERIFY(!h.ui().CheckBox1->isEnabled());
        bool opened = false;
        whenModal<TForm2>([&](TForm2& challenge) {
            opened = true;
            QCOMPARE(challenge.parentWidget(), &form);
            QCOMPARE(challenge.target(), h.alarm().typingText());
            widgetsOf(challenge).Button3->click();
        });
        h.ui().Button3->click();
        QVERIFY(opened);
        QVERIFY(h.alarm().isPlaying()); // cancelled: it goes on
    }

    void chooseFile() {
        Harness h;
        h.startWithFile();
        const QString before = h.alarm().soundFile();
        h.dialogs.fileToOpen.clear(); // cancelled
        h.ui().Button2->click();
        QCOMPARE(h.alarm().soundFile(), before);
        QCOMPARE(h.ui().Label_File->text(), before);
        QCOMPARE(h.dialogs.shown, QStringList{QStringLiteral("open: WAVEファイル(*.wav)|*.wav")});

        h.dialogs.fileToOpen = h.path("gone.wav");
        h.ui().Button2->click();
        QCOMPARE(h.alarm().soundFile(), before);
        QCOMPARE(h.ui().Label_File->text(), before);
        QCOMPARE(h.dialogs.shown.last(), QStringLiteral("message: ファイルが存在しません"));

        h.dialogs.fileToOpen = h.writeFile("目覚まし.wav", "RIFF");
        QTest::mouseDClick(h.ui().Label_File, Qt::LeftButton);
        QCOMPARE(h.alarm().soundFile(), h.dialogs.fileToOpen);
        QCOMPARE(h.ui().Label_File->text(), h.dialogs.fileToOpen);
    }

    void closingInTypingModeAsksForTheText() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.ui().CheckBox1->setChecked(true);
        h.ring();
        QFile::remove(h.path("Orvane.ini"));
        form.show();
        bool asked = false;
        whenModal<TForm2>([&](TForm2& challenge) {
            asked = true;
            widgetsOf(challenge).Button3->click();
        });
        QVERIFY(form.close()); // cancelling the challenge still ends the program
        QVERIFY(asked);
        QVERIFY(QFile::exists(h.path("Orvane.ini")));
    }

    void endingMidAlarmRestoresTheVolume() {
        Harness h;
        h.startWithFile();
        h.sound.level = Users;
        h.ui().CheckBox1->setChecked(true);
        h.ui().TrackBar1->setValue(255);
        h.ring();
        QCOMPARE(h.sound.level, Volume::both(1.0));
        h.form.reset();
        QCOMPARE(h.sound.playing, QString());
        QCOMPARE(h.sound.level, Users);
    }

    // A signal or the session's end: nobody is there to answer a box or type the text.
    void endingQuietlyMidAlarm() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.sound.level = Users;
        h.sound.isMuted = true;
        h.ui().CheckBox1->setChecked(true);
        h.ring();
        h.alarm().setSlot(2, QTime(6, 45)); // a change the window has not written yet
        QFile::remove(h.path("Orvane.ini"));
        h.dialogs.shown.clear();
        form.endQuietly();
        QCOMPARE(h.sound.playing, QString());
        QCOMPARE(h.sound.level, Users);
        QVERIFY(h.sound.isMuted);
        QVERIFY(fileBytes(h.path("Orvane.ini")).contains("hour3=06\r\nminute3=45"));
        QVERIFY(QFile::setPermissions(h.path("Orvane.ini"), QFile::ReadOwner));
        h.form.reset(); // already written: nothing more to write, nothing to say
        QCOMPARE(h.dialogs.shown, QStringList());
    }

    // The sound system's libraries load once the window has been painted, not before, so
    // they never slow the first paint; a window that is never painted lets them load later.
    void soundLoadsAfterTheFirstPaint() {
        Harness h;
        TForm1& form = h.startWithFile();
        auto* fallback = form.findChild<QTimer*>(QStringLiteral("soundFallback"));
        QVERIFY(fallback && fallback->isActive());
        QCOMPARE(h.sound.prepared, 0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_COMPARE(h.sound.prepared, 1);
        QVERIFY(!fallback->isActive());
        form.update();
        QTest::qWait(20);
        QCOMPARE(h.sound.prepared, 1);
        form.hide();

        Harness unseen;
        TForm1& hidden = unseen.startWithFile();
        QCOMPARE(unseen.sound.prepared, 0);
        QMetaObject::invokeMethod(hidden.findChild<QTimer*>(QStringLiteral("soundFallback")),
                                  "timeout");
        QCOMPARE(unseen.sound.prepared, 1);
    }
};

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
