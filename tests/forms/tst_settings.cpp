// SPDX-License-Identifier: MIT
#include "Harness.h"
#include "alarm/TypingTextFile.h"
#include "core/IniFile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Morning = QStringLiteral(
    "おはようございます。もう起床時刻なので布団から出ました。アラームを止めても戻りません。");

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void writtenAndReadBack() {
        Harness h;
        TForm1& form = h.startWithFile();
        const QString wav = h.writeFile(QStringLiteral("ベル.wav"), "RIFF");
        h.chooseSoundFile(wav);
        h.confirm(0, "7", "30");
        h.ui().CheckBox1->setChecked(true);
        h.ui().TrackBar1->setValue(200);
        h.alarm().setTypingText(QStringLiteral("一行目\r\n二行目\r\n三行目"));
        form.move(300, 200);
        h.form.reset();

        const QByteArray expected = "[Form]\r\nleft=300\r\ntop=200\r\n[Options]\r\nvol=200\r\n"
                                    "filename=" +
                                    wav.toUtf8() +
                                    "\r\nhour1=07\r\nminute1=30\r\nhour2=--\r\nminute2=--\r\n"
                                    "hour3=--\r\nminute3=--\r\nmode=1\r\n";
        QCOMPARE(fileBytes(h.path("Orvane.ini")), expected);
        QCOMPARE(fileBytes(h.path("TYPE.ini")),
                 QStringLiteral("一行目\r\n二行目\r\n三行目\r\n").toUtf8());

        TForm1& again = h.start();
        QVERIFY(h.dialogs.shown.isEmpty()); // a file and a time: no warning
        QCOMPARE(again.pos(), QPoint(300, 200));
        QCOMPARE(h.ui().TrackBar1->value(), 200);
        QCOMPARE(h.ui().Label6->text(), QStringLiteral("200"));
        QCOMPARE(h.alarm().soundFile(), wav);
        QCOMPARE(h.ui().Label_File->text(), wav);
        QVERIFY(h.ui().CheckBox1->isChecked());
        QCOMPARE(h.alarm().typingText(), QStringLiteral("一行目\r\n二行目\r\n三行目"));
        QCOMPARE(h.alarm().schedule().slot(0), QTime(7, 30));
        QCOMPARE(h.alarm().schedule().slot(1), std::nullopt);
        QCOMPARE(h.ui().Label_Set_time1->text(), QStringLiteral("07:30"));
        QCOMPARE(h.ui().Label_Set_time2->text(), QStringLiteral("--:--"));
        QCOMPARE(h.ui().Edit_h->text(), QStringLiteral("07"));
        QCOMPARE(h.ui().Edit_m->text(), QStringLiteral("30"));
        QVERIFY(h.alarm().isArmed());
        QCOMPARE(h.ui().Label12->text(), QStringLiteral("19:30"));
    }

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
        h.startWithFile();
        h.alarm().setTypingText(text);
        h.form.reset();
        h.start();
        QCOMPARE(h.alarm().typingText(), text);
    }

    void endingWritesTwice() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.confirm(1, "6", "45");
        form.show();
        QVERIFY(form.close());
        const QByteArray first = fileBytes(h.path("Orvane.ini"));
        QVERIFY(first.contains("hour2=06"));
        QFile::remove(h.path("Orvane.ini"));
        QFile::remove(h.path("TYPE.ini"));
        h.form.reset();
        QCOMPARE(fileBytes(h.path("Orvane.ini")), first);
        QVERIFY(QFile::exists(h.path("TYPE.ini")));
    }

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
        QTest::addRow("mode 2") << QByteArray("[Options]\r\nmode=2\r\n") << QPoint(270, 259) << 128
                                << true << "設定されていません";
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
        QCOMPARE(h.alarm().typingText(), Morning);
    }

    void slotsAreCheckedWhenRead_data() {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("shown");
        QTest::addRow("normal") << "07"
                                << "30"
                                << "07:30";
        QTest::addRow("one digit") << "7"
                                   << "5"
                                   << "07:05";
        QTest::addRow("spaces are trimmed") << "  7"
                                            << "05"
                                            << "07:05";
        QTest::addRow("hexadecimal") << "$A"
                                     << "0"
                                     << "10:00";
        QTest::addRow("unset") << "--"
                               << "--"
                               << "--:--";
        QTest::addRow("hour out of range") << "24"
                                           << "00"
                                           << "--:--";
        QTest::addRow("minute not a number") << "07"
                                             << "3O"
                                             << "--:--";
        QTest::addRow("missing minute") << "07"
                                        << ""
                                        << "--:--";
    }

    void slotsAreCheckedWhenRead() {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QString, shown);
        Harness h;
        const QString wav = h.writeFile("bell.wav", "RIFF");
        h.writeFile("Orvane.ini",
                    QStringLiteral("[Options]\r\nfilename=%1\r\nhour1=%2\r\nminute1=%3\r\n"
                                   "hour3=12\r\nminute3=00\r\n")
                        .arg(wav, hour, minute)
                        .toUtf8());
        h.start();
        const QTime time = QTime::fromString(shown, QStringLiteral("hh:mm"));
        QCOMPARE(h.alarm().schedule().slot(0), time.isValid() ? std::optional(time) : std::nullopt);
        QCOMPARE(h.ui().Label_Set_time1->text(), shown);
        QCOMPARE(h.ui().Edit_h->text(), shown.left(2));
        QCOMPARE(h.ui().Edit_m->text(), shown.right(2));
        // No slot can make the tick fail: no error box, and the countdown is shown.
        QVERIFY(h.dialogs.shown.isEmpty());
        QVERIFY(h.ui().Label12->text() != u"--:--");
    }

    void typeFileTakesPrecedence() {
        Harness h;
        h.writeFile("Orvane.ini", "[Options]\r\ntyping=鍵の文\r\n");
        h.start();
        QCOMPARE(h.alarm().typingText(), QStringLiteral("鍵の文"));
        h.form.reset(); // writes TYPE.ini
        h.writeFile("TYPE.ini", "ファイルの文\r\n二行目\r\n");
        h.start();
        QCOMPARE(h.alarm().typingText(), QStringLiteral("ファイルの文\r\n二行目"));
        h.form.reset();
        h.writeFile("TYPE.ini", "");
        h.start();
        QCOMPARE(h.alarm().typingText(), QString());
    }

    void firstStartIgnoresALeftoverTypeFile() {
        Harness h;
        h.writeFile("TYPE.ini", "古い文\r\n");
        h.start();
        QCOMPARE(h.alarm().typingText(), Morning);
        h.form.reset();
        QCOMPARE(fileBytes(h.path("TYPE.ini")), (Morning + QStringLiteral("\r\n")).toUtf8());
    }

    void unreadableTypeFileKeepsTheAlarms_data() {
        QTest::addColumn<bool>("folder");
        QTest::addRow("folder by that name") << true;
        QTest::addRow("file that cannot be read") << false;
    }

    // The typing text of Orvane.ini is used instead, and the alarm times are kept.
    void unreadableTypeFileKeepsTheAlarms() {
        QFETCH(bool, folder);
        // Write-only even for root: opening it for reading fails.
        const QString unreadable = QStringLiteral("/proc/sys/vm/compact_memory");
        QFile probe(unreadable);
        if (!folder && (!QFileInfo(unreadable).isFile() || probe.open(QIODevice::ReadOnly)))
            QSKIP("no unreadable file on this system");
        Harness h;
        const QString wav = h.writeFile("bell.wav", "RIFF");
        h.writeFile("Orvane.ini", QStringLiteral("[Options]\r\nfilename=%1\r\ntyping=鍵の文\r\n"
                                                 "hour2=06\r\nminute2=15\r\n")
                                      .arg(wav)
                                      .toUtf8());
        if (folder)
            QVERIFY(QDir(h.dir.path()).mkdir("TYPE.ini"));
        else
            QVERIFY(QFile::link(unreadable, h.path("TYPE.ini")));
        h.start();
        // Only a file that is there and fails is worth a box.
        QCOMPARE(h.dialogs.shown.size(), folder ? 0 : 1);
        if (!folder)
            QVERIFY(h.dialogs.shown[0].startsWith(u"error: "));
        QCOMPARE(h.alarm().typingText(), QStringLiteral("鍵の文"));
        QCOMPARE(h.alarm().schedule().slot(1), QTime(6, 15));
        QVERIFY(h.alarm().isArmed());
        QCOMPARE(h.ui().Label_Now_time->text(), QStringLiteral("12:00"));
        // Out of the way of the final write.
        QVERIFY(folder ? QDir(h.dir.path()).rmdir("TYPE.ini") : QFile::remove(h.path("TYPE.ini")));
    }

    void failedWriteKeepsTheWindowAndTheFiles() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.confirm(0, "5", "0");
        const QString iniPath = h.path("Orvane.ini");
        const QByteArray ini = fileBytes(iniPath);
        const QByteArray type = fileBytes(h.path("TYPE.ini"));
        QVERIFY(ini.contains("hour1=05")); // a change is written at once
        QVERIFY(QFile::setPermissions(iniPath, QFile::ReadOwner));
        h.dialogs.shown.clear();
        const QString error =
            QStringLiteral("error: %1 に書き込めません\n読み取り専用のファイルです。")
                .arg(QDir::toNativeSeparators(iniPath));
        const QString ask = QStringLiteral("confirm: 設定を保存せずに終了しますか？");

        // Told once, not at every change; the alarm takes the change all the same.
        h.confirm(0, "6", "0");
        h.confirm(1, "6", "30");
        QCOMPARE(h.dialogs.shown, QStringList{error});
        QCOMPARE(h.alarm().schedule().slot(0), QTime(6, 0));

        // Ending says it again and asks; No, the default, keeps the window.
        h.dialogs.shown.clear();
        form.show();
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(h.dialogs.shown, QStringList({error, ask}));
        h.ui().Exit2->trigger();
        QCOMPARE(h.dialogs.shown, QStringList({error, ask, error, ask}));
        QVERIFY(form.isVisible());
        QCOMPARE(fileBytes(iniPath), ini);
        QCOMPARE(fileBytes(h.path("TYPE.ini")), type);

        QVERIFY(QFile::setPermissions(iniPath, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(form.close());
        QVERIFY(fileBytes(iniPath).contains("hour1=06"));
    }

    void endingWithoutSavingWritesNothingMore() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.confirm(0, "5", "0");
        const QString iniPath = h.path("Orvane.ini");
        const QByteArray ini = fileBytes(iniPath);
        QVERIFY(QFile::setPermissions(iniPath, QFile::ReadOwner));
        h.confirm(0, "6", "0"); // a change the file cannot take
        h.dialogs.shown.clear();
        h.dialogs.confirmAnswers = {true};
        form.show();
        QVERIFY(form.close());
        h.form.reset();
        // The error and the question; nothing from the end itself.
        QCOMPARE(h.dialogs.shown.size(), 2);
        QCOMPARE(fileBytes(iniPath), ini);
    }

    // The program's folder, no longer writable, still holds the person's settings: they are
    // where this run starts from, and every write goes to the user's own folder.
    void programFolderSeedsTheUsersOwn() {
        QTemporaryDir program, user;
        const QString seedIni = program.filePath(QStringLiteral("Orvane.ini"));
        const QByteArray seed = "; mine\r\n[Options]\r\nhour1=07\r\nminute1=30\r\nmode=1\r\n";
        QFile file(seedIni);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(seed) == seed.size());
        file.close();
        writeTypingText(program.filePath(QStringLiteral("TYPE.ini")), QStringLiteral("起きた"));

        Settings settings(user.path() + u'/', program.path() + u'/');
        QVERIFY(settings.exists());
        QVERIFY(settings.hasTypingTextFile());
        SavedSettings saved = settings.load();
        QCOMPARE(saved.times[0], QTime(7, 30));
        QVERIFY(saved.typingMode);
        QCOMPARE(settings.loadTypingText(), QStringLiteral("起きた"));

        saved.times[1] = QTime(8, 0);
        saved.typingText = QStringLiteral("起きた");
        settings.save(saved);
        QCOMPARE(fileBytes(seedIni), seed);
        const QByteArray own = fileBytes(settings.iniPath());
        QVERIFY(own.startsWith("; mine\r\n"));
        QVERIFY(own.contains("hour1=07\r\n") && own.contains("hour2=08\r\n"));

        // From now on the user's own file is the one read, whatever the seed says.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.close();
        QCOMPARE(settings.load().times[1], QTime(8, 0));
    }

    // Not a file to read: reported once, and start-up goes on as a first start, ticking.
    void settingsThatAreAFolder() {
        Harness h;
        QVERIFY(QDir(h.dir.path()).mkdir("Orvane.ini"));
        QVERIFY(QDir(h.dir.path()).mkdir("TYPE.ini"));
        h.clock.set(6, 5);
        h.start();
        QCOMPARE(h.dialogs.shown.size(), 2);
        QVERIFY(h.dialogs.shown[0].startsWith(QStringLiteral("error: ファイル ")));
        QVERIFY(h.dialogs.shown[0].contains(QStringLiteral("Orvane.ini は開けません")));
        QCOMPARE(h.dialogs.shown[1],
                 QStringLiteral("warning: 実行するファイルがありません\n\r設定してください"));
        QCOMPARE(h.ui().Label_Now_time->text(), QStringLiteral("06:05"));
        QCOMPARE(h.ui().TrackBar1->value(), 128);
        QCOMPARE(h.alarm().typingText().left(5), QStringLiteral("おはようご"));
    }

    // Two copies once wrote through the same temporary name, and one of them failed.
    void anotherWritersTemporaryFileIsNoObstacle() {
        Harness h;
        h.startWithFile();
        QVERIFY(QDir(h.dir.path()).mkdir("Orvane.ini.tmp"));
        makeFile(h.path("TYPE.ini.tmp"), "another copy's half-written text");
        h.dialogs.shown.clear();
        h.confirm(0, "6", "10");
        QCOMPARE(h.dialogs.shown, QStringList());
        QVERIFY(fileBytes(h.path("Orvane.ini")).contains("hour1=06\r\nminute1=10"));
    }

    // A settings file with a Japanese sound path and one Latin-1 byte in a comment.
    void oneStrayByteCostsNothing() {
        Harness h;
        const QString wav = h.writeFile(QStringLiteral("目覚まし.wav"), "RIFF");
        h.writeFile("Orvane.ini", "; caf\xe9\r\n[Options]\r\nfilename=" + wav.toUtf8() +
                                      "\r\nhour1=07\r\nminute1=00\r\n");
        h.start();
        QCOMPARE(h.dialogs.shown, QStringList());
        QCOMPARE(h.alarm().soundFile(), wav);
        QVERIFY(h.alarm().isArmed());
        h.form.reset();
        const QByteArray saved = fileBytes(h.path("Orvane.ini"));
        QVERIFY(saved.startsWith("; caf\xe9\r\n"));
        QVERIFY(saved.contains("filename=" + wav.toUtf8() + "\r\n"));
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
