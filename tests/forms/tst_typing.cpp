// SPDX-License-Identifier: MIT
#include "Harness.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Types as an input method does: the text arrives committed, whatever the keyboard.
void type(QWidget* box, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    // sendEvent delivers at once, so the text is already in the box when this returns and the
    // caller can check it or press a key on the next line.
    QApplication::sendEvent(box, &event);
}

} // namespace

// Works at two levels. The judge, OK and start-over cases build a TForm2 alone on FakeDialogs; the
// others run the whole window through a Harness, ring the alarm or open the editor, and act inside
// the modal dialog. There whenModal has to come before the click or trigger that opens the dialog,
// because that call comes back only once the dialog has closed.
class TestTyping : public QObject {
    Q_OBJECT

private slots:
    // The result is -1 when the whole text is typed. Otherwise it is the position of the first
    // difference, counted from 1 in characters, where a missing or a surplus character is a
    // difference too. When just one side is empty it is 0, not 1.
    void judge_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        QTest::addRow("equal") << "おはよう"
                               << "おはよう" << -1;
        // The first two characters agree and the third differs, so 3.
        QTest::addRow("wrong character") << "おはよう"
                                         << "おはか" << 3;
        // Nothing typed is wrong here, yet the third character is missing, which gives the same 3
        // as a wrong one.
        QTest::addRow("prefix") << "おはよう"
                                << "おは" << 3;
        QTest::addRow("overrun") << "abc"
                                 << "abcd" << 4;
        QTest::addRow("empty box") << "abc"
                                   << "" << 0;
        QTest::addRow("both empty") << ""
                                    << "" << -1;
        QTest::addRow("surplus on empty target") << ""
                                                 << "d" << 0;
        QTest::addRow("multi-line") << "一\r\n二"
                                    << "一\r\n二" << -1;
        // The target has its line break at position 2 where the box has 二, so a line break must be
        // typed and is not skipped as white space.
        QTest::addRow("missing line break") << "一\r\n二"
                                            << "一二" << 2;
        // 𠮷 takes two UTF-16 units. Counted in units the difference would be at 4; counted in
        // characters it is at 3.
        QTest::addRow("outside the BMP is one position") << "𠮷野家"
                                                         << "𠮷野屋" << 3;
        QTest::addRow("no case folding") << "Abc"
                                         << "abc" << 1;
        QTest::addRow("full-width is not half-width") << "ＡＢ"
                                                      << "AB" << 1;
        // An input method may send "が" as "か" and a combining voiced mark.
        QTest::addRow("combining mark is the composed character") << "がっこう"
                                                                  << "か\u3099っこう" << -1;
    }

    void judge() {
        QFETCH(QString, target);
        QFETCH(QString, typed);
        QFETCH(int, result);
        FakeDialogs dialogs;
        TForm2 challenge(target, dialogs);
        challenge.setTyped(typed);
        // Both getters must give back what was put in, line breaks as \r\n included, although the
        // box itself keeps its lines apart in its own way.
        QCOMPARE(challenge.target(), target);
        // In the combining mark row this still expects か and the mark as two characters, so
        // composing them belongs to the judging and must not alter the typed text.
        QCOMPARE(challenge.typed(), typed);
        QCOMPARE(challenge.JudgeTyping(), result);
    }

    // OK cuts the part that agrees from the front of both texts and leaves the rest to be typed.
    // With おはよう and おはか the judgement is 3, so two characters go from each side, leaving よう and か.
    // At 0, the empty box, nothing is cut.
    void okConsumesTheCorrectPart_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("targetAfter");
        QTest::addColumn<QString>("typedAfter");
        QTest::addRow("wrong character") << "おはよう"
                                         << "おはか"
                                         << "よう"
                                         << "か";
        QTest::addRow("prefix") << "おはよう"
                                << "おは"
                                << "よう"
                                << "";
        QTest::addRow("overrun") << "abc"
                                 << "abcd"
                                 << ""
                                 << "d";
        QTest::addRow("empty box") << "abc"
                                   << ""
                                   << "abc"
                                   << "";
        // Two characters are cut, but three UTF-16 units. A cut by units would take only 𠮷 and
        // half the way to the right place.
        QTest::addRow("surrogate pair kept whole") << "𠮷野家です"
                                                   << "𠮷野屋"
                                                   << "家です"
                                                   << "屋";
        QTest::addRow("across a line break") << "一\r\n二三"
                                             << "一\r\n二x"
                                             << "三"
                                             << "x";
        // The cut is of different length on each side: がっこ is three characters in the target and
        // four in the box. Using one length for both would leave a こ in front of the x.
        QTest::addRow("combining mark counts as one character") << "がっこう"
                                                                << "か\u3099っこx"
                                                                << "う"
                                                                << "x";
    }

    void okConsumesTheCorrectPart() {
        QFETCH(QString, target);
        QFETCH(QString, typed);
        QFETCH(QString, targetAfter);
        QFETCH(QString, typedAfter);
        FakeDialogs dialogs;
        TForm2 challenge(target, dialogs);
        // No row here is a complete match, so the signal that the text is through must not come,
        // not even for the overrun row, whose target is used up while a surplus d remains.
        QSignalSpy through(&challenge, &TForm2::typedThrough);
        challenge.setTyped(typed);
        widgetsOf(challenge).Button1->click();
        QCOMPARE(challenge.target(), targetAfter);
        QCOMPARE(challenge.typed(), typedAfter);
        QCOMPARE(through.count(), 0);
    }

    void typedCorrectlyStopsTheAlarm() {
        Harness h;
        h.startWithFile();
        h.alarm().setTypingText(QStringLiteral("おはよう\r\nございます"));
        h.ui().CheckBox1->setChecked(true);
        // Set before the ring, so that the check after the stop shows the person's own level is
        // back, with its two values still different.
        const Volume users{0.3, 0.2};
        h.sound.level = users;
        h.ring();
        // A QPointer turns null when its object is destroyed, which lets the test see after the
        // click that the dialog was deleted and not just hidden.
        QPointer<TForm2> opened;
        whenModal<TForm2>([&](TForm2& challenge) {
            opened = &challenge;
            const Ui::TForm2 ui = widgetsOf(challenge);
            QCOMPARE(challenge.windowTitle(), QStringLiteral("タイピング"));
            // The label shows the break as \n, while target() keeps \r\n.
            QCOMPARE(ui.Label1->text(), QStringLiteral("おはよう\nございます"));
            QCOMPARE(challenge.focusWidget(), ui.Memo1);
            type(ui.Memo1, QStringLiteral("おはよ"));
            QTest::keyClick(ui.Memo1, Qt::Key_Return); // a line break, not OK
            QVERIFY(challenge.isVisible());
            QTest::keyClick(ui.Memo1, Qt::Key_Escape); // not a cancel either
            QVERIFY(challenge.isVisible());
            // The box holds おはよ and a line break where う belongs. OK cuts the three characters
            // that agree and leaves the break in the box, so it has to be deleted before う can be
            // typed.
            QTest::mouseClick(ui.Button1, Qt::LeftButton);
            QCOMPARE(challenge.target(), QStringLiteral("う\r\nございます"));
            QCOMPARE(challenge.typed(), QStringLiteral("\r\n"));
            QTest::keyClick(ui.Memo1, Qt::Key_Backspace);
            type(ui.Memo1, QStringLiteral("う"));
            QTest::keyClick(ui.Memo1, Qt::Key_Return);
            type(ui.Memo1, QStringLiteral("ございます"));
            QCOMPARE(challenge.typed(), challenge.target());
            // A complete text alone stops nothing; the alarm plays on until OK is pressed.
            QVERIFY(h.alarm().isPlaying());
            QTest::mouseClick(ui.Button1, Qt::LeftButton);
        });
        h.ui().Button3->click();
        QVERIFY(opened.isNull()); // closed and released
        QVERIFY(!h.alarm().isPlaying());
        QCOMPARE(h.sound.playing, QString());
        QCOMPARE(h.sound.level, users);
        QVERIFY(h.ui().CheckBox1->isEnabled());
    }

    void emptyTargetIsPassedWithAnEmptyBox() {
        Harness h;
        h.startWithFile();
        h.ui().CheckBox1->setChecked(true);
        // Emptied only after the box is ticked, since ticking typing mode with no text is what
        // opens the editor. Two empty texts judge as -1, so the first OK passes.
        h.alarm().setTypingText(QString());
        h.ring();
        whenModal<TForm2>([](TForm2& challenge) { widgetsOf(challenge).Button1->click(); });
        h.ui().Button3->click();
        QVERIFY(!h.alarm().isPlaying());
    }

    void startOver() {
        FakeDialogs dialogs;
        TForm2 challenge(QStringLiteral("おはよう"), dialogs);
        challenge.setTyped(QStringLiteral("おは"));
        widgetsOf(challenge).Button1->click();
        challenge.setTyped(QStringLiteral("x"));

        // A refused question must leave both the remaining target and the box as they were.
        dialogs.confirmAnswers = {false};
        widgetsOf(challenge).Button2->click();
        QCOMPARE(dialogs.shown.last(), QStringLiteral("confirm: 初めからやり直しますか？"));
        QCOMPARE(challenge.target(), QStringLiteral("よう"));
        QCOMPARE(challenge.typed(), QStringLiteral("x"));

        dialogs.confirmAnswers = {true};
        widgetsOf(challenge).Button2->click();
        // The whole text is back, not the よう that was left, so the dialog has to keep the original
        // apart from what it cuts down.
        QCOMPARE(challenge.target(), QStringLiteral("おはよう"));
        QCOMPARE(challenge.typed(), QString());
    }

    void cancelOrCloseLeavesItPlaying_data() {
        QTest::addColumn<bool>("byTitleBar");
        QTest::addRow("cancel") << false;
        QTest::addRow("title bar") << true;
    }

    void cancelOrCloseLeavesItPlaying() {
        QFETCH(bool, byTitleBar);
        Harness h;
        h.startWithFile();
        h.alarm().setTypingText(QStringLiteral("おはよう"));
        h.ui().CheckBox1->setChecked(true);
        h.ring();
        whenModal<TForm2>([&](TForm2& challenge) {
            challenge.setTyped(QStringLiteral("おは"));
            // Makes some progress first, leaving よう, so that the second dialog can show whether
            // progress is carried over.
            widgetsOf(challenge).Button1->click();
            if (byTitleBar)
                challenge.close();
            else
                QTest::mouseClick(widgetsOf(challenge).Button3, Qt::LeftButton);
        });
        h.ui().Button3->click();
        QVERIFY(h.alarm().isPlaying());
        // The next stop opens a fresh dialog with the whole text.
        QString target;
        whenModal<TForm2>([&](TForm2& challenge) {
            target = challenge.target();
            widgetsOf(challenge).Button3->click();
        });
        h.ui().Button3->click();
        // よう here would mean that a person could get through the text in pieces over several
        // dialogs.
        QCOMPARE(target, QStringLiteral("おはよう"));
        QVERIFY(h.alarm().isPlaying());
    }

    void clockTicksUnderTheChallenge() {
        Harness h;
        h.startWithFile();
        h.ui().CheckBox1->setChecked(true);
        h.confirm(0, "7", "30");
        h.ring();
        // Drops what the ring logged, so that the later comparison covers just the tick and the
        // cancel.
        h.sound.calls.clear();
        whenModal<TForm2>([&](TForm2& challenge) {
            h.clock.set(7, 30, 5);
            // Fires the tick by hand while the dialog is modal, with no real time to wait for. The
            // clock must go on working underneath, and typing mode stays locked while the alarm
            // plays.
            QMetaObject::invokeMethod(h.tickTimer(), "timeout");
            QVERIFY(!h.ui().CheckBox1->isEnabled());
            widgetsOf(challenge).Button3->click();
        });
        h.ui().Button3->click();
        // Exactly one entry, for the chosen file, is logged between the clear and here.
        QCOMPARE(h.sound.calls, QStringList{"file:" + h.ui().Label_File->text()});
        QCOMPARE(h.ui().Label_Now_time->text(), QStringLiteral("07:30"));
    }

    void editorAcceptCancelRevert() {
        Harness h;
        h.startWithFile();
        h.alarm().setTypingText(QStringLiteral("起きる"));

        whenModal<TForm3>([&](TForm3& editor) {
            const Ui::TForm3 ui = widgetsOf(editor);
            QCOMPARE(editor.windowTitle(), QStringLiteral("タイプ文字設定"));
            QCOMPARE(editor.text(), QStringLiteral("起きる"));
            QCOMPARE(editor.focusWidget(), ui.Memo1);
            // Without this the typed lines could land in front of 起きる instead of after it.
            ui.Memo1->moveCursor(QTextCursor::End);
            QTest::keyClick(ui.Memo1, Qt::Key_Return);
            type(ui.Memo1, QStringLiteral("顔を洗う"));
            QTest::keyClick(ui.Memo1, Qt::Key_Return);
            QTest::mouseClick(ui.Button1, Qt::LeftButton);
        });
        h.ui().N1->trigger();
        QCOMPARE(h.alarm().typingText(), QStringLiteral("起きる\r\n顔を洗う\r\n"));

        whenModal<TForm3>([&](TForm3& editor) {
            const Ui::TForm3 ui = widgetsOf(editor);
            editor.setText(QStringLiteral("寝る"));
            // Revert goes back to the text the editor was opened with and keeps the editor open;
            // cancel then throws away the second 寝る.
            QTest::mouseClick(ui.Button3, Qt::LeftButton); // revert
            QCOMPARE(editor.text(), QStringLiteral("起きる\r\n顔を洗う\r\n"));
            editor.setText(QStringLiteral("寝る"));
            QTest::mouseClick(ui.Button2, Qt::LeftButton); // cancel
        });
        h.ui().N1->trigger();
        QCOMPARE(h.alarm().typingText(), QStringLiteral("起きる\r\n顔を洗う\r\n"));

        // The multi-line text comes back with its line breaks in the challenge.
        h.ui().CheckBox1->setChecked(true);
        h.ring();
        whenModal<TForm2>([&](TForm2& challenge) {
            const Ui::TForm2 ui = widgetsOf(challenge);
            type(ui.Memo1, QStringLiteral("起きる"));
            QTest::keyClick(ui.Memo1, Qt::Key_Return);
            type(ui.Memo1, QStringLiteral("顔を洗う"));
            // The accepted text ends in a line break, and that break has to be typed like any
            // other character before OK passes.
            QTest::keyClick(ui.Memo1, Qt::Key_Return);
            widgetsOf(challenge).Button1->click();
        });
        h.ui().Button3->click();
        QVERIFY(!h.alarm().isPlaying());
    }

    // Each row has a control character or half of a surrogate pair. Accepting one would set a
    // challenge that cannot be typed through.
    void editorRefusesWhatCannotBeTyped_data() {
        QTest::addColumn<QString>("text");
        QTest::addRow("NUL") << QStringLiteral("起き") + QChar(0) + QStringLiteral("る");
        QTest::addRow("lone high surrogate") << QStringLiteral("起き") + QChar(0xD83D);
        QTest::addRow("lone low surrogate") << QChar(0xDE00) + QStringLiteral("起きる");
        QTest::addRow("tab") << QStringLiteral("起き\tる");
        QTest::addRow("escape") << QStringLiteral("起き\x1Bる");
        QTest::addRow("form feed") << QStringLiteral("起き\fる");
    }

    void editorRefusesWhatCannotBeTyped() {
        QFETCH(QString, text);
        Harness h;
        h.startWithFile();
        h.alarm().setTypingText(QStringLiteral("起きる"));
        h.dialogs.shown.clear();
        whenModal<TForm3>([&](TForm3& editor) {
            const Ui::TForm3 ui = widgetsOf(editor);
            editor.setText(text);
            QTest::mouseClick(ui.Button1, Qt::LeftButton);
            // The refusal keeps the editor open with its warning, so the text can be put right in
            // the same dialog.
            QVERIFY(editor.isVisible());
            QCOMPARE(h.dialogs.shown,
                     QStringList{QStringLiteral("warning: タイプできない文字が含まれています\n\r"
                                                "取り除いてください")});
            // 😀 is the pair 0xD83D 0xDE00, the same two halves that are refused when alone, so the
            // check must look at pairs and not at single units.
            editor.setText(QStringLiteral("起きた😀"));
            QTest::mouseClick(ui.Button1, Qt::LeftButton);
        });
        h.ui().N1->trigger();
        QCOMPARE(h.alarm().typingText(), QStringLiteral("起きた😀"));
    }

    void tickingTypingModeWithoutTextOpensTheEditor() {
        Harness h;
        h.startWithFile();
        QVERIFY(!h.ui().CheckBox1->isChecked());
        int opened = 0;
        const auto answerEditor = [&](const QString& text) {
            // This runs after answerEditor has returned, so text is captured by copy; a reference
            // could outlive its argument. The counter is captured by reference because it lives as
            // long as the test.
            whenModal<TForm3>([&opened, text](TForm3& editor) {
                ++opened;
                editor.setText(text);
                widgetsOf(editor).Button1->click();
            });
        };

        h.ui().CheckBox1->setChecked(true); // a text is set: nothing opens
        h.ui().CheckBox1->setChecked(false);
        QTest::qWait(0);
        QCOMPARE(opened, 0);

        h.alarm().setTypingText(QString());
        answerEditor(QString()); // accepted empty
        QTest::mouseClick(h.ui().CheckBox1, Qt::LeftButton);
        QCOMPARE(opened, 1);
        // An empty text may be accepted, and typing mode then stays on. As the text is still
        // empty, the next tick of the box opens the editor again.
        QVERIFY(h.ui().CheckBox1->isChecked());
        QCOMPARE(h.alarm().typingText(), QString());

        QTest::mouseClick(h.ui().CheckBox1, Qt::LeftButton); // unticking opens nothing
        QTest::qWait(0);
        QCOMPARE(opened, 1);
        answerEditor(QStringLiteral("起床"));
        QTest::mouseClick(h.ui().CheckBox1, Qt::LeftButton);
        QCOMPARE(opened, 2);
        QCOMPARE(h.alarm().typingText(), QStringLiteral("起床"));
    }

    // A typing text that looks like markup is typed as it reads, or the alarm could never stop.
    void markupInTheTypingText() {
        Harness h;
        h.startWithFile();
        makeFile(h.path("TYPE.ini"), "<b>起きろ</b>\r\n");
        makeFile(h.path("Orvane.ini"), "[Options]\r\nmode=1\r\n");
        // The second start reads the two files just written. The new Orvane.ini names no sound
        // file, so one is chosen again before the ring.
        h.start();
        h.chooseSoundFile(h.writeFile(QStringLiteral("bell.wav"), "RIFF"));
        h.ring();
        whenModal<TForm2>([&](TForm2& challenge) {
            const Ui::TForm2 ui = widgetsOf(challenge);
            // Left to detect the format itself, a QLabel would take the tags as markup and hide
            // them, and the person would not see what has to be typed.
            QCOMPARE(ui.Label1->textFormat(), Qt::PlainText);
            QCOMPARE(ui.Label1->text(), QStringLiteral("<b>起きろ</b>"));
            type(ui.Memo1, QStringLiteral("<b>起きろ</b>"));
            QTest::mouseClick(ui.Button1, Qt::LeftButton);
        });
        h.ui().Button3->click();
        QVERIFY(!h.alarm().isPlaying());
    }
};

// The class is defined in a .cpp file, so its moc output has to be included below for the slots to
// be found and run.
QTEST_MAIN(TestTyping)
#include "tst_typing.moc"
