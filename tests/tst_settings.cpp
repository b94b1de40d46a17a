/*
 * Checks how the form's state is stored in Orvane.ini and the typing text in TYPE.ini, and how
 * both are read at the next start. Destroying the form with h.form.reset() writes the files, and
 * h.start() builds a new form from the same folder, so the order of these two calls decides what
 * is tested. Cases either plant files before a start and look at the form, or change the form and
 * look at the bytes on disk. Others make reading or writing fail and check that settings, files
 * and window survive.
 */
#include "Harness.h"
#include "IniFile.h"
#include "TextFile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTest>

namespace {

// A file that cannot be opened gives an empty array, so a missing file shows up as a failed
// comparison in the caller.
QByteArray readAll(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The typing text expected when the settings supply none. It has to match the form's built-in text
// character for character.
const QString Morning = QStringLiteral(
    "おはようございます。もう起床時刻なので布団から出ました。アラームを止めても戻りません。");

} // namespace

// A case with a partner ending in _data runs once per row of that partner, with a new Harness for
// each row.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other cases and moves the standard locations to test folders, so
    // settingsFolder() does not touch the user's real configuration.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void writtenAndReadBack() {
        Harness h;
        TForm1& form = h.startWithFile();
        const QString wav = h.writeFile(QStringLiteral("ベル.wav"), "RIFF");
        h.ui().Label_File->setText(wav);
        h.confirm(0, "7", "30");
        h.ui().CheckBox1->setChecked(true);
        h.ui().TrackBar1->setValue(200);
        form.TypingText = QStringLiteral("一行目\r\n二行目\r\n三行目");
        form.move(300, 200);
        // The form must be gone before the files are read, since its destructor writes them.
        h.form.reset();

        // The whole file is compared, so key order, CRLF line ends and padding are fixed: hour "7"
        // is stored as 07, and the two unset slots as --.
        const QByteArray expected = "[Form]\r\nleft=300\r\ntop=200\r\n[Options]\r\nvol=200\r\n"
                                    "filename=" +
                                    wav.toUtf8() +
                                    "\r\nhour1=07\r\nminute1=30\r\nhour2=--\r\nminute2=--\r\n"
                                    "hour3=--\r\nminute3=--\r\nmode=1\r\n";
        QCOMPARE(readAll(h.path("Orvane.ini")), expected);
        // The text has no line break at its end, but the file gets one after the last line.
        QCOMPARE(readAll(h.path("TYPE.ini")),
                 QStringLiteral("一行目\r\n二行目\r\n三行目\r\n").toUtf8());

