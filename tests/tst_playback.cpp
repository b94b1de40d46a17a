/*
 * Drives the main form through playing, stopping, choosing a file and closing, and compares what
 * reaches the harness's recorded sound, dialogs and labels. A play saves the current volume and
 * sets one taken from the slider; a stop or the end of the form puts the saved one back. Each case
 * builds its own Harness, so no volume, file or call list carries over between cases.
 */
#include "Errors.h"
#include "Harness.h"
#include "Unit2.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

// Alarm and test playback, the stop request and the volume they borrow.
class TestPlayback : public QObject {
    Q_OBJECT

private slots:
    // The second round shows that a finished cycle leaves nothing behind: the volume is saved,
    // raised and restored again.
    void testPlaybackRestoresTheVolume() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.ui().TrackBar1->setValue(255);
        QCOMPARE(h.ui().Label6->text(), QStringLiteral("255"));
        for (int round = 0; round < 2; ++round) {
            // Each test reads the file anew.
            const QByteArray content = "RIFF-round-" + QByteArray::number(round);
            // The bytes differ by round, so an image kept from round 0 would fail the comparison
            // below.
            h.writeFile("bell.wav", content);
            form.Button4Click();
            QVERIFY(form.Playing);
            QCOMPARE(h.sound.image, content);
            // The slider value fills all four bytes of the volume: 255 is 0xFF, which gives
            // 0xFFFFFFFF.
            QCOMPARE(h.sound.volume, 0xFFFFFFFFu);
            QCOMPARE(h.ui().Button4->text(), QStringLiteral("テスト"));
            QVERIFY(!h.ui().CheckBox1->isEnabled());
            QVERIFY(form.TestStream);

            // Pressing "テスト" again while it plays does nothing.
            form.Button4Click();
            // A finished round adds two calls, the play and the stop, and the current play adds
            // one: 1 in round 0, 3 in round 1.
            QCOMPARE(h.sound.calls.size(), 2 * round + 1);

            form.Button3Click();
            QVERIFY(!form.Playing);
            QCOMPARE(h.sound.playing, QString());
            // This is the volume from before the first play. In round 1 it also shows that the
            // value saved was the restored one, not 0xFFFFFFFF.
            QCOMPARE(h.sound.volume, 0x80808080u);
            QVERIFY(!form.TestStream);
            QVERIFY(h.ui().CheckBox1->isEnabled());
        }
    }

    void sliderZeroSilencesBothChannels() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.ui().TrackBar1->setValue(0);
        form.OnTimePlayFile();
        QCOMPARE(h.sound.volume, 0u);
        // Moving the slider leaves the sound that plays alone.
        h.ui().TrackBar1->setValue(100);
        QCOMPARE(h.ui().Label6->text(), QStringLiteral("100"));
        QCOMPARE(h.sound.volume, 0u);
    }

    // The volume must be saved just once while sound goes from test to alarm. Saving again when
    // the alarm takes over would store the slider's 0xC8C8C8C8 (200 in each byte) and lose the
    // user's 0x30303030.
    void alarmDuringTestKeepsTheUsersVolume() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.sound.volume = 0x30303030u;
        h.ui().TrackBar1->setValue(200);
        form.Button4Click();
        QCOMPARE(h.sound.volume, 200u * 0x01010101u);

        // The clock has to stand at 7:00 before the slot is confirmed, so that the new slot
        // matches the current minute.
        h.clock.set(7, 0);
        h.confirm(0, "7", "0"); // rings at once, over the test sound
        // The alarm is played by path, recorded with a "file:" prefix, while the test sound is
        // played from bytes in memory.
        QCOMPARE(h.sound.playing, "file:" + h.ui().Label_File->text());
        QCOMPARE(form.SavedVolume, 0x30303030u);

        form.Button3Click();
        QCOMPARE(h.sound.volume, 0x30303030u);
        QVERIFY(!form.TestStream);
        // A second stop finds nothing playing and changes nothing.
        h.sound.volume = 0x11111111u;
        form.Button3Click();
        QCOMPARE(h.sound.volume, 0x11111111u);
        QCOMPARE(h.sound.calls.last(), QStringLiteral("stop"));
        // One stop in the whole case: neither the change from test to alarm nor the second click
        // recorded another.
        QCOMPARE(h.sound.calls.count(QStringLiteral("stop")), 1);
    }

    // With the volume unreadable, the play must leave SavedVolume as it was, and the stop then
    // applies that older value.
    void volumeThatCannotBeReadKeepsTheSavedOne() {
        Harness h;
        TForm1& form = h.startWithFile();
        form.SavedVolume = 0x22222222u;
        h.sound.hasVolume = false;
        form.OnTimePlayFile();
        form.Button3Click();
        QCOMPARE(h.sound.volume, 0x22222222u);
    }

    void testWithoutFile() {
        Harness h;
        TForm1& form = h.startWithFile();
        // Removed after the start, so the label still names a path that no longer exists when the
        // button is pressed.
        QFile::remove(h.ui().Label_File->text());
        form.Button4Click();
        QCOMPARE(h.dialogs.shown, QStringList{QStringLiteral("message: ファイルが存在しません")});
        QVERIFY(!form.Playing);
        QVERIFY(h.sound.calls.isEmpty());
    }

    void testFileThatCannotBeRead() {
        // Write-only even for root: opening it for reading fails.
        const QString unreadable = QStringLiteral("/proc/sys/vm/compact_memory");
        QFile probe(unreadable);
        // The probe must fail to open for the case to mean anything; where the file is missing or
        // readable, the case is skipped.
        if (!QFileInfo(unreadable).isFile() || probe.open(QIODevice::ReadOnly))
            QSKIP("no unreadable file on this system");
        Harness h;
        TForm1& form = h.startWithFile();
        h.ui().Label_File->setText(unreadable);
        // The failed read must leave volume, caption and playing state as they were, so the volume
        // is noted first.
        const quint32 before = h.sound.volume;
        QVERIFY_THROWS_EXCEPTION(FileError, form.Button4Click());
        QCOMPARE(h.ui().Button4->text(), QStringLiteral("テスト"));
        QVERIFY(!form.TestStream);
        QVERIFY(!form.Playing);
        QCOMPARE(h.sound.volume, before);
        QVERIFY(h.sound.calls.isEmpty());
        // Through the button, the error box names the file.
        QTest::mouseClick(h.ui().Button4, Qt::LeftButton);
        QCOMPARE(h.dialogs.shown,
                 QStringList{QStringLiteral("error: ファイル %1 は開けません").arg(unreadable)});
    }

    void stopWithTypingModeOpensTheChallenge() {
        Harness h;
        TForm1& form = h.startWithFile();
        form.Button3Click(); // nothing plays: no challenge either
        h.ui().CheckBox1->setChecked(true);
        form.Button4Click();
        QVERIFY(!h.ui().CheckBox1->isEnabled());
        bool opened = false;
        // Set up before the click, because Button3Click does not return until the modal challenge
        // has closed.
        whenModal<TForm2>([&](TForm2& challenge) {
            // A failed comparison in here leaves only the lambda, so the flag is what proves to
            // the case that the challenge appeared.
            opened = true;
            QCOMPARE(Form2, &challenge);
            QCOMPARE(challenge.target(), form.TypingText);
            challenge.Button3Click();
        });
        form.Button3Click();
        QVERIFY(opened);
        QVERIFY(form.Playing); // cancelled: it goes on
        QCOMPARE(Form2, nullptr);
    }

    // Goes through a cancelled dialog, a path with no file and a real file; the label may change
    // only for the last.
    void chooseFile() {
        Harness h;
        TForm1& form = h.startWithFile();
        const QString before = h.ui().Label_File->text();
        h.dialogs.fileToOpen.clear(); // cancelled
        form.Button2Click();
        QCOMPARE(h.ui().Label_File->text(), before);
        QCOMPARE(h.dialogs.shown, QStringList{QStringLiteral("open: WAVEファイル(*.wav)|*.wav")});

        h.dialogs.fileToOpen = h.path("gone.wav");
        form.Button2Click();
        QCOMPARE(h.ui().Label_File->text(), before);
        QCOMPARE(h.dialogs.shown.last(), QStringLiteral("message: ファイルが存在しません"));

        h.dialogs.fileToOpen = h.writeFile("目覚まし.wav", "RIFF");
        // A double click on the label opens the same choice as the button.
        QTest::mouseDClick(h.ui().Label_File, Qt::LeftButton);
        QCOMPARE(h.ui().Label_File->text(), h.dialogs.fileToOpen);
    }

    void closingInTypingModeAsksForTheText() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.ui().CheckBox1->setChecked(true);
        form.OnTimePlayFile();
        form.show();
        bool asked = false;
        whenModal<TForm2>([&](TForm2& challenge) {
            asked = true;
            challenge.Button3Click();
        });
        QVERIFY(form.close()); // cancelling the challenge still ends the program
        QVERIFY(asked);
        // Checked while the form still exists, so the settings were written by the close and not
        // by the destructor.
        QVERIFY(QFile::exists(h.path("Orvane.ini")));
    }

    void endingMidAlarmRestoresTheVolume() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.ui().CheckBox1->setChecked(true);
        h.ui().TrackBar1->setValue(255);
        form.OnTimePlayFile();
        QCOMPARE(h.sound.volume, 0xFFFFFFFFu);
        // Destroys the form without closing it, so the destructor itself has to stop the sound and
        // restore the volume.
        h.form.reset();
        QCOMPARE(h.sound.playing, QString());
        QCOMPARE(h.sound.volume, 0x80808080u);
    }
};

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
