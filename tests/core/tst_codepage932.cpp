// SPDX-License-Identifier: MIT
// Code page 932 against Windows' own table (cp932-reference.txt, made by cp932-reference.py):
// every byte alone, every lead byte with every trail byte, and every character written.
#include "platform/CodePage932.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QTest>

namespace {

// Holds the decoder and encoder of code page 932 to a reference table, in both directions.
// initTestCase() reads the table into a Reference that the tests then share and only read. Single
// bytes are compared one by one, but pairs by a count and digest per lead byte, so the table need
// not list them. writing() builds its expectations from what the decoder itself reads, and so
// means something only while pairs() passes. The lossy decoder is tested apart, on a few damaged
// texts.
struct Reference {
    QHash<uchar, char16_t> singles; // bytes alone that read
    struct Row {
        int count = 0;
        QByteArray digest;
    };
    // By lead byte: how many of its pairs read, and the start of a digest of what they read.
    QHash<uchar, Row> rows;
    QHash<QByteArray, QByteArray> writtenAs; // pairs written as other pairs
};

bool isLead(int b) {
    // The two ranges hold 31 and 29 values, which makes the 60 rows expected of the table. Bytes
    // between them, 0xA0 to 0xDF, never begin a pair.
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

QList<uchar> trailBytes() {
    QList<uchar> trails;
    // Gives 188 values in rising order, 0x7F being left out. The order matters to rowText(), whose
    // digest depends on it.
    for (int t = 0x40; t <= 0xFC; ++t) {
        if (t != 0x7F)
            trails += uchar(t);
    }
    return trails;
}

QByteArray pairOf(uchar lead, uchar trail) {
    return QByteArray(1, char(lead)) + char(trail);
}

QString hex(const QString& text) {
    QStringList units;
    for (const QChar c : text)
        units += QString::asprintf("%04X", c.unicode());
    return units.join(u' ');
}

QString hex(const std::optional<QString>& text) {
    // Keeps a refusal apart from an empty text in the reports: the first shows as "nothing", the
    // second as an empty string.
    return text ? hex(*text) : QStringLiteral("nothing");
}

// The pair that follows `pair` among the valid ones, across rows.
QByteArray nextPair(const QByteArray& pair) {
    // 81 7E is followed by 81 80, as 7F is skipped; 81 FC by 82 40; and 9F FC by E0 40, over the
    // gap between the lead ranges.
    auto lead = uchar(pair[0]);
    auto trail = uchar(pair[1] + 1);
    if (trail == 0x7F)
        ++trail;
    if (trail > 0xFC) {
        trail = 0x40;
        lead = lead == 0x9F ? 0xE0 : lead + 1;
    }
    return pairOf(lead, trail);
}

// What our decoder reads of the row, spelled as the reference's script spells it.
QByteArray rowText(uchar lead) {
    // The digest is taken over these exact bytes: upper-case hex, one space, one line feed for
    // each pair. Any change of format here changes every digest. Pairs that read nothing add no
    // line, so the line feeds count those that read; one that reads as anything but a single
    // UTF-16 unit is put in brackets.
    QByteArray text;
    for (const uchar trail : trailBytes()) {
        const auto read = decodeCodePage932(pairOf(lead, trail));
        if (read && read->size() == 1)
            text += QString::asprintf("%02X %04X\n", trail, read->front().unicode()).toLatin1();
        else if (read)
            text += QString::asprintf("%02X (%s)\n", trail, qPrintable(hex(*read))).toLatin1();
    }
    return text;
}

} // namespace

class TestCodePage932 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QFile file(QStringLiteral(":/cp932-reference.txt"));
        // When this fails, Qt Test runs none of the tests, so they never compare with an empty
        // table.
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), "no cp932-reference.txt");
        while (!file.atEnd()) {
            const QList<QByteArray> f = file.readLine().simplified().split(' ');
            if (f[0] == "byte") {
                // A run of bytes reading as consecutive characters: "byte 41 3 0041" would set 41,
                // 42 and 43 to U+0041, U+0042 and U+0043. Bytes and characters are hexadecimal,
                // the count decimal.
                const int first = f[1].toInt(nullptr, 16);
                const int c = f[3].toInt(nullptr, 16);
                for (int i = 0; i < f[2].toInt(); ++i)
                    m_ref.singles[uchar(first + i)] = char16_t(c + i);
            } else if (f[0] == "row") {
                m_ref.rows[uchar(f[1].toInt(nullptr, 16))] = {f[2].toInt(), f[3]};
            } else if (f[0] == "writes") {
                // Both sides of a run step together through the valid pairs, so a run may cross
                // from one row into the next.
                QByteArray from = QByteArray::fromHex(f[1]);
                QByteArray as = QByteArray::fromHex(f[3]);
                for (int i = 0; i < f[2].toInt(); ++i) {
                    m_ref.writtenAs[from] = as;
                    from = nextPair(from);
                    as = nextPair(as);
                }
            }
        }
        QCOMPARE(m_ref.rows.size(), 60);
    }

    void singleBytes() {
        QStringList wrong;
        for (int b = 0; b < 256; ++b) {
            const auto got = decodeCodePage932(QByteArray(1, char(b)));
            // A byte absent from the table must read nothing alone. contains() comes first because
            // operator[] would add the missing key.
            const auto expected = m_ref.singles.contains(uchar(b))
                                      ? std::optional(QString(QChar(m_ref.singles[uchar(b)])))
                                      : std::nullopt;
            if (got != expected)
                wrong += QString::asprintf("%02X: ", b) + hex(got) + " for " + hex(expected);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }

    void pairs() {
        QStringList wrong;
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLead(lead))
                continue;
            const QByteArray text = rowText(uchar(lead));
            // Sixteen hex digits, the first half-dozen or so bytes' worth and more of the SHA-1,
            // cut to the length the table keeps.
            const QByteArray digest =
                QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(16);
            // value() gives a lead byte missing from the table a count of 0 and an empty digest,
            // which no computed digest equals, so that row is reported.
            const Reference::Row expected = m_ref.rows.value(uchar(lead));
            if (text.count('\n') != expected.count || digest != expected.digest)
                wrong += QString::asprintf("row %02X reads %lld pairs, %s; Windows %d, %s; ours, "
                                           "to compare with cp932-reference.py --row %02X:\n",
                                           lead, text.count('\n'), digest.constData(),
                                           expected.count, expected.digest.constData(), lead) +
                         QString::fromLatin1(text);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }

    // Each character that reads is written as Windows writes it; any other is refused, as it
    // would not read back the same (Python's codec maps a few such, ¢ £ ¬ ‖ − 〜, to a look-alike).
    void writing() {
        QHash<char16_t, QByteArray> written;
        for (auto single = m_ref.singles.cbegin(); single != m_ref.singles.cend(); ++single)
            written[single.value()] = QByteArray(1, char(single.key()));
        // What pairs read is ours, which pairs() holds to Windows' table.
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!isLead(lead))
                continue;
            for (const uchar trail : trailBytes()) {
                const QByteArray pair = pairOf(uchar(lead), trail);
                // Several pairs may read as the same character. writtenAs turns such a pair into
                // the one Windows writes, so whichever comes last stores the same bytes; a pair
                // not listed there is written as itself.
                if (const auto read = decodeCodePage932(pair); read && read->size() == 1)
                    written[read->front().unicode()] = m_ref.writtenAs.value(pair, pair);
            }
        }

        QStringList wrong;
        QString all;
        QByteArray allBytes;
        // Wider than char16_t on purpose: a 16-bit counter would wrap after 0xFFFF and the loop
        // would never end. Lone surrogates are tried as well.
        for (uint c = 0; c <= 0xFFFF; ++c) {
            const QString text = QChar(char16_t(c));
            const auto got = encodeCodePage932(text);
            const auto expected =
                written.contains(char16_t(c)) ? std::optional(written[char16_t(c)]) : std::nullopt;
            // Reports at most 40 characters, as one fault in the encoder could otherwise list
            // thousands.
            if (got != expected && wrong.size() < 40)
                wrong += QString::asprintf("U+%04X: %s for %s", c,
                                           got ? got->toHex(' ').constData() : "refused",
                                           expected ? expected->toHex(' ').constData() : "refused");
            if (expected) {
                all += text;
                allBytes += *expected;
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
        // One character outside the code page refuses the whole text, even after others that can
        // be written.
        QCOMPARE(encodeCodePage932(QStringLiteral("起きる\U0001F514")), std::nullopt);
        // All of it in one text: no pair takes the byte after it.
        QCOMPARE(encodeCodePage932(all), std::optional(allBytes));
        QCOMPARE(decodeCodePage932(allBytes), std::optional(all));
    }

    // A file damaged here and there is still read: never as a Ctrl-Z, which would end TYPE.ini.
    void lossy_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Only the damaged part becomes U+FFFD. A lead byte leaves the line feed after it in
        // place, while 85 40, a well-formed pair without a character, is replaced as one and the z
        // is kept.
        QTest::addRow("lead byte before a line feed")
            << QByteArray("a\x81\nb") << QStringLiteral("a\uFFFD\nb");
        QTest::addRow("lead byte at the end") << QByteArray("a\x81") << QStringLiteral("a\uFFFD");
        QTest::addRow("pair that reads nothing")
            << QByteArray("\x85\x40z") << QStringLiteral("\uFFFDz");
        QTest::addRow("Ctrl-Z after a kanji")
            << QByteArray("\x8B\x4E\x1A\x81") << QStringLiteral("\u8D77\x1A\uFFFD");
    }

    void lossy() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // The strict decoder must refuse each of these, which shows that the rows really are
        // damaged.
        QCOMPARE(decodeCodePage932(bytes), std::nullopt);
        QCOMPARE(decodeCodePage932Lossy(bytes), text);
    }

private:
    Reference m_ref;
};

QTEST_GUILESS_MAIN(TestCodePage932)
#include "tst_codepage932.moc"
