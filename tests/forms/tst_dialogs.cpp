// SPDX-License-Identifier: MIT
#include "Harness.h"
#include "ui/QtDialogs.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// The real message boxes: captions, icons, buttons, and how the texts are drawn.
class TestDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Orvane")); }

    void displayText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addRow("LF CR") << "実行するファイルがありません\n\r設定してください"
                               << "実行するファイルがありません\n設定してください";
        QTest::addRow("CR LF") << "a\r\nb"
                               << "a\nb";
        QTest::addRow("two breaks") << "a\r\n\r\nb"
                                    << "a\n\nb";
        QTest::addRow("plain") << "時刻の入力が不正です。"
                               << "時刻の入力が不正です。";
    }

    void displayText() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(QtDialogs::displayText(text), shown);
    }

    void boxes_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QStringList>("buttons");
        QTest::addRow("warning") << 0 << "警告" << int(QMessageBox::Warning) << QStringList{"OK"};
        QTest::addRow("confirm") << 1 << "確認" << int(QMessageBox::Question)
                                 << QStringList{"はい(&Y)", "いいえ(&N)"};
        QTest::addRow("message") << 2 << "Orvane" << int(QMessageBox::NoIcon) << QStringList{"OK"};
        QTest::addRow("error") << 3 << "Orvane" << int(QMessageBox::Critical) << QStringList{"OK"};
    }

    void boxes() {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(QStringList, buttons);
        QtDialogs dialogs;
        bool seen = false;
        whenModal<QMessageBox>([&](QMessageBox& box) {
            seen = true;
            QCOMPARE(box.windowTitle(), caption);
            QCOMPARE(int(box.icon()), icon);
            QCOMPARE(box.text(), QStringLiteral("一行目\n二行目"));
            QStringList texts;
            for (QAbstractButton* b : box.buttons())
                texts << b->text();
            std::sort(texts.begin(), texts.end());
            std::sort(buttons.begin(), buttons.end());
            QCOMPARE(texts, buttons);
            if (kind == 1)
                QCOMPARE(box.defaultButton(), box.button(QMessageBox::Yes));
            QTest::keyClick(&box, Qt::Key_Escape); // OK, or No when there is a choice
        });
        const QString text = QStringLiteral("一行目\n\r二行目");
        switch (kind) {
        case 0:
            dialogs.warning(text);
            break;
        case 1:
            QVERIFY(!dialogs.confirm(text));
            break;
        case 2:
            dialogs.message(text);
            break;
        default:
            dialogs.error(text);
        }
        QVERIFY(seen);
    }

    void confirmByEnter_data() {
        QTest::addColumn<bool>("yesByDefault");
        QTest::addRow("yes") << true;
        QTest::addRow("no") << false;
    }

    // Enter gives the answer the question was asked with.
    void confirmByEnter() {
        QFETCH(bool, yesByDefault);
        QtDialogs dialogs;
        whenModal<QMessageBox>([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); });
        const auto byDefault = yesByDefault ? Dialogs::Answer::Yes : Dialogs::Answer::No;
        QCOMPARE(dialogs.confirm(QStringLiteral("初めからやり直しますか？"), byDefault),
                 yesByDefault);
    }

    void fileFilter() {
        QCOMPARE(QtDialogs::qtFilter(QStringLiteral("WAVEファイル(*.wav)|*.wav")),
                 QStringLiteral("WAVEファイル(*.wav)"));
        QCOMPARE(QtDialogs::qtFilter(QStringLiteral("音|*.wav;*.wave|全部|*.*")),
                 QStringLiteral("音 (*.wav *.wave);;全部 (*.*)"));
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
