// SPDX-License-Identifier: MIT
// Which bytes a settings file is written in: lines left alone keep theirs, lines written are in
// the narrow code page, and where that is 932 the file stays in one encoding.
#include "TestFiles.h"
#include "core/IniFile.h"
#include "core/TextEncoding.h"
#include "platform/CodePage932.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray sjis(const QString& text) {
    const auto bytes = encodeCodePage932(text);
    return bytes ? *bytes : QByteArray("(no code page 932)");
}

QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

const QString Bell = QStringLiteral("C:\\アラーム\\目覚まし.wav");
const QString Emoji = QStringLiteral("C:\\\U0001F514.wav");

} // namespace

class TestIniEncoding : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Orvane.ini"));
        QFile::remove(m_path);
    }

    void codePage932_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes"); // null: does not fit
        QTest::addRow("ASCII, backslash included") << "C:\\x.wav" << QByteArray("C:\\x.wav");
        QTest::addRow("kana and kanji") << "音ア" << QByteArray::fromHex("89B98341");
        QTest::addRow("second byte a backslash") << "ソ" << QByteArray::fromHex("835C");
        QTest::addRow("emoji") << Emoji << QByteArray();
        QTest::addRow("accented Latin") << "café" << QByteArray();
    }

    void codePage932() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const auto encoded = encodeCodePage932(text);
        QCOMPARE(encoded.has_value(), !bytes.isNull());
        if (encoded)
            QCOMPARE(*encoded, bytes);
        QCOMPARE(encodeNarrow(text, NarrowCodePage::Utf8), std::optional(text.toUtf8()));
    }

    void write_data() {
        QTest::addColumn<NarrowCodePage>("codePage");
        QTest::addColumn<QByteArray>("file");    // null: no file yet
        QTest::addColumn<QStringList>("writes"); // section, key, value, ...
        QTest::addColumn<QByteArray>("expected");
        const auto utf8System = NarrowCodePage::Utf8;
        const auto sjisSystem = NarrowCodePage::CodePage932;

        // A Windows file read here: its unchanged lines stay readable there.
        QTest::addRow("UTF-8 system, same values keep their bytes")
            << utf8System
            << "[Options]\r\n  VOL = 7 \r\nfilename=" + sjis(Bell) + "\r\nhour1=07\n" + "a='x'\r\n"
            << QStringList{"Options", "vol",   "7",  "Options", "filename", Bell,
                           "Options", "hour1", "08", "Options", "a",        "x"}
            << "[Options]\r\n  VOL = 7 \r\nfilename=" + sjis(Bell) + "\r\nhour1=08\r\n" +
                   "a='x'\r\n";
        QTest::addRow("UTF-8 system, changed value in UTF-8")
            << utf8System << "[Options]\r\nfilename=" + sjis(Bell) + "\r\n"
            << QStringList{"Options", "filename", "ベル.wav"}
            << "[Options]\r\nfilename=" + utf8("ベル.wav") + "\r\n";
        QTest::addRow("932 system, new file in code page 932")
            << sjisSystem << QByteArray() << QStringList{"Options", "filename", Bell}
            << "[Options]\r\nfilename=" + sjis(Bell) + "\r\n";
        QTest::addRow("932 system, Shift-JIS file stays so")
            << sjisSystem
            << "; " + sjis("目覚まし") + "\r\n[Options]\r\nfilename=" + sjis(Bell) +
                   "\r\nhour1=07\r\n"
            << QStringList{"Options", "filename", Bell,     "Options", "hour1",
                           "08",      "Options",  "typing", "起きる"}
            << "; " + sjis("目覚まし") + "\r\n[Options]\r\nfilename=" + sjis(Bell) +
                   "\r\nhour1=08\r\ntyping=" + sjis("起きる") + "\r\n";
        // The earlier version wrote UTF-8 there; the original program could not read it.
        QTest::addRow("932 system, UTF-8 file turned into code page 932")
            << sjisSystem
            << "\xEF\xBB\xBF[Options]\r\nfilename=" + utf8(Bell) + "\r\n; caf\xE9\r\nhour1=07\r\n"
            << QStringList{"Options", "hour1", "08"}
            << "[Options]\r\nfilename=" + sjis(Bell) + "\r\n; caf\xE9\r\nhour1=08\r\n";
        QTest::addRow("932 system, a value that does not fit makes it all UTF-8")
            << sjisSystem << "; " + sjis("目覚まし") + "\r\n[Options]\r\nhour1=07\r\n"
            << QStringList{"Options", "filename", Emoji}
            << "; " + utf8("目覚まし") + "\r\n[Options]\r\nhour1=07\r\nfilename=" + utf8(Emoji) +
                   "\r\n";
        QTest::addRow("932 system, UTF-8 file that does not fit stays UTF-8")
            << sjisSystem << "[Options]\r\nfilename=" + utf8(Emoji) + "\r\nhour1=07\r\n"
            << QStringList{"Options", "hour1", "08"}
            << "[Options]\r\nfilename=" + utf8(Emoji) + "\r\nhour1=08\r\n";
    }

    void write() {
        QFETCH(NarrowCodePage, codePage);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, writes);
        QFETCH(QByteArray, expected);

        if (!file.isNull())
            makeFile(m_path, file);
        IniFile ini(m_path, codePage);
        for (qsizetype i = 0; i + 2 < writes.size(); i += 3)
            ini.writeString(writes[i], writes[i + 1], writes[i + 2]);
        QVERIFY(ini.isChanged());
        ini.save();
        QCOMPARE(fileBytes(m_path), expected);
        // And each value reads back.
        const IniFile again(m_path, codePage);
        for (qsizetype i = 0; i + 2 < writes.size(); i += 3)
            QCOMPARE(again.readString(writes[i], writes[i + 1], "?"), writes[i + 2]);
    }

    // Nothing to write when every value is the one the file holds.
    void unchangedFile() {
        const QByteArray file = "[Options]\r\nvol=7\r\nfilename=" + sjis(Bell) + "\r\n";
        makeFile(m_path, file);
        IniFile ini(m_path, NarrowCodePage::Utf8);
        ini.writeInteger("Options", "vol", 7);
        ini.writeString("options", "FILENAME", Bell);
        QVERIFY(!ini.isChanged());
        QCOMPARE(ini.bytes(), file);
        ini.writeInteger("Options", "vol", 8);
        QVERIFY(ini.isChanged());

        QVERIFY(IniFile(m_dir.filePath("none.ini")).isChanged());
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestIniEncoding)
#include "tst_iniencoding.moc"