        TForm1& again = h.start();
        QVERIFY(h.dialogs.shown.isEmpty()); // a file and a time: no warning
        QCOMPARE(again.pos(), QPoint(300, 200));
        QCOMPARE(h.ui().TrackBar1->value(), 200);
        QCOMPARE(h.ui().Label6->text(), QStringLiteral("200"));
        QCOMPARE(h.ui().Label_File->text(), wav);
        QVERIFY(h.ui().CheckBox1->isChecked());
        QCOMPARE(again.TypingText, QStringLiteral("一行目\r\n二行目\r\n三行目"));
        // SetTime counts slots from 1 while confirm() counts from 0, so confirm(0, ...) above
        // filled SetTime[1].
        QCOMPARE(again.SetTime[1], QStringLiteral("0730"));
        QCOMPARE(again.SetTime[2], QStringLiteral("----"));
        QCOMPARE(h.ui().Label_Set_time1->text(), QStringLiteral("07:30"));
        QCOMPARE(h.ui().Label_Set_time2->text(), QStringLiteral("--:--"));
        QCOMPARE(h.ui().Edit_h->text(), QStringLiteral("07"));
        QCOMPARE(h.ui().Edit_m->text(), QStringLiteral("30"));
        QVERIFY(again.Timer1.isActive());
        // The harness clock stands at 12:00, so the next 07:30 is 12:00 to midnight plus 7:30, or
        // 19 hours 30 minutes away.
        QCOMPARE(h.ui().Label12->text(), QStringLiteral("19:30"));
    }

    // Rows where the line break added on writing could be confused with the text's own. Reading
    // must take off exactly one, so that a text ending in a break keeps it, and an empty text must
    // not turn into the default.
    void typingTextRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addRow("one line") << "起きる";
        QTest::addRow("ends with a line break") << "起きる\r\n";
        QTest::addRow("blank lines") << "\r\n\r\n起きる\r\n\r\n";
        QTest::addRow("empty") << "";
    }

    void typingTextRoundTrip() {
        QFETCH(QString, text);
        Harness h;
        h.startWithFile().TypingText = text;
        h.form.reset();
        QCOMPARE(h.start().TypingText, text);
    }

    // The settings are written once on close and again when the form is destroyed.
    void endingWritesTwice() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.confirm(1, "6", "45");
        form.show();
        QVERIFY(form.close());
        const QByteArray first = readAll(h.path("Orvane.ini"));
        // Also rules out that the last comparison succeeds on two empty reads.
        QVERIFY(first.contains("hour2=06"));
        // With both files removed, their return can only come from the destructor's own write.
        QFile::remove(h.path("Orvane.ini"));
        QFile::remove(h.path("TYPE.ini"));
        h.form.reset();
        QCOMPARE(readAll(h.path("Orvane.ini")), first);
        QVERIFY(QFile::exists(h.path("TYPE.ini")));
    }

    // Missing or unusable values fall back to position (270, 259), volume 128 and typing mode off.
    // A number outside 0 to 255 is moved to the nearer end instead: 300 becomes 255 and -5 becomes
    // 0.
    void valuesAndDefaults_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<int>("vol");
        QTest::addColumn<bool>("mode");
        QTest::addColumn<QString>("file");
        QTest::addRow("no Form section") << QByteArray("[Options]\r\nvol=10\r\n")
                                         << QPoint(270, 259) << 10 << false << "設定されていません";
        QTest::addRow("hexadecimal vol") << QByteArray("[Options]\r\nvol=0x10\r\n")
                                         << QPoint(270, 259) << 16 << false << "設定されていません";
        QTest::addRow("vol abc") << QByteArray("[Options]\r\nvol=abc\r\n") << QPoint(270, 259)
                                 << 128 << false << "設定されていません";
        QTest::addRow("vol 300") << QByteArray("[Options]\r\nvol=300\r\n") << QPoint(270, 259)
                                 << 255 << false << "設定されていません";
        QTest::addRow("vol -5") << QByteArray("[Options]\r\nvol=-5\r\n") << QPoint(270, 259) << 0
                                << false << "設定されていません";
        // A mode other than 1 can still switch typing mode on; 2 does.
        QTest::addRow("mode 2") << QByteArray("[Options]\r\nmode=2\r\n") << QPoint(270, 259) << 128
                                << true << "設定されていません";
        // Section and key names match in any case, blanks around = are dropped, $20 is hexadecimal
        // for 32, and the quotes around the file name are removed.
        QTest::addRow("position, LF only")
            << QByteArray("[form]\nLeft = 12\ntop=$20\n[OPTIONS]\nfilename=\"/x/a b.wav\"\n")
            << QPoint(12, 32) << 128 << false << "/x/a b.wav";
    }

    void valuesAndDefaults() {
        QFETCH(QByteArray, ini);
        QFETCH(QPoint, pos);
        QFETCH(int, vol);
        QFETCH(bool, mode);
        QFETCH(QString, file);
        Harness h;
        h.writeFile("Orvane.ini", ini);
        TForm1& form = h.start();
        QCOMPARE(form.pos(), pos);
        QCOMPARE(h.ui().TrackBar1->value(), vol);
        QCOMPARE(h.ui().Label6->text(), QString::number(vol));
        QCOMPARE(h.ui().CheckBox1->isChecked(), mode);
        QCOMPARE(h.ui().Label_File->text(), file);
        QCOMPARE(form.TypingText, Morning);
    }

    // A slot is four characters, two for the hour and two for the minute. If either half is
    // missing, out of range or not a number, the whole slot becomes "----".
    void slotsAreCheckedWhenRead_data() {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("slot");
        QTest::addRow("normal") << "07"
                                << "30"
                                << "0730";
        QTest::addRow("one digit") << "7"
                                   << "5"
                                   << "0705";
        QTest::addRow("spaces are trimmed") << "  7"
                                            << "05"
                                            << "0705";
        // $A is 10, so the hour becomes 10 and the minute 0 is padded to 00.
        QTest::addRow("hexadecimal") << "$A"
                                     << "0"
                                     << "1000";
        QTest::addRow("unset") << "--"
                               << "--"
                               << "----";
        QTest::addRow("hour out of range") << "24"
                                           << "00"
                                           << "----";
        // The second character is the letter O, not a zero.
        QTest::addRow("minute not a number") << "07"
                                             << "3O"
                                             << "----";
        QTest::addRow("missing minute") << "07"
                                        << ""
                                        << "----";
    }

    void slotsAreCheckedWhenRead() {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QString, slot);
        Harness h;
        const QString wav = h.writeFile("bell.wav", "RIFF");
        // The third slot is valid in each row, so a countdown can be shown even where the first
        // slot is rejected.
        h.writeFile("Orvane.ini",
                    QStringLiteral("[Options]\r\nfilename=%1\r\nhour1=%2\r\nminute1=%3\r\n"
                                   "hour3=12\r\nminute3=00\r\n")
                        .arg(wav, hour, minute)
                        .toUtf8());
        TForm1& form = h.start();
        QCOMPARE(form.SetTime[1], slot);
        QCOMPARE(h.ui().Label_Set_time1->text(),
                 slot == u"----" ? QStringLiteral("--:--") : slot.left(2) + u':' + slot.mid(2));
        // The edit fields take the two halves of the first slot, so a rejected slot shows -- in
        // both.
        QCOMPARE(h.ui().Edit_h->text(), slot.left(2));
        QCOMPARE(h.ui().Edit_m->text(), slot.mid(2));
        // No slot can make the tick fail: no error box, and the countdown is shown.
        QVERIFY(h.dialogs.shown.isEmpty());
        QVERIFY(h.ui().Label12->text() != u"--:--");
    }

    // The typing key counts only while there is no TYPE.ini. Once that file exists it wins, even
    // when it is empty.
    void typeFileTakesPrecedence() {
        Harness h;
        h.writeFile("Orvane.ini", "[Options]\r\ntyping=鍵の文\r\n");
        QCOMPARE(h.start().TypingText, QStringLiteral("鍵の文"));
        h.form.reset(); // writes TYPE.ini
        // Planted after the form is gone; written earlier, it would be replaced by the
        // destructor's TYPE.ini.
        h.writeFile("TYPE.ini", "ファイルの文\r\n二行目\r\n");
        QCOMPARE(h.start().TypingText, QStringLiteral("ファイルの文\r\n二行目"));
        h.form.reset();
        h.writeFile("TYPE.ini", "");
        QCOMPARE(h.start().TypingText, QString());
    }

    // Without an Orvane.ini the start counts as the first one: TYPE.ini is not read, and the end
    // overwrites it with the default text.
    void firstStartIgnoresALeftoverTypeFile() {
        Harness h;
        h.writeFile("TYPE.ini", "古い文\r\n");
        QCOMPARE(h.start().TypingText, Morning);
        h.form.reset();
        QCOMPARE(readAll(h.path("TYPE.ini")), (Morning + QStringLiteral("\r\n")).toUtf8());
    }

    void unreadableTypeFileKeepsTheAlarms() {
        Harness h;
        const QString wav = h.writeFile("bell.wav", "RIFF");
        h.writeFile("Orvane.ini", QStringLiteral("[Options]\r\nfilename=%1\r\ntyping=鍵の文\r\n"
                                                 "hour2=06\r\nminute2=15\r\n")
                                      .arg(wav)
                                      .toUtf8());
        // A folder of that name exists but cannot be read as a text file.
        QDir(h.dir.path()).mkdir("TYPE.ini");
        TForm1& form = h.start();
        // One error box, and loading still goes on: the text falls back to the typing key, and
        // slots, timer and clock display work.
        QCOMPARE(h.dialogs.shown.size(), 1);
        QVERIFY(h.dialogs.shown[0].startsWith(u"error: "));
        QCOMPARE(form.TypingText, QStringLiteral("鍵の文"));
        QCOMPARE(form.SetTime[2], QStringLiteral("0615"));
        QVERIFY(form.Timer1.isActive());
        QCOMPARE(h.ui().Label_Now_time->text(), QStringLiteral("12:00"));
        // The folder must go before the harness destroys the form, whose destructor writes a file
        // of this name.
        QDir(h.dir.path()).rmdir("TYPE.ini");
    }

    // The files carry no mark of their encoding, and their bytes are not valid UTF-8, so reading
    // has to recognise Shift_JIS by itself.
    void windowsFileInShiftJis() {
        Harness h;
        QStringEncoder sjis("Shift_JIS");
        // Qt offers this encoding only where its build supports it; elsewhere the case fails here
        // rather than on garbled text.
        QVERIFY(sjis.isValid());
        const QByteArray ini =
            sjis(QStringLiteral("[Options]\r\nfilename=C:\\サウンド\\ベル.wav\r\n"
                                "mode=1\r\n"));
        h.writeFile("Orvane.ini", ini);
        h.writeFile("TYPE.ini", sjis(QStringLiteral("起きなさい\r\n")));
        TForm1& form = h.start();
        QCOMPARE(h.ui().Label_File->text(), QStringLiteral("C:\\サウンド\\ベル.wav"));
        QVERIFY(h.ui().CheckBox1->isChecked());
        QCOMPARE(form.TypingText, QStringLiteral("起きなさい"));
    }

    // The first close succeeds and gives the contents to compare with. The later failed writes
    // must keep the window open and leave those contents in place.
    void failedWriteKeepsTheWindowAndTheFiles() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.confirm(0, "5", "0");
        form.show();
        QVERIFY(form.close());
        const QByteArray ini = readAll(h.path("Orvane.ini"));
        const QByteArray type = readAll(h.path("TYPE.ini"));
        // A folder in the place of the temporary file makes the write of Orvane.ini fail before
        // the real file is touched.
        QDir(h.dir.path()).mkdir("Orvane.ini.tmp");
        h.dialogs.shown.clear();
        // Changes the hour from 05 to 06, so a write that got through would show in the file.
        h.confirm(0, "6", "0");

        form.show();
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        const QString message = QStringLiteral("error: %1 に書き込めません")
                                    .arg(QDir::toNativeSeparators(h.path("Orvane.ini")));
        QCOMPARE(h.dialogs.shown, QStringList{message});
        QAction* exit = form.findChild<QAction*>("Exit2");
        // The menu's exit goes through the same write, so it adds a second, equal message and
        // leaves the window open too.
        exit->trigger();
        QCOMPARE(h.dialogs.shown, QStringList({message, message}));
        QVERIFY(form.isVisible());
        QCOMPARE(readAll(h.path("Orvane.ini")), ini);
        QCOMPARE(readAll(h.path("TYPE.ini")), type);

        // With the obstacle gone the same form can close, and the hour confirmed during the
        // failure is saved after all.
        QDir(h.dir.path()).rmdir("Orvane.ini.tmp");
        QVERIFY(form.close());
        QVERIFY(readAll(h.path("Orvane.ini")).contains("hour1=06"));
    }

    void settingsFolder() {
        Harness h;
        // A folder that can be written to is returned unchanged, with its closing slash.
        QCOMPARE(TForm1::settingsFolder(h.dir.path() + u'/'), h.dir.path() + u'/');
        // A program folder nobody can write to (installed, or gone): the user's own folder.
        const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        // The fallback gets a closing slash as well, so a file name can be appended to either
        // result.
        QCOMPARE(TForm1::settingsFolder(QStringLiteral("/nonexistent/orvane/")), config + u'/');
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
