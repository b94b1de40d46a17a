// SPDX-License-Identifier: MIT
#include "TestFiles.h"
#include "alarm/Settings.h"
#include "alarm/TypingTextFile.h"
#include "core/FileErrors.h"
#include "core/IniFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Checks how the text of the typing challenge passes between bytes on disk and a QString: decoded
// and cleaned when read, encoded when written, and left alone on disk when a save has nothing new
// for it. Most tests come as a pair, a _data method whose rows QtTest hands one at a time to the
// method of the same name. They share m_path, a TYPE.ini in a folder that init() makes anew before
// each row, so no row sees what another wrote.
class TestTypingTextFile : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Replacing the old QTemporaryDir destroys it, which removes its folder and the files in
        // it.
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("TYPE.ini"));
    }

    void readTypingText_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");

        QTest::addRow("empty") << QByteArray() << "";
        QTest::addRow("one line") << QByteArray("abc\r\n") << "abc";
        QTest::addRow("no final break") << QByteArray("abc") << "abc";
        QTest::addRow("lines") << QByteArray("a\r\nb\r\nc\r\n") << "a\r\nb\r\nc";
        QTest::addRow("LF lines") << QByteArray("a\nb\n") << "a\r\nb";
        // Only one final break goes: the three after the a become two.
        QTest::addRow("empty lines") << QByteArray("\r\na\r\n\r\n\r\n") << "\r\na\r\n\r\n";
        QTest::addRow("lone CR dropped") << QByteArray("a\rb\r\nc\r") << "ab\r\nc";
        // The first CR is a lone one and goes; the second belongs to the CR LF and stays.
        QTest::addRow("CR before CR LF") << QByteArray("a\r\r\nb") << "a\r\nb";
        // Cutting at Ctrl-Z leaves a and a CR LF, and that break is then the final one, dropped as
        // usual.
        QTest::addRow("Ctrl-Z ends the file") << QByteArray("a\r\n\x1Az\r\n") << "a";
        QTest::addRow("Ctrl-Z alone") << QByteArray("\x1A") << "";
        QTest::addRow("UTF-8") << QString("おはよう\r\n起床\r\n").toUtf8() << "おはよう\r\n起床";
        QTest::addRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBFz\r\n") << "z";
        // 82 cannot begin a UTF-8 sequence, so these bytes have to be read as code page 932.
        QTest::addRow("code page 932")
            << QByteArray::fromHex("82A882CD82E682A40D0A8B4E8FB00D0A") << "おはよう\r\n起床";
        // E3 82 also starts a three-byte UTF-8 sequence.
        QTest::addRow("code page 932 ending like cut UTF-8")
            << QByteArray::fromHex("0D0A61E382") << "\r\na繧";
        QTest::addRow("code page 932 ending in Ctrl-Z")
            << QByteArray::fromHex("8B4E82AB82EB0D0A1A") << "起きろ";
        // Nothing a keyboard can type: the text must stay typeable to the end.
        QTest::addRow("UTF-16 lone surrogates")
            << QByteArray::fromHex("FFFE610000D8620000DC63003DD800DE0D000A00") << "abc😀";
    }

    void readTypingText() {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);

        makeFile(m_path, file);
        // The leading :: is needed: inside the class, the test method of the same name hides the
        // function under test.
        QCOMPARE(::readTypingText(m_path), expected);
    }

    // A character no keyboard types, from TYPE.ini or from the typing= key, would make the
    // challenge impossible to pass: it is taken out as the text is read. Line breaks stay.
    void untypeableTakenOut_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");

        QTest::addRow("tab") << QByteArray("ab\tcd") << "abcd";
        // Octal escapes end after three digits; a hex escape would take the c and d after it as
        // digits too.
        QTest::addRow("escape") << QByteArray("ab\033cd") << "abcd";
        QTest::addRow("form feed") << QByteArray("ab\fcd") << "abcd";
        // The length is given because a QByteArray made from a bare literal would end at the NUL,
        // as "ab".
        QTest::addRow("NUL") << QByteArray("ab\0cd", 5) << "abcd";
        QTest::addRow("Ctrl-Z inside a line") << QByteArray("ab\032cd") << "abcd";
        QTest::addRow("DEL") << QByteArray("ab\177cd") << "abcd";
        // U+0085 is two bytes in UTF-8, C2 85, so the filter has to look at decoded characters,
        // not at bytes.
        QTest::addRow("C1 control") << QStringLiteral("ab\u0085cd").toUtf8() << "abcd";
        QTest::addRow("tab in code page 932") << QByteArray::fromHex("8B4E0982AB") << "起き";
        QTest::addRow("Ctrl-Z in code page 932") << QByteArray::fromHex("8B4E1A82AB") << "起き";
    }

    void untypeableTakenOut() {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);

        // Written twice, so that a character that ended the reading instead of being dropped would
        // lose the second line.
        makeFile(m_path, line + "\r\n" + line + "\r\n");
        QCOMPARE(::readTypingText(m_path), expected + "\r\n" + expected);
        const Settings settings(m_dir->path() + u'/');
        makeFile(settings.iniPath(), "[Options]\r\ntyping=" + line + "\r\n");
        // TYPE.ini in the same folder still holds two lines, so the single line expected here can
        // only come from the typing= key.
        QCOMPARE(settings.load().typingText, expected);
    }

    void typingTextReadsBack_data() {
        QTest::addColumn<QString>("text");

        QTest::addRow("empty") << "";
        QTest::addRow("one line") << "おはようございます。";
        QTest::addRow("three lines") << "一行目\r\n二行目\r\n三行目";
        QTest::addRow("ending with a line break") << "a\r\n";
        QTest::addRow("ending with an empty line") << "a\r\n\r\n";
        QTest::addRow("starting with a line break") << "\r\na";
    }

    void typingTextReadsBack() {
        QFETCH(QString, text);

        writeTypingText(m_path, text);
        // The writer adds one break and the reader drops one, so "a\r\n" is stored with two breaks
        // and comes back with one. An empty text is stored as a bare CR LF.
        QCOMPARE(fileBytes(m_path), (text + "\r\n").toUtf8());
        QCOMPARE(::readTypingText(m_path), text);
    }

    // A text the editor read, saved again unchanged, must read the same; the reader drops a
    // leading byte-order mark, which must not take a U+FEFF of the text with it.
    void savedTextReadsBack_data() {
        QTest::addColumn<QByteArray>("file");

        // The first FF FE is the byte-order mark, the second the character U+FEFF in UTF-16 LE.
        QTest::addRow("UTF-16 starting with U+FEFF") << QByteArray("\xFF\xFE\xFF\xFE");
        QTest::addRow("UTF-8 starting with U+FEFF") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFz\r\n");
    }

    void savedTextReadsBack() {
        QFETCH(QByteArray, file);

        makeFile(m_path, file);
        const QString text = ::readTypingText(m_path);
        // Without this check a reader that dropped both marks would pass, since "z" reads back as
        // "z".
        QVERIFY(text.startsWith(QChar(0xFEFF)));
        writeTypingText(m_path, text);
        // Stored bare, the leading U+FEFF would be EF BB BF, which this read would drop as the
        // mark; the writer has to keep the two apart.
        QCOMPARE(::readTypingText(m_path), text);
    }

    void narrowCodePage_data() {
        QTest::addColumn<NarrowCodePage>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("UTF-8 system")
            << NarrowCodePage::Utf8 << "起床\r\nだ" << QString("起床\r\nだ\r\n").toUtf8();
        QTest::addRow("932 system") << NarrowCodePage::CodePage932 << "起床\r\nだ"
                                    << QByteArray::fromHex("8B4E8FB00D0A82BE0D0A");
        // U+1F514 has no code in 932, so the whole text turns to UTF-8, the two characters before
        // it included.
        QTest::addRow("932 system, a text that does not fit")
            << NarrowCodePage::CodePage932 << "起床\U0001F514"
            << QString("起床\U0001F514\r\n").toUtf8();
    }

    void narrowCodePage() {
        QFETCH(NarrowCodePage, codePage);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);

        writeTypingText(m_path, text, codePage);
        QCOMPARE(fileBytes(m_path), bytes);
        // The reader is not told the code page; it must find the encoding from the bytes alone.
        QCOMPARE(::readTypingText(m_path), text);
    }

    // Only a file whose content changed is written: an edit made by hand while the program runs
    // survives a save that changed nothing in that file.
    void onlyChangedFilesWritten() {
        Settings settings(m_dir->path() + u'/');
        SavedSettings saved;
        saved.typingText = QStringLiteral("起きる");
        settings.save(saved);
        QCOMPARE(fileBytes(m_path), QString("起きる\r\n").toUtf8());

        const QByteArray byHand = QString("手で直した\r\n").toUtf8();
        makeFile(m_path, byHand);
        saved.times[1] = QTime(7, 30);
        // The file now differs from saved.typingText and still must stay, so save() cannot decide
        // by comparing the two; what counts is whether the text changed since it was last saved or
        // loaded.
        settings.save(saved);
        QCOMPARE(fileBytes(m_path), byHand);
        // times[1] is the second slot, so its key is hour2, and the hour 7 is stored with two
        // digits.
        QCOMPARE(IniFile(settings.iniPath()).readString("Options", "hour2", ""), "07");

        // Read in, the hand's text is the one on disk; Orvane.ini is not touched either.
        saved.typingText = settings.loadTypingText();
        // With this mode an ordinary user's attempt to write the file fails; root is not held back
        // by it.
        QVERIFY(QFile::setPermissions(settings.iniPath(), QFileDevice::ReadOwner));
        settings.save(saved);
        QCOMPARE(fileBytes(m_path), byHand);
        QVERIFY(QFile::setPermissions(settings.iniPath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));

        saved.typingText = QStringLiteral("新しい");
        settings.save(saved);
        QCOMPARE(fileBytes(m_path), QString("新しい\r\n").toUtf8());
        // A file removed is written again.
        QFile::remove(m_path);
        // The text is the same as in the save before, so a missing file must count as a change by
        // itself.
        settings.save(saved);
        QCOMPARE(fileBytes(m_path), QString("新しい\r\n").toUtf8());
    }

    void readError_data() {
        QTest::addColumn<QString>("name");
        QTest::addRow("missing") << "missing.ini";
        QTest::addRow("folder") << "folder.ini";
    }

    void readError() {
        QFETCH(QString, name);

        // Made for both rows: a folder is there but cannot be read as a file, and must give the
        // same message as a missing name.
        QVERIFY(QDir(m_dir->path()).mkdir("folder.ini"));
        const QString path = m_dir->filePath(name);
        try {
            ::readTypingText(path);
            // Reached only if nothing was thrown.
            QFAIL("no FileError");
        } catch (const FileError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     "ファイル " + QDir::toNativeSeparators(path) + " は開けません");
        }
    }

private:
    std::optional<QTemporaryDir> m_dir;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestTypingTextFile)
#include "tst_typingtextfile.moc"
