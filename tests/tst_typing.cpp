/*
 * Drives the typing challenge that stands between the stop button and silence, and the editor for
 * its text, on a form that Harness starts with a file. Some tests build a TForm2 directly and feed
 * it text. Others press form.Button3Click or N1Click and answer the dialog from a whenModal
 * handler, which has to be armed before the press. OnTimePlayFile sets form.Playing, and it must
 * stay set until OK is pressed with a typed text equal to the target. Target, typed text and
 * TypingText carry line breaks as \r\n.
 */
#include "Harness.h"
#include "Unit2.h"
#include "Unit3.h"
#include "ui_Unit2.h"
#include "ui_Unit3.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Types as an input method does: the text arrives committed, whatever the keyboard.
void type(QWidget* box, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    // sendEvent delivers at once and takes no ownership, so the event can live on the stack and
    // the box holds the text when this returns.
    QApplication::sendEvent(box, &event);
}

} // namespace

// Qt Test runs each private slot as a test and finds its rows by name: judge_data feeds judge.
// Renaming one of a pair without the other cuts the rows off.
class TestTyping : public QObject {
    Q_OBJECT

private slots:
    // The result is -1 for equal texts, 0 when just one of them is empty, and otherwise the
    // position of the first difference counted from 1. For おはよう against おはか, お and は match and the
    // third character differs, which gives 3.
    void judge_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        QTest::addRow("equal") << "おはよう"
                               << "おはよう" << -1;
        QTest::addRow("wrong character") << "おはよう"
                                         << "おはか" << 3;
        QTest::addRow("prefix") << "おはよう"
                                << "おは" << 3;
        // A text that runs past the target differs at the first surplus character: abc matches and
        // d stands at position 4.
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
        // \r and \n count as a position each. After 一 the target has \r where 二 was typed, hence
        // 2.
        QTest::addRow("missing line break") << "一\r\n二"
                                            << "一二" << 2;
        // 𠮷 takes two UTF-16 units, so a comparison unit by unit would give 4 here instead of 3.
        QTest::addRow("outside the BMP is one position") << "𠮷野家"
                                                         << "𠮷野屋" << 3;
        QTest::addRow("no case folding") << "Abc"
                                         << "abc" << 1;
        QTest::addRow("full-width is not half-width") << "ＡＢ"
                                                      << "AB" << 1;
    }

    void judge() {
        QFETCH(QString, target);
        QFETCH(QString, typed);
        QFETCH(int, result);
        Harness h;
        TForm1& form = h.startWithFile();
        TForm2 challenge(form);
        challenge.setTarget(target);
        challenge.setTyped(typed);
        QCOMPARE(challenge.target(), target);
        QCOMPARE(challenge.typed(), typed);
        QCOMPARE(challenge.JudgeTyping(), result);
    }

    // A result of n above zero drops the first n - 1 characters from both texts, leaving the box
    // to start at the mistake. おはか against おはよう gives 3, so おは goes and よう faces か.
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
        // The target is used up but d is left in the box. That pair is judged 0, not -1, so the
        // surplus has to be deleted before OK can pass.
        QTest::addRow("overrun") << "abc"
                                 << "abcd"
                                 << ""
                                 << "d";
        // A result of 0 drops nothing, so pressing OK on an empty box leaves the target whole.
        QTest::addRow("empty box") << "abc"
                                   << ""
                                   << "abc"
                                   << "";
        // Two characters are dropped, which is three UTF-16 units. Cutting by units would split
        // the pair or leave 野 behind.
        QTest::addRow("surrogate pair kept whole") << "𠮷野家です"
                                                   << "𠮷野屋"
                                                   << "家です"
                                                   << "屋";
        // 一, \r, \n and 二 match, so four positions go and the difference is at the fifth.
        QTest::addRow("across a line break") << "一\r\n二三"
                                             << "一\r\n二x"
                                             << "三"
                                             << "x";
    }

    void okConsumesTheCorrectPart() {
        QFETCH(QString, target);
        QFETCH(QString, typed);
        QFETCH(QString, targetAfter);
        QFETCH(QString, typedAfter);
        Harness h;
        TForm1& form = h.startWithFile();
        // The alarm has to be ringing first, or the closing check that a partly right answer
        // leaves it on would prove nothing.
        form.OnTimePlayFile();
        TForm2 challenge(form);
        challenge.setTarget(target);
        challenge.setTyped(typed);
        challenge.Button1Click();
        QCOMPARE(challenge.target(), targetAfter);
        QCOMPARE(challenge.typed(), typedAfter);
        QVERIFY(form.Playing);
    }

    void typedCorrectlyStopsTheAlarm() {
        Harness h;
        TForm1& form = h.startWithFile();
        form.TypingText = QStringLiteral("おはよう\r\nございます");
        h.ui().CheckBox1->setChecked(true);
        // An arbitrary level set before the alarm starts, which must read the same after the stop.
        h.sound.volume = 0x40404040u;
        form.OnTimePlayFile();
        // QPointer turns null when its dialog is destroyed, which is how the release is checked
        // after the click returns.
        QPointer<TForm2> opened;
        whenModal<TForm2>([&](TForm2& challenge) {
            opened = &challenge;
            QCOMPARE(challenge.windowTitle(), QStringLiteral("タイピング"));
            // The label shows the break as \n while target() keeps \r\n, so the two are compared
            // with different strings.
            QCOMPARE(challenge.ui->Label1->text(), QStringLiteral("おはよう\nございます"));
            QCOMPARE(challenge.focusWidget(), challenge.ui->Memo1);
            type(challenge.ui->Memo1, QStringLiteral("おはよ"));
            QTest::keyClick(challenge.ui->Memo1, Qt::Key_Return); // a line break, not OK
            QVERIFY(challenge.isVisible());
            QTest::keyClick(challenge.ui->Memo1, Qt::Key_Escape); // not a cancel either
            QVERIFY(challenge.isVisible());
            // The box holds おはよ and a line break. The fourth position is う in the target and \r in
            // the box, so three characters go from each.
            QTest::mouseClick(challenge.ui->Button1, Qt::LeftButton);
            QCOMPARE(challenge.target(), QStringLiteral("う\r\nございます"));
            QCOMPARE(challenge.typed(), QStringLiteral("\r\n"));
            // One Backspace removes the whole break, though typed() reports it as two characters.
            QTest::keyClick(challenge.ui->Memo1, Qt::Key_Backspace);
            type(challenge.ui->Memo1, QStringLiteral("う"));
            QTest::keyClick(challenge.ui->Memo1, Qt::Key_Return);
            type(challenge.ui->Memo1, QStringLiteral("ございます"));
            QCOMPARE(challenge.typed(), challenge.target());
            QVERIFY(form.Playing);
            QTest::mouseClick(challenge.ui->Button1, Qt::LeftButton);
        });
        form.Button3Click();
        QVERIFY(opened.isNull()); // closed and released
        QVERIFY(!form.Playing);
        QCOMPARE(h.sound.playing, QString());
        QCOMPARE(h.sound.volume, 0x40404040u);
        QVERIFY(h.ui().CheckBox1->isEnabled());
    }

    // Two empty texts are judged equal, so OK alone stops the alarm.
    void emptyTargetIsPassedWithAnEmptyBox() {
        Harness h;
        TForm1& form = h.startWithFile();
        form.OnTimePlayFile();
        TForm2 challenge(form);
        challenge.setTarget(QString());
        Form2 = &challenge;
        challenge.Button1Click();
        // Cleared before the check below, since a failed QVERIFY returns at once and would leave
        // the global pointing at a dialog that is gone.
        Form2 = nullptr;
        QVERIFY(!form.Playing);
    }

    void startOver() {
        Harness h;
        TForm1& form = h.startWithFile();
        form.TypingText = QStringLiteral("おはよう");
        TForm2 challenge(form);
        challenge.setTarget(form.TypingText);
        challenge.setTyped(QStringLiteral("おは"));
        // Shortens the target to よう, so that starting over has something to bring back.
        challenge.Button1Click();
        challenge.setTyped(QStringLiteral("x"));

        // With the question answered no, both the shortened target and the x in the box must stay.
        h.dialogs.confirmAnswers = {false};
        challenge.Button2Click();
        QCOMPARE(h.dialogs.shown.last(), QStringLiteral("confirm: 初めからやり直しますか？"));
        QCOMPARE(challenge.target(), QStringLiteral("よう"));
        QCOMPARE(challenge.typed(), QStringLiteral("x"));

        h.dialogs.confirmAnswers = {true};
        challenge.Button2Click();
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
        TForm1& form = h.startWithFile();
        form.TypingText = QStringLiteral("おはよう");
        h.ui().CheckBox1->setChecked(true);
        form.OnTimePlayFile();
        whenModal<TForm2>([&](TForm2& challenge) {
            // OK on a correct beginning cuts the target to よう in this dialog. The second opening
            // then shows that neither this progress nor the shorter text was carried over.
            challenge.setTyped(QStringLiteral("おは"));
            challenge.Button1Click();
            if (byTitleBar)
                challenge.close();
            else
                QTest::mouseClick(challenge.ui->Button3, Qt::LeftButton);
        });
        form.Button3Click();
        QVERIFY(form.Playing);
        // The next stop opens a fresh dialog with the whole text.
        QString target;
        whenModal<TForm2>([&](TForm2& challenge) {
            target = challenge.target();
            challenge.Button3Click();
        });
        form.Button3Click();
        QCOMPARE(target, QStringLiteral("おはよう"));
        QVERIFY(form.Playing);
    }

    void clockTicksUnderTheChallenge() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.ui().CheckBox1->setChecked(true);
        h.confirm(0, "7", "30");
        form.OnTimePlayFile();
        // Forgets the calls made by starting the alarm, so the list compared at the end covers the
        // tick, the cancel and nothing earlier.
        h.sound.calls.clear();
        whenModal<TForm2>([&](TForm2& challenge) {
            h.clock.set(7, 30, 5);
            // Invoked by name, the tick runs at once with the clock on the alarm's minute, while
            // the modal dialog is still open.
            QMetaObject::invokeMethod(&form.Timer1, "timeout");
            QVERIFY(!h.ui().CheckBox1->isEnabled());
            challenge.Button3Click();
        });
        form.Button3Click();
        // Exactly one call is expected: the tick starts the file, and cancelling the challenge
        // adds no stop.
        QCOMPARE(h.sound.calls, QStringList{"file:" + h.ui().Label_File->text()});
        QCOMPARE(h.ui().Label_Now_time->text(), QStringLiteral("07:30"));
    }

    void editorAcceptCancelRevert() {
        Harness h;
        TForm1& form = h.startWithFile();
        form.TypingText = QStringLiteral("起きる");

        whenModal<TForm3>([&](TForm3& editor) {
            QCOMPARE(Form3, &editor);
            QCOMPARE(editor.windowTitle(), QStringLiteral("タイプ文字設定"));
            QCOMPARE(editor.text(), QStringLiteral("起きる"));
            QCOMPARE(editor.focusWidget(), editor.ui->Memo1);
            // The text is loaded already, and without this move the new lines would go in wherever
            // the cursor stands, not after 起きる.
            editor.ui->Memo1->moveCursor(QTextCursor::End);
            QTest::keyClick(editor.ui->Memo1, Qt::Key_Return);
            type(editor.ui->Memo1, QStringLiteral("顔を洗う"));
            QTest::keyClick(editor.ui->Memo1, Qt::Key_Return);
            QTest::mouseClick(editor.ui->Button1, Qt::LeftButton);
        });
        form.N1Click();
        QCOMPARE(form.TypingText, QStringLiteral("起きる\r\n顔を洗う\r\n"));
        QCOMPARE(Form3, nullptr);

        whenModal<TForm3>([&](TForm3& editor) {
            // Revert brings back the text the editor opened with. The second 寝る is there so that
            // cancel has a change to throw away.
            editor.setText(QStringLiteral("寝る"));
            QTest::mouseClick(editor.ui->Button3, Qt::LeftButton); // revert
            QCOMPARE(editor.text(), QStringLiteral("起きる\r\n顔を洗う\r\n"));
            editor.setText(QStringLiteral("寝る"));
            QTest::mouseClick(editor.ui->Button2, Qt::LeftButton); // cancel
        });
        form.N1Click();
        QCOMPARE(form.TypingText, QStringLiteral("起きる\r\n顔を洗う\r\n"));

        // The multi-line text comes back with its line breaks in the challenge.
        h.ui().CheckBox1->setChecked(true);
        form.OnTimePlayFile();
        whenModal<TForm2>([&](TForm2& challenge) {
            type(challenge.ui->Memo1, QStringLiteral("起きる"));
            QTest::keyClick(challenge.ui->Memo1, Qt::Key_Return);
            type(challenge.ui->Memo1, QStringLiteral("顔を洗う"));
            // The final break is part of the saved text and has to be typed too. Without it nine
            // characters match and the result is 10, so the alarm would go on.
            QTest::keyClick(challenge.ui->Memo1, Qt::Key_Return);
            challenge.Button1Click();
        });
        form.Button3Click();
        QVERIFY(!form.Playing);
    }

    void tickingTypingModeWithoutTextOpensTheEditor() {
        Harness h;
        TForm1& form = h.startWithFile();
        QVERIFY(!h.ui().CheckBox1->isChecked());
        int opened = 0;
        // Arms the answer for the next editor. The handler runs after this call has returned, so
        // text is captured by value; a reference could outlive the temporary passed in.
        const auto answerEditor = [&](const QString& text) {
            whenModal<TForm3>([&opened, text](TForm3& editor) {
                ++opened;
                editor.setText(text);
                editor.Button1Click();
            });
        };

        h.ui().CheckBox1->setChecked(true); // a text is set: nothing opens
        h.ui().CheckBox1->setChecked(false);
        // Lets pending events run, so an opening that was only queued would be counted before the
        // check.
        QTest::qWait(0);
        QCOMPARE(opened, 0);

        form.TypingText.clear();
        // An accepted empty text leaves typing mode ticked and TypingText empty, so the next
        // ticking asks again.
        answerEditor(QString()); // accepted empty
        QTest::mouseClick(h.ui().CheckBox1, Qt::LeftButton);
        QCOMPARE(opened, 1);
        QVERIFY(h.ui().CheckBox1->isChecked());
        QCOMPARE(form.TypingText, QString());

        QTest::mouseClick(h.ui().CheckBox1, Qt::LeftButton); // unticking opens nothing
        QTest::qWait(0);
        QCOMPARE(opened, 1);
        answerEditor(QStringLiteral("起床"));
        QTest::mouseClick(h.ui().CheckBox1, Qt::LeftButton);
        QCOMPARE(opened, 2);
        QCOMPARE(form.TypingText, QStringLiteral("起床"));
    }
};

// The dialogs are widgets and need the QApplication that QTEST_MAIN creates. The moc file is
// included because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestTyping)
#include "tst_typing.moc"
