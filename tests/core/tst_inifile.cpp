// SPDX-License-Identifier: MIT
#include "TestFiles.h"
#include "core/FileErrors.h"
#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Code page 932 bytes, chosen for second bytes that are ASCII characters.
const QByteArray ZeSo = QByteArray::fromHex("835B835C"); // ゼソ: '[' and '\'
const QByteArray Zo = QByteArray::fromHex("835D");       // ゾ: ']'
const QByteArray A = QByteArray::fromHex("8341");        // ア: 'A'
const QByteArray Di = QByteArray::fromHex("8361");       // ヂ: 'a'
const QByteArray NotSet = QByteArray::fromHex("90DD92E882B382EA82C482A282DC82B982F1");

const QString NotSetText = QStringLiteral("設定されていません");

// A file of its own in UTF-16, mark first.
QByteArray utf16(const QString& text, bool little = true) {
    QStringEncoder encoder(little ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
    return (little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF")) + encoder.encode(text);
}

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Orvane.ini"));
        QFile::remove(m_path);
    }

    void readString_data() {
        QTest::addColumn<QByteArray>("file"); // null: no file
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("def");
        QTest::addColumn<QString>("expected");

        // Past the 2047 characters the Windows reader kept, with a character outside the BMP
        // across that mark.
        const QString longValue = QString(2046, u'x') + QStringLiteral("🔔") + QString(1000, u'y');

        row("plain", "[Options]\r\nvol=200\r\n", "200", "Options", "vol");
        row("names ignore case", "[oPTIONS]\r\nVol=200\r\n", "200", "Options", "VOL");
        row("blanks trimmed", " \t[ s ]\x1A\r\n \t k \x0B=\x0C 200 \x1A\t\r\n", "200");
        row("text after the header ignored", "[s] ; old\r\nk=200\r\n", "200");
        row("header name runs to the last bracket", "[a]b]\r\nk=1\r\n", "1", "a]b");
        row("bracket without close is no header", "[s]\r\n[t\r\nk=1\r\n", "1");
        row("comment line", "[s]\r\n  ;k=1\r\nk=2\r\n", "2");
        row("semicolon later in the line is text", "[s]\r\nk=a.wav ;x\r\n", "a.wav ;x");
        row("hash is no comment", "[s]\r\n#k=1\r\n", "1", "s", "#k");
        row("split at the first equals sign", "[s]\r\nk = a=b \r\n", "a=b");
        row("key without equals sign", "[s]\r\nk\r\n", "d");
        row("key without equals sign comes first", "[s]\r\nk\r\nk=1\r\n", "d");
        row("empty value", "[s]\r\nk=\r\n", "");
        row("double quotes", "[s]\r\nk=\"a b\"\r\n", "a b");
        row("single quotes", "[s]\r\nk= 'a' \r\n", "a");
        row("blanks inside quotes kept", "[s]\r\nk=\" a \"\r\n", " a ");
        row("mismatched quotes stay", "[s]\r\nk=\"a'\r\n", "\"a'");
        row("lone quote stays", "[s]\r\nk=\"\r\n", "\"");
        row("empty quotes", "[s]\r\nk=\"\"\r\n", "");
        row("first key wins", "[s]\r\nk=1\r\nK=2\r\n", "1");
        row("only the first section counts", "[s]\r\nj=1\r\n[S]\r\nk=2\r\n", "d");
        row("keys before any section", "k=1\r\n[s]\r\n", "d");
        row("missing section", "[t]\r\nk=1\r\n", "d");
        row("missing file", QByteArray(), "d");
        row("default loses trailing spaces only", "[s]\r\n", "  a b", "s", "k", "  a b  ");
        row("LF lines", "[s]\nk=1\nj=2\n", "2", "s", "j");
        row("CR lines", "[s]\rk=1\rj=2\r", "2", "s", "j");
        row("mixed lines, last without break", "[s]\n\r\n\rk=1\r\nj=2", "2", "s", "j");
        row("long value whole", "[s]\r\nk=\"" + longValue.toUtf8() + "\"", longValue);
        row("long default whole", QByteArray(), longValue, "s", "k", longValue);
        row("UTF-8", QString("[設定]\r\nファイル=/home/ユーザー/目覚まし.wav\r\n").toUtf8(),
            "/home/ユーザー/目覚まし.wav", "設定", "ファイル");
        row("UTF-8 byte-order mark", "\xEF\xBB\xBF[s]\r\nk=1\r\n", "1");
        row("UTF-16LE byte-order mark", QByteArray("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0\xA2\x30", 18),
            "ア");
        row("UTF-16BE byte-order mark", QByteArray("\xFE\xFF\0[\0s\0]\0\r\0\n\0k\0=\x30\xA2", 18),
            "ア");
        // Files joined end to end: each mark starts a line, and is no part of it.
        row("UTF-16 files joined", utf16("[Form]\r\nleft=100\r\n") + utf16("[s]\r\nk=1\r\n"), "1");
        row("UTF-16LE and UTF-16BE files joined",
            utf16("[Form]\r\nleft=100\r\n") + utf16("[s]\r\nk=ア\r\n", false), "ア");
        row("UTF-8 marks before a line", "[t]\r\n\xEF\xBB\xBF\xEF\xBB\xBF[s]\r\nk=1\r\n", "1");
        row("UTF-8 mark before a code page 932 line",
            "[t]\r\n\xEF\xBB\xBF[" + ZeSo + "]\r\nk=1\r\n", "1", "ゼソ");
        // One stray byte in a comment must not turn the rest of a UTF-8 file into nonsense.
        row("UTF-8 beside a Latin-1 comment",
            "; caf\xe9\r\n[s]\r\nk=" + QString("/home/ユーザー/目覚まし.wav").toUtf8() + "\r\n",
            "/home/ユーザー/目覚まし.wav");
        row("code page 932 value", "[s]\r\nk=" + NotSet + "\r\n", NotSetText);
        row("code page 932 section with '[' and '\\' as second bytes", "[" + ZeSo + "]\r\nk=1\r\n",
            "1", "ゼソ");
        row("code page 932 ']' as second byte is no header", "[s]\r\n[" + Zo + "\r\nk=1\r\n", "1");
        row("code page 932 letters as second bytes keep names apart",
            "[s]\r\n" + Di + "=wrong\r\n" + A + "=right\r\n", "right", "s", "ア");
    }

    void readString() {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, def);
        QFETCH(QString, expected);

        if (!file.isNull())
            makeFile(m_path, file);
        QCOMPARE(IniFile(m_path).readString(section, key, def), expected);
    }

    void readNumbers_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("def");
        QTest::addColumn<int>("integer");
        QTest::addColumn<bool>("boolean"); // read with the default def != 0

        QTest::addRow("decimal") << QByteArray("v=200") << 128 << 200 << true;
        QTest::addRow("hexadecimal") << QByteArray("v=0x10") << 128 << 16 << true;
        QTest::addRow("dollar hexadecimal") << QByteArray("v=$A") << 128 << 10 << true;
        QTest::addRow("negative") << QByteArray("v=-5") << 128 << -5 << true;
        QTest::addRow("zero") << QByteArray("v=0") << 1 << 0 << false;
        QTest::addRow("two is true") << QByteArray("v=2") << 0 << 2 << true;
        QTest::addRow("not a number") << QByteArray("v=abc") << 128 << 128 << true;
        QTest::addRow("not a number, default false") << QByteArray("v=abc") << 0 << 0 << false;
        QTest::addRow("empty") << QByteArray("v=") << 1 << 1 << true;
        QTest::addRow("missing") << QByteArray("w=5") << 270 << 270 << true;
        QTest::addRow("quoted") << QByteArray("v=\"300\"") << 128 << 300 << true;
    }

    void readNumbers() {
        QFETCH(QByteArray, file);
        QFETCH(int, def);
        QFETCH(int, integer);
        QFETCH(bool, boolean);

        makeFile(m_path, "[Options]\r\n" + file + "\r\n");
        const IniFile ini(m_path);
        QCOMPARE(ini.readInteger("Options", "v", def), integer);
        QCOMPARE(ini.readBool("Options", "v", def != 0), boolean);
    }

    void settingsFromNothing() {
        IniFile ini(m_path);
        ini.writeInteger("Form", "left", 270);
        ini.writeInteger("Form", "top", 259);
        ini.writeInteger("Options", "vol", 128);
        ini.writeString("Options", "filename", "/home/user/bell.wav");
        ini.writeString("Options", "hour1", "07");
        ini.writeString("Options", "minute1", "30");
        ini.writeString("Options", "hour2", "--");
        ini.writeString("Options", "minute2", "--");
        ini.writeString("Options", "hour3", "--");
        ini.writeString("Options", "minute3", "--");
        ini.writeBool("Options", "mode", true);
        QVERIFY(!QFile::exists(m_path));
        ini.save();

        QCOMPARE(fileBytes(m_path), QByteArray("[Form]\r\nleft=270\r\ntop=259\r\n"
                                               "[Options]\r\nvol=128\r\n"
                                               "filename=/home/user/bell.wav\r\n"
                                               "hour1=07\r\nminute1=30\r\n"
                                               "hour2=--\r\nminute2=--\r\n"
                                               "hour3=--\r\nminute3=--\r\n"
                                               "mode=1\r\n"));
    }

    void write_data() {
        QTest::addColumn<QByteArray>("file");    // null: no file yet
        QTest::addColumn<QStringList>("writes"); // section, key, value, ...
        QTest::addColumn<QByteArray>("expected");

        QTest::addRow("values replaced where they stand, all else kept")
            << QByteArray("; Orvane\r\n"
                          "\r\n"
                          "[Form]\r\n"
                          "  LEFT = 100 \r\n"
                          "top=50\r\n"
                          "\r\n"
                          "[Plugins]\n"
                          "  path = /opt/x  \n"
                          "[Options]\r\n"
                          "vol=7\r\n"
                          "# a note\r\n"
                          "mode\t=\t0\r\n"
                          "\r\n"
                          "; the end")
            << QStringList{"Form",    "left", "270", "form",    "TOP",  "259",
                           "Options", "vol",  "128", "Options", "mode", "1"}
            << QByteArray("; Orvane\r\n"
                          "\r\n"
                          "[Form]\r\n"
                          "LEFT=270\r\n"
                          "top=259\r\n"
                          "\r\n"
                          "[Plugins]\n"
                          "  path = /opt/x  \n"
                          "[Options]\r\n"
                          "vol=128\r\n"
                          "# a note\r\n"
                          "mode=1\r\n"
                          "\r\n"
                          "; the end");
        QTest::addRow("missing key after the last entry of its section")
            << QByteArray("[Form]\r\nleft=1\r\n"
                          "\r\n; options\r\n[Options]\r\nvol=1\r\n")
            << QStringList{"Form", "top", "2", "Form", "width", "3"}
            << QByteArray("[Form]\r\nleft=1\r\ntop=2\r\nwidth=3\r\n"
                          "\r\n; options\r\n[Options]\r\nvol=1\r\n");
        QTest::addRow("missing key in a section without entries")
            << QByteArray("[Form]\r\n\r\n[Options]\r\n") << QStringList{"Form", "left", "1"}
            << QByteArray("[Form]\r\nleft=1\r\n\r\n[Options]\r\n");
        QTest::addRow("missing key after a last line without break")
            << QByteArray("[Form]") << QStringList{"Form", "left", "1"}
            << QByteArray("[Form]\r\nleft=1\r\n");
        QTest::addRow("missing section at the end")
            << QByteArray("[Form]\r\nleft=1\r\n\r\n") << QStringList{"Options", "vol", "2"}
            << QByteArray("[Form]\r\nleft=1\r\n\r\n[Options]\r\nvol=2\r\n");
        QTest::addRow("missing section after a last line without break")
            << QByteArray("[Form]\r\nleft=1") << QStringList{"Options", "vol", "2"}
            << QByteArray("[Form]\r\nleft=1\r\n[Options]\r\nvol=2\r\n");
        QTest::addRow("CR lines kept") << QByteArray("[Form]\rleft=1\rtop=2\r")
                                       << QStringList{"Form", "top", "3", "Form", "width", "4"}
                                       << QByteArray("[Form]\rleft=1\rtop=3\r\nwidth=4\r\n");
        QTest::addRow("first section of a name written")
            << QByteArray("[s]\r\nk=1\r\n[S]\r\nk=2\r\nj=0\r\n")
            << QStringList{"s", "k", "3", "s", "j", "4"}
            << QByteArray("[s]\r\nk=3\r\nj=4\r\n[S]\r\nk=2\r\nj=0\r\n");
        QTest::addRow("key without equals sign")
            << QByteArray("[s]\r\n k \r\n") << QStringList{"s", "k", "1"}
            << QByteArray("[s]\r\nk=1\r\n");
        QTest::addRow("keys before any section kept")
            << QByteArray("k=1\r\n") << QStringList{"s", "k", "2"}
            << QByteArray("k=1\r\n[s]\r\nk=2\r\n");
        QTest::addRow("empty value")
            << QByteArray() << QStringList{"s", "k", ""} << QByteArray("[s]\r\nk=\r\n");
        QTest::addRow("values a reader would change are quoted")
            << QByteArray() << QStringList{"s", "a", " x", "s", "b", "'y'", "s", "c", "\"z\""}
            << QByteArray("[s]\r\na=\" x\"\r\nb=\"'y'\"\r\nc=\"\"z\"\"\r\n");
        QTest::addRow("Japanese names and values")
            << QByteArray() << QStringList{"設定", "ファイル", "/home/ユーザー/目覚まし.wav"}
            << QString("[設定]\r\nファイル=/home/ユーザー/目覚まし.wav\r\n").toUtf8();
        // The mark is part of the first line's bytes: it stays while that line does.
        QTest::addRow("UTF-8 byte-order mark kept with its line")
            << QByteArray("\xEF\xBB\xBF[Form]\r\nleft=1\r\n") << QStringList{"Options", "vol", "2"}
            << QByteArray("\xEF\xBB\xBF[Form]\r\nleft=1\r\n[Options]\r\nvol=2\r\n");
        QTest::addRow("UTF-16 files joined, rewritten as one")
            << utf16("[Form]\r\nleft=100\r\n") + utf16("[Options]\r\nvol=1\r\nhour1=07\r\n")
            << QStringList{"Options", "vol", "2"}
            << QByteArray("[Form]\r\nleft=100\r\n[Options]\r\nvol=2\r\nhour1=07\r\n");
        QTest::addRow("last line only a UTF-8 mark")
            << QByteArray("[s]\r\nk=1\r\n\xEF\xBB\xBF") << QStringList{"t", "j", "2"}
            << QByteArray("[s]\r\nk=1\r\n\xEF\xBB\xBF\r\n[t]\r\nj=2\r\n");
        // A file from Windows stays readable there as far as this version did not change it.
        QTest::addRow("code page 932 lines kept until rewritten")
            << "; " + NotSet + "\r\n[Options]\r\nfilename=" + NotSet + "\r\nvol=1\r\n"
            << QStringList{"options", "VOL", "2", "Options", "filename", "ベル.wav"}
            << "; " + NotSet + "\r\n[Options]\r\nfilename=" + QString("ベル.wav").toUtf8() +
                   "\r\nvol=2\r\n";
    }

    // What nobody rewrote keeps its bytes, whatever their encoding; what was rewritten is UTF-8.
    void unchangedLinesKeepTheirBytes() {
        const QByteArray latin1Comment = "; caf\xe9\r\n";
        const QByteArray cp932Line = "k=" + NotSet + "\n";
        makeFile(m_path, latin1Comment + "[s]\r\n" + cp932Line + "j=1\r\n");
        IniFile ini(m_path);
        ini.writeString("s", "j", "ベル");
        ini.save();
        QCOMPARE(fileBytes(m_path),
                 latin1Comment + "[s]\r\n" + cp932Line + "j=" + QString("ベル").toUtf8() + "\r\n");
        QCOMPARE(IniFile(m_path).readString("s", "k", ""), NotSetText);
    }

    void write() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, writes);
        QFETCH(QByteArray, expected);

        if (!file.isNull())
            makeFile(m_path, file);
        IniFile ini(m_path);
        for (qsizetype i = 0; i + 2 < writes.size(); i += 3)
            ini.writeString(writes[i], writes[i + 1], writes[i + 2]);
        ini.save();
        QCOMPARE(fileBytes(m_path), expected);
    }

    void valueReadsBack_data() {
        QTest::addColumn<QString>("value");

        QTest::addRow("file name") << "/home/user/bell.wav";
        QTest::addRow("Japanese file name") << "/home/ユーザー/アラーム ソ表.wav";
        QTest::addRow("placeholder") << NotSetText;
        QTest::addRow("surrounding blanks") << " \tbell.wav \x1A";
        QTest::addRow("matching quotes") << "'bell.wav'";
        QTest::addRow("quoted") << "\"bell.wav\"";
        QTest::addRow("lone quote") << "\"";
        QTest::addRow("equals and semicolon") << "a=b ;c";
        QTest::addRow("brackets") << "[Options]";
        QTest::addRow("empty") << "";
    }

    void valueReadsBack() {
        QFETCH(QString, value);

        IniFile ini(m_path);
        ini.writeString("Options", "filename", value);
        ini.writeString("Options", "vol", "1");
        ini.save();
        const IniFile reread(m_path);
        QCOMPARE(reread.readString("Options", "filename", "d"), value);
        QCOMPARE(reread.readString("Options", "vol", "d"), "1");
    }

    void lineBreakInValueRefused_data() {
        QTest::addColumn<QString>("value");
        QTest::addRow("LF") << "/home/a\n[Form]\nleft=0";
        QTest::addRow("CR") << "a\rb";
        QTest::addRow("CR LF") << "a\r\n";
    }

    void lineBreakInValueRefused() {
        QFETCH(QString, value);

        const QByteArray old("[Options]\r\nfilename=a.wav\r\n");
        makeFile(m_path, old);
        IniFile ini(m_path);
        try {
            ini.writeString("Options", "filename", value);
            QFAIL("no FileError");
        } catch (const FileError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     nativePath(m_path) + " に書き込めません\n値に改行が含まれています。");
        }
        QCOMPARE(ini.bytes(), old);
    }

    // The settings must survive a write that cannot finish.
    void failedSaveKeepsFile() {
        const QByteArray old("[Options]\r\nvol=7\r\n");
        makeFile(m_path, old);
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner));

        IniFile ini(m_path);
        ini.writeInteger("Options", "vol", 200);
        QVERIFY_THROWS_EXCEPTION(FileError, ini.save());
        QCOMPARE(fileBytes(m_path), old);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"Orvane.ini"});
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner));
    }

    void unreadableFile() {
        QVERIFY(QDir(m_dir.path()).mkdir("Orvane.ini"));
        try {
            IniFile ini(m_path);
            QFAIL("no FileError");
        } catch (const FileError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     "ファイル " + nativePath(m_path) + " は開けません");
        }
        QVERIFY(QDir(m_dir.path()).rmdir("Orvane.ini"));
    }

private:
    static void row(const char* name, const QByteArray& file, const QString& expected,
                    const QString& section = "s", const QString& key = "k",
                    const QString& def = "d") {
        QTest::addRow("%s", name) << file << section << key << def << expected;
    }

    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
