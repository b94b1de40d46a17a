// SPDX-License-Identifier: MIT
#include "core/StrToInt.h"

#include <QTest>

class TestStrToInt : public QObject {
    Q_OBJECT

private slots:
    void conversion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("converts");
        QTest::addColumn<int>("value");
        QTest::addRow("plain") << "730" << true << 730;
        QTest::addRow("leading zeros") << "007" << true << 7;
        QTest::addRow("leading spaces") << "  7" << true << 7;
        QTest::addRow("plus") << "+7" << true << 7;
        QTest::addRow("minus") << "-1" << true << -1;
        QTest::addRow("minus zero") << "-0" << true << 0;
        QTest::addRow("dollar") << "$A" << true << 10;
        QTest::addRow("x lower") << "x1f" << true << 31;
        QTest::addRow("X upper") << "XFF" << true << 255;
        QTest::addRow("0x") << "0x10" << true << 16;
        QTest::addRow("0X") << "0X10" << true << 16;
        QTest::addRow("hex after spaces") << " $10" << true << 16;
        QTest::addRow("int max") << "2147483647" << true << 2147483647;
        QTest::addRow("int min") << "-2147483648" << true << int(0x80000000u);
        QTest::addRow("hex 7fffffff") << "$7FFFFFFF" << true << 2147483647;
        QTest::addRow("hex 80000000 is negative") << "$80000000" << true << int(0x80000000u);
        QTest::addRow("hex ffffffff is -1") << "0xFFFFFFFF" << true << -1;

        QTest::addRow("empty") << "" << false << 0;
        QTest::addRow("only spaces") << "   " << false << 0;
        QTest::addRow("trailing space") << "7 " << false << 0;
        QTest::addRow("trailing letter") << "7a" << false << 0;
        QTest::addRow("letters") << "ab" << false << 0;
        QTest::addRow("sign alone") << "-" << false << 0;
        QTest::addRow("prefix alone") << "$" << false << 0;
        QTest::addRow("0x alone") << "0x" << false << 0;
        QTest::addRow("signed hex") << "-$1" << false << 0;
        QTest::addRow("plus hex") << "+0x1" << false << 0;
        QTest::addRow("space after sign") << "- 1" << false << 0;
        QTest::addRow("tab is not a space") << "\t7" << false << 0;
        QTest::addRow("full-width digit") << "７" << false << 0;
        QTest::addRow("over int max") << "2147483648" << false << 0;
        QTest::addRow("under int min") << "-2147483649" << false << 0;
        QTest::addRow("hex over 32 bits") << "$100000000" << false << 0;
        QTest::addRow("decimal point") << "1.5" << false << 0;
    }

    void conversion() {
        QFETCH(QString, text);
        QFETCH(bool, converts);
        QFETCH(int, value);
        const auto result = TryStrToInt(text);
        QCOMPARE(result.has_value(), converts);
        if (converts)
            QCOMPARE(*result, value);
    }
};

QTEST_GUILESS_MAIN(TestStrToInt)
#include "tst_strtoint.moc"
