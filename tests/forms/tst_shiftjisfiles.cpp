// SPDX-License-Identifier: MIT
// Settings files in Shift-JIS, as the Windows program of old wrote them: read, and changed in
// the window without turning what did not change into another encoding.
#include "Harness.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTest>

class TestShiftJisFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { QVERIFY2(noWindowLeftOpen(), "a window was left open"); }

    void readAndChangedInTheWindow() {
        Harness h;
        QStringEncoder sjis("Shift_JIS");
        QVERIFY(sjis.isValid());
        const QString wav = h.writeFile(QStringLiteral("目覚まし.wav"), "RIFF");
        const auto lines = [&](const QString& hour2, const QString& minute2) {
            return QByteArray(
                sjis(QStringLiteral("[Form]\r\nleft=40\r\ntop=40\r\n[Options]\r\nvol=200\r\n"
                                    "filename=%1\r\nhour1=07\r\nminute1=30\r\n"
                                    "hour2=%2\r\nminute2=%3\r\nhour3=--\r\nminute3=--\r\n"
                                    "mode=1\r\ntyping=起きなさい\r\n")
                         .arg(wav, hour2, minute2)));
        };
        const QByteArray ini = lines("--", "--");
        const QByteArray type = sjis(QStringLiteral("起きなさい\r\n"));
        h.writeFile("Orvane.ini", ini);
        h.writeFile("TYPE.ini", type);

        h.start();
        QCOMPARE(h.dialogs.shown, QStringList());
        QCOMPARE(h.ui().Label_File->text(), wav);
        QVERIFY(h.ui().CheckBox1->isChecked());
        QCOMPARE(h.alarm().typingText(), QStringLiteral("起きなさい"));
        QCOMPARE(h.alarm().schedule().slot(0), QTime(7, 30));

        // One slot changed in the window: only its two lines change, and TYPE.ini is left be.
        h.confirm(1, "6", "15");
        QCOMPARE(fileBytes(h.path("Orvane.ini")), lines("06", "15"));
        QCOMPARE(fileBytes(h.path("TYPE.ini")), type);
        h.form.reset(); // closing writes again
        QCOMPARE(fileBytes(h.path("Orvane.ini")), lines("06", "15"));
        QCOMPARE(fileBytes(h.path("TYPE.ini")), type);
    }

    // Editors of DOS and old Windows end a file with Ctrl-Z: the text ends before it, and the
    // challenge asks for no more than that.
    void typeFileEndingInCtrlZ() {
        Harness h;
        QStringEncoder sjis("Shift_JIS");
        const QString wav = h.writeFile(QStringLiteral("bell.wav"), "RIFF");
        h.writeFile("Orvane.ini", "[Options]\r\nmode=1\r\nfilename=" + wav.toUtf8() + "\r\n");
        const QByteArray type = sjis(QStringLiteral("起きろ\r\n")) + "\x1A";
        h.writeFile("TYPE.ini", type);

        h.start();
        QCOMPARE(h.alarm().typingText(), QStringLiteral("起きろ"));
        h.ring();
        whenModal<TForm2>([](TForm2& challenge) {
            QInputMethodEvent typed;
            typed.setCommitString(QStringLiteral("起きろ"));
            QApplication::sendEvent(widgetsOf(challenge).Memo1, &typed);
            widgetsOf(challenge).Button1->click();
        });
        h.ui().Button3->click();
        QVERIFY(!h.alarm().isPlaying());
        h.form.reset();
        QCOMPARE(fileBytes(h.path("TYPE.ini")), type);
    }
};

QTEST_MAIN(TestShiftJisFiles)
#include "tst_shiftjisfiles.moc"
