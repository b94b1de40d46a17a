// SPDX-License-Identifier: MIT
#include "Harness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY2(noWindowLeftOpen(), "a window was left open"); }

    void windowAndMenu() {
        Harness h;
        TForm1& form = h.start();
        QCOMPARE(form.windowTitle(), QStringLiteral("Orvane 1.10"));
        QCOMPARE(h.windowSystem.removed, 1);
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(form.centralWidget()->size(), QSize(449, 193));
        QCOMPARE(form.font().pixelSize(), 12);
        QCOMPARE(form.font().families().first(), QStringLiteral("ＭＳ Ｐゴシック"));

        QStringList menu;
        for (QAction* action : form.menuBar()->actions()) {
            menu << action->text();
            if (action->menu())
                for (QAction* item : action->menu()->actions())
                    menu << QStringLiteral("  ") + item->text();
        }
        QCOMPARE(menu, QStringList({"メニュー", "  タイプ文字設定", "  ログイン時に起動", "  終了",
                                    "バージョン情報"}));

        auto& ui = h.ui();
        QCOMPARE(ui.ComboBox1->count(), 3);
        QVERIFY(ui.ComboBox1->isEditable());
        QCOMPARE(ui.TrackBar1->minimum(), 0);
        QCOMPARE(ui.TrackBar1->maximum(), 255);
        QCOMPARE(ui.TrackBar1->tickPosition(), QSlider::TicksBelow);
        // Marks at the two ends only: the columns the marks below the groove take are few.
        const QImage slider = ui.TrackBar1->grab().toImage();
        int marked = 0;
        for (int x = 0; x < slider.width(); ++x)
            for (int y = slider.height() - 4; y < slider.height(); ++y)
                if (slider.pixel(x, y) != slider.pixel(0, y)) {
                    ++marked;
                    break;
                }
        QVERIFY2(marked > 0 && marked <= 6, qPrintable(QString::number(marked)));
        QCOMPARE(ui.CheckBox1->toolTip(),
                 QStringLiteral("設定した文字列をタイプしてアラームを止めるモード"));
        QVERIFY(ui.Label_File->wordWrap());
        // The white right half of the window.
        QCOMPARE(ui.Panel2->x(), 224);
        QCOMPARE(ui.Panel2->palette().color(QPalette::Window), QColor(Qt::white));

        QStringList order;
        QWidget* w = ui.ComboBox1;
        do {
            order << w->objectName();
            w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus || w->objectName().isEmpty() ||
                   w->objectName().startsWith(u"qt_"))
                w = w->nextInFocusChain();
        } while (w != ui.ComboBox1 && order.size() < 20);
        QCOMPARE(order, QStringList({"ComboBox1", "Edit_h", "Edit_m", "TrackBar1", "CheckBox1",
                                     "Button2", "Button4", "Button1", "Button3"}));
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), ui.ComboBox1);
        form.hide();
    }

    void firstStart_data() {
        QTest::addColumn<bool>("hasVolume");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<int>("slider");
        QTest::addRow("full") << true << 1.0 << 1.0 << 255;
        QTest::addRow("half") << true << 128 / 255.0 << 128 / 255.0 << 128;
        QTest::addRow("left loud, right quiet") << true << 1.0 << 0.0 << 0;
        QTest::addRow("silent") << true << 0.0 << 0.0 << 0;
        // A volume that cannot be read leaves the slider at its usual place.
        QTest::addRow("no device") << false << 0.5 << 0.5 << 128;
    }

    void firstStart() {
        QFETCH(bool, hasVolume);
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(int, slider);
        Harness h;
        h.sound.hasVolume = hasVolume;
        h.sound.level = {left, right};
        h.dialogs.onShow = [&h] { QVERIFY(!h.form || !h.form->isVisible()); };
        TForm1& form = h.start();
        // Nothing waits for the sound system before the window can show.
        QCOMPARE(h.sound.volumeReads, 0);
        QCOMPARE(h.dialogs.shown,
                 QStringList{
                     QStringLiteral("warning: 実行するファイルがありません\n\r設定してください")});
        QCOMPARE(form.pos(), QPoint(235, 454));
        QVERIFY(!h.ui().CheckBox1->isChecked());
        // Read once the window can show: the sound system may keep it waiting.
        QTRY_COMPARE(h.ui().TrackBar1->value(), slider);
        QCOMPARE(h.ui().Label6->text(), QString::number(slider));
        QCOMPARE(h.alarm().typingText(),
                 QStringLiteral("おはようございます。もう起床時刻なので布団から出"
                                "ました。アラームを止めても戻りません。"));
        QVERIFY(!h.alarm().isArmed());
        QVERIFY(!h.sleepInhibitor.held); // not armed: the computer may sleep
        QCOMPARE(h.ui().Label_Now_time->text(), QStringLiteral("12:00"));
        QCOMPARE(h.ui().Label_File->text(), QStringLiteral("設定されていません"));
        for (int i = 0; i < AlarmSchedule::SlotCount; ++i)
            QCOMPARE(h.alarm().schedule().slot(i), std::nullopt);
    }

    // Its own rule only: the number syntax is tst_strtoint's.
    void judgeInt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("result");
        QTest::addRow("one digit") << "7" << 24 << "07";
        QTest::addRow("zero") << "0" << 24 << "00";
        QTest::addRow("last hour") << "23" << 24 << "23";
        QTest::addRow("hour limit") << "24" << 24 << "--";
        QTest::addRow("last minute") << "59" << 60 << "59";
        QTest::addRow("minute limit") << "60" << 60 << "--";
        QTest::addRow("negative") << "-1" << 24 << "--";
        QTest::addRow("unset") << "--" << 24 << "--";
    }

    void judgeInt() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, result);
        QCOMPARE(TForm1::JudgeInt(text, limit), result);
    }

    void confirmSelectDelete() {
        Harness h;
        h.startWithFile();
        auto& ui = h.ui();
        const AlarmSchedule& schedule = h.alarm().schedule();
        h.ui().Button1->click(); // armed: the countdown runs
        h.dialogs.shown.clear();

        h.confirm(0, "7", "5");
        QCOMPARE(ui.Edit_h->text(), QStringLiteral("07"));
        QCOMPARE(ui.Edit_m->text(), QStringLiteral("05"));
        QCOMPARE(schedule.slot(0), QTime(7, 5));
        QCOMPARE(ui.Label_Set_time1->text(), QStringLiteral("07:05"));
        QCOMPARE(ui.ComboBox1->currentIndex(), 1);
        QCOMPARE(ui.Label12->text(), QStringLiteral("19:05")); // the tick ran at once

        // A typed-in form is stored as the clock will show it.
        h.confirm(2, "  7", "$A");
        QCOMPARE(schedule.slot(2), QTime(7, 10));
        QCOMPARE(ui.Label_Set_time3->text(), QStringLiteral("07:10"));
        QCOMPARE(ui.ComboBox1->currentIndex(), 0); // slot 3 wraps to slot 1

        // Picking a slot shows its parts; an unset slot shows "--".
        h.pickSlot(1);
        QCOMPARE(ui.Edit_h->text(), QStringLiteral("--"));
        QCOMPARE(ui.Edit_m->text(), QStringLiteral("--"));
        h.pickSlot(2);
        QCOMPARE(ui.Edit_h->text(), QStringLiteral("07"));
        QCOMPARE(ui.Edit_m->text(), QStringLiteral("10"));

        // Deleting slot 3 wraps to slot 1, leaves the boxes and the countdown alone.
        const QString countdown = ui.Label12->text();
        h.ui().Label10->click();
        QCOMPARE(schedule.slot(2), std::nullopt);
        QCOMPARE(ui.Label_Set_time3->text(), QStringLiteral("--:--"));
        QCOMPARE(ui.ComboBox1->currentIndex(), 0);
        QCOMPARE(ui.Edit_h->text(), QStringLiteral("07"));
        QCOMPARE(ui.Label12->text(), countdown);
        QVERIFY(h.dialogs.shown.isEmpty());
    }

    void invalidEntryChangesNothing_data() {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addRow("hour 24") << "24"
                                 << "00";
        QTest::addRow("hour -1") << "-1"
                                 << "00";
        QTest::addRow("hour empty") << ""
                                    << "00";
        QTest::addRow("hour ab") << "ab"
                                 << "00";
        QTest::addRow("minute 60") << "7"
                                   << "60";
        QTest::addRow("both unset") << "--"
                                    << "--";
    }

    void invalidEntryChangesNothing() {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        Harness h;
        h.startWithFile();
        h.confirm(0, "6", "0");
        h.dialogs.shown.clear();
        h.confirm(0, hour, minute);
        QCOMPARE(h.dialogs.shown, QStringList{QStringLiteral("message: 時刻の入力が不正です。")});
        QCOMPARE(h.alarm().schedule().slot(0), QTime(6, 0));
        QCOMPARE(h.ui().Label_Set_time1->text(), QStringLiteral("06:00"));
        QCOMPARE(h.ui().Edit_h->text(), hour);
        QCOMPARE(h.ui().ComboBox1->currentIndex(), 0);
    }

    void typedOverSlotListDoesNothing() {
        Harness h;
        h.startWithFile();
        auto& ui = h.ui();
        ui.ComboBox1->setFocus();
        ui.ComboBox1->lineEdit()->selectAll();
        QTest::keyClicks(ui.ComboBox1->lineEdit(), "x");
        QCOMPARE(ui.ComboBox1->currentText(), QStringLiteral("x"));
        ui.Edit_h->setText("7");
        ui.Edit_m->setText("0");
        h.ui().Label9->click();
        h.ui().Label10->click();
        QCOMPARE(h.alarm().schedule().slot(0), std::nullopt);
        QVERIFY(h.alarm().schedule().isEmpty());
        QVERIFY(h.dialogs.shown.isEmpty());
        // Typing a slot's name exactly selects it, and shows its time.
        h.confirm(1, "8", "15");
        ui.ComboBox1->lineEdit()->selectAll();
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("時刻②"));
        QApplication::sendEvent(ui.ComboBox1->lineEdit(), &typed);
        QCOMPARE(ui.Edit_h->text(), QStringLiteral("08"));
        QCOMPARE(ui.Edit_m->text(), QStringLiteral("15"));
    }

    void labelButtonColours() {
        Harness h;
        TForm1& form = h.startWithFile();
        auto& ui = h.ui();
        const AlarmSchedule& schedule = h.alarm().schedule();
        const auto colour = [](QWidget* w) { return w->palette().color(QPalette::Window); };
        const QColor dark = form.palette().color(QPalette::Dark);
        const QColor light = form.palette().color(QPalette::Light);
        const QColor shadow = form.palette().color(QPalette::Shadow);
        QVERIFY(dark != light && dark != shadow);
        QCOMPARE(colour(ui.Label9), dark);
        QCOMPARE(colour(ui.Label10), dark);

        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(ui.Label9, &enter);
        QCOMPARE(colour(ui.Label9), light);
        QCOMPARE(colour(ui.Label10), dark);
        QTest::mousePress(ui.Label9, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(colour(ui.Label9), shadow);
        QCOMPARE(colour(ui.Label10), dark);
        ui.Edit_h->setText("9");
        ui.Edit_m->setText("0");
        QTest::mouseRelease(ui.Label9, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(colour(ui.Label9), light);
        QCOMPARE(schedule.slot(0), QTime(9, 0)); // the release is the click
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(ui.Label9, &leave);
        QCOMPARE(colour(ui.Label9), dark);

        // Released outside the label: colours change, nothing is deleted.
        ui.ComboBox1->setCurrentIndex(0);
        QTest::mousePress(ui.Label10, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(colour(ui.Label10), shadow);
        QCOMPARE(colour(ui.Label9), dark);
        QTest::mouseRelease(ui.Label10, Qt::LeftButton, {}, QPoint(40, 2));
        QCOMPARE(schedule.slot(0), QTime(9, 0));
        QTest::mouseClick(ui.Label10, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(schedule.slot(0), std::nullopt);
    }

    void doubleClickIsOneClick_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<QTime>>("times"); // an invalid QTime is an unset slot
        QTest::addRow("確定") << "Label9" << QList<QTime>{{6, 45}, {8, 0}, {9, 0}};
        QTest::addRow("削除") << "Label10" << QList<QTime>{{}, {8, 0}, {9, 0}};
    }

    void doubleClickIsOneClick() {
        QFETCH(QString, button);
        QFETCH(QList<QTime>, times);
        Harness h;
        TForm1& form = h.startWithFile();
        h.confirm(0, "7", "30");
        h.confirm(1, "8", "0");
        h.confirm(2, "9", "0");
        QCOMPARE(h.ui().ComboBox1->currentIndex(), 0);
        h.ui().Edit_h->setText("06");
        h.ui().Edit_m->setText("45");

        // What a double-click delivers: Qt's QTest::mouseDClick sends only the middle event.
        auto* label = form.findChild<QWidget*>(button);
        const QPoint at(2, 2);
        QTest::mousePress(label, Qt::LeftButton, {}, at);
        QTest::mouseRelease(label, Qt::LeftButton, {}, at);
        QMouseEvent dblClick(QEvent::MouseButtonDblClick, at, label->mapToGlobal(at),
                             Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(label, &dblClick);
        QTest::mouseRelease(label, Qt::LeftButton, {}, at);

        for (int i = 0; i < AlarmSchedule::SlotCount; ++i) {
            const auto expected = times[i].isValid() ? std::optional(times[i]) : std::nullopt;
            QCOMPARE(h.alarm().schedule().slot(i), expected);
        }
        QCOMPARE(h.ui().ComboBox1->currentIndex(), 1);
        QVERIFY(h.dialogs.shown.isEmpty());
    }

    void aboutBoxIsFreshEachTime() {
        Harness h;
        h.startWithFile();
        QList<QPointer<TAboutBox>> seen;
        for (int i = 0; i < 2; ++i) {
            whenModal<TAboutBox>([&](TAboutBox& box) {
                seen << &box;
                const Ui::TAboutBox ui = widgetsOf(box);
                QVERIFY(!ui.ProgramIcon->pixmap().isNull());
                QTest::mouseClick(ui.OKButton, Qt::LeftButton);
                QVERIFY(!box.isVisible());
            });
            h.ui().About1->trigger();
        }
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[0].isNull() && seen[1].isNull()); // released after each showing
    }

    void windowOffEveryScreenComesBack_data() {
        QTest::addColumn<QPoint>("saved");
        QTest::addColumn<QPoint>("shown");
        QTest::addRow("on the screen") << QPoint(100, 120) << QPoint(100, 120);
        QTest::addRow("far up left") << QPoint(-5000, -5000) << QPoint(270, 259);
        QTest::addRow("far down right") << QPoint(5000, 3000) << QPoint(270, 259);
        QTest::addRow("beyond 16 bits") << QPoint(40000, 40000) << QPoint(270, 259);
        QTest::addRow("wrapped negative") << QPoint(-25536, 100) << QPoint(270, 259);
    }

    void windowOffEveryScreenComesBack() {
        QFETCH(QPoint, saved);
        QFETCH(QPoint, shown);
        Harness h;
        h.writeFile("Orvane.ini", QStringLiteral("[Form]\r\nleft=%1\r\ntop=%2\r\n")
                                      .arg(saved.x())
                                      .arg(saved.y())
                                      .toUtf8());
        QCOMPARE(h.start().pos(), shown);
    }

    // Names and texts are the person's data, never markup.
    void markupIsShownAsText() {
        Harness h;
        h.startWithFile();
        const QString name = h.writeFile(QStringLiteral("<u>bell.wav"), "RIFF");
        h.chooseSoundFile(name);
        QCOMPARE(h.ui().Label_File->text(), name);
        for (const QLabel* label : h.form->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // No line of the settings file could hold the name, so it could never be kept.
    void fileNameWithALineBreakIsRefused() {
        Harness h;
        TForm1& form = h.startWithFile();
        const QString before = h.alarm().soundFile();
        h.chooseSoundFile(h.writeFile(QStringLiteral("bell\n.wav"), "RIFF"));
        QCOMPARE(h.alarm().soundFile(), before);
        QCOMPARE(h.ui().Label_File->text(), before);
        h.dialogs.fileToOpen = h.path(QStringLiteral("bell\n.wav"));
        h.ui().Button2->click();
        QCOMPARE(h.dialogs.shown.last(),
                 QStringLiteral("warning: ファイル名に改行が含まれているため使えません\n\r"
                                "別のファイルを選んでください"));
        form.show();
        QVERIFY(form.close());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
