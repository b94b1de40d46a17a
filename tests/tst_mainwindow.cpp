#include "Harness.h"
#include "Unit1.h"
#include "Unit2.h"
#include "ui_Unit1.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        QVERIFY2(QApplication::topLevelWidgets().isEmpty() ||
                     std::none_of(QApplication::topLevelWidgets().cbegin(),
                                  QApplication::topLevelWidgets().cend(),
                                  [](QWidget* w) { return w->isVisible(); }),
                 "a window was left open");
    }

    void widgetInventory_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        const auto row = [](const char* name, const char* parent, QRect r, const QString& text) {
            QTest::addRow("%s", name) << name << parent << r << text;
        };
        row("Panel1", "centralwidget", {0, 0, 225, 169}, {});
        row("Label8", "Panel1", {16, 16, 96, 12}, "設定時刻 (24時間)");
        row("ComboBox1", "Panel1", {16, 32, 73, 20}, "時刻①");
        row("Edit_h", "Panel1", {120, 32, 25, 20}, "--");
        row("Label1", "Panel1", {152, 40, 12, 12}, "時");
        row("Edit_m", "Panel1", {168, 32, 25, 20}, "--");
        row("Label2", "Panel1", {200, 40, 12, 12}, "分");
        row("Label9", "Panel1", {160, 56, 24, 12}, "確定");
        row("Label10", "Panel1", {188, 56, 24, 12}, "削除");
        row("Label7", "Panel1", {16, 80, 24, 12}, "音量");
        row("TrackBar1", "Panel1", {16, 96, 173, 25}, {});
        row("Label6", "Panel1", {192, 104, 18, 12}, "128");
        row("CheckBox1", "Panel1", {16, 136, 105, 17}, "タイピングモード");
        row("Panel2", "centralwidget", {224, 0, 225, 169}, {});
        row("Label3", "Panel2", {17, 16, 48, 12}, "設定時刻");
        row("Label_Set_time1", "Panel2", {95, 16, 26, 12}, "--:--");
        row("Label_Set_time2", "Panel2", {136, 16, 26, 12}, "--:--");
        row("Label_Set_time3", "Panel2", {176, 16, 32, 12}, "--:--");
        row("Label5", "Panel2", {17, 32, 48, 12}, "現在時刻");
        row("Label_Now_time", "Panel2", {95, 32, 26, 12}, "--:--");
        row("Label11", "Panel2", {16, 48, 106, 12}, "設定時刻までの時間");
        row("Label12", "Panel2", {136, 48, 26, 12}, "--:--");
        row("Label4", "Panel2", {17, 80, 87, 12}, "再生するファイル");
        row("Label_File", "Panel2", {16, 96, 193, 65}, "設定されていません");
        row("Button2", "centralwidget", {0, 168, 113, 25}, "ファイルを開く");
        row("Button4", "centralwidget", {112, 168, 113, 25}, "テスト");
        row("Button1", "centralwidget", {224, 168, 113, 25}, "タイマーセット");
        row("Button3", "centralwidget", {336, 168, 113, 25}, "ストップ");
    }

    // The window as designed, before start-up fills it in.
    void widgetInventory() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        Harness h;
        h.sound.hasVolume = false;
        TForm1& form = h.start();
        auto* widget = form.findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QCOMPARE(widget->y(), geometry.y());
        QCOMPARE(widget->height(), geometry.height());
        auto* label = qobject_cast<QLabel*>(widget);
        // Labels may grow to fit the font's glyphs, never shrink; right-aligned ones grow left.
        if (label && label->alignment() & Qt::AlignRight)
            QCOMPARE(widget->geometry().right(), geometry.right());
        else
            QCOMPARE(widget->x(), geometry.x());
        if (label && widget->width() != geometry.width())
            QVERIFY(widget->width() > geometry.width() && name != u"Label_File");
        else
            QCOMPARE(widget->width(), geometry.width());
        // Start-up has already shown the clock and the volume.
        if (label && name != u"Label6" && name != u"Label_Now_time")
            QCOMPARE(label->text(), text);
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->text(), text);
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            QCOMPARE(edit->text(), text);
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            QCOMPARE(combo->currentText(), text);
    }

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
        QCOMPARE(menu, QStringList({"メニュー", "  タイプ文字設定", "  終了", "バージョン情報"}));

        auto& ui = h.ui();
        QCOMPARE(ui.ComboBox1->count(), 3);
        QVERIFY(ui.ComboBox1->isEditable());
        QCOMPARE(ui.TrackBar1->minimum(), 0);
        QCOMPARE(ui.TrackBar1->maximum(), 255);
        QCOMPARE(ui.TrackBar1->tickPosition(), QSlider::TicksBelow);
        QCOMPARE(ui.CheckBox1->toolTip(),
                 QStringLiteral("設定した文字列をタイプしてアラームを止めるモード"));
        QVERIFY(ui.Label_File->wordWrap());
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
        QTest::addColumn<quint32>("volume");
        QTest::addColumn<int>("slider");
        QTest::addRow("full") << true << 0xFFFFFFFFu << 255;
        QTest::addRow("half") << true << 0x80808080u << 128;
        QTest::addRow("left loud, right quiet") << true << 0x0000FFFFu << 0;
        QTest::addRow("silent") << true << 0u << 0;
        QTest::addRow("no device") << false << 0x12345678u << 0;
    }

    void firstStart() {
        QFETCH(bool, hasVolume);
        QFETCH(quint32, volume);
        QFETCH(int, slider);
        Harness h;
        h.sound.hasVolume = hasVolume;
        h.sound.volume = volume;
        h.dialogs.onShow = [&h] { QVERIFY(!h.form || !h.form->isVisible()); };
        TForm1& form = h.start();
        QCOMPARE(h.dialogs.shown,
                 QStringList{
                     QStringLiteral("warning: 実行するファイルがありません\n\r設定してください")});
        QCOMPARE(form.pos(), QPoint(235, 454));
        QVERIFY(!h.ui().CheckBox1->isChecked());
        QCOMPARE(h.ui().TrackBar1->value(), slider);
        QCOMPARE(h.ui().Label6->text(), QString::number(slider));
        QCOMPARE(form.TypingText, QStringLiteral("おはようございます。もう起床時刻なので布団から出"
                                                 "ました。アラームを止めても戻りません。"));
        QVERIFY(!form.Timer1.isActive());
        QCOMPARE(h.ui().Label_Now_time->text(), QStringLiteral("12:00"));
        QCOMPARE(form.ExeDir, h.dir.path() + u'/');
        QCOMPARE(form.IniFileName, h.dir.path() + QStringLiteral("/Orvane.ini"));
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(form.SetTime[i], QStringLiteral("----"));
    }

    void judgeInt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("result");
        QTest::addRow("7") << "7" << 24 << "07";
        QTest::addRow("07") << "07" << 24 << "07";
        QTest::addRow("23") << "23" << 24 << "23";
        QTest::addRow("0") << "0" << 24 << "00";
        QTest::addRow("59 minute") << "59" << 60 << "59";
        QTest::addRow("spaces") << "  7" << 24 << "07";
        QTest::addRow("plus") << "+7" << 24 << "07";
        QTest::addRow("007") << "007" << 24 << "07";
        QTest::addRow("$A") << "$A" << 24 << "10";
        QTest::addRow("0x17") << "0x17" << 24 << "23";
        QTest::addRow("-0") << "-0" << 24 << "00";
        QTest::addRow("24") << "24" << 24 << "--";
        QTest::addRow("60 minute") << "60" << 60 << "--";
        QTest::addRow("-1") << "-1" << 24 << "--";
        QTest::addRow("empty") << "" << 24 << "--";
        QTest::addRow("ab") << "ab" << 24 << "--";
        QTest::addRow("--") << "--" << 24 << "--";
        QTest::addRow("negative hex") << "$FFFFFFFF" << 24 << "--";
    }

    void judgeInt() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, result);
        QCOMPARE(TForm1::JudgeInt(text, limit), result);
    }

    void hourAndMinuteOfTime() {
        QCOMPARE(TForm1::HourOfTime("0730"), QStringLiteral("07"));
        QCOMPARE(TForm1::MinuteOfTime("0730"), QStringLiteral("30"));
        QCOMPARE(TForm1::HourOfTime("----"), QStringLiteral("--"));
        QCOMPARE(TForm1::MinuteOfTime("073"), QStringLiteral("3"));
        QCOMPARE(TForm1::MinuteOfTime("0"), QString());
    }

    void confirmSelectDelete() {
        Harness h;
        TForm1& form = h.startWithFile();
        auto& ui = h.ui();

        h.confirm(0, "7", "5");
        QCOMPARE(ui.Edit_h->text(), QStringLiteral("07"));
        QCOMPARE(ui.Edit_m->text(), QStringLiteral("05"));
        QCOMPARE(form.SetTime[1], QStringLiteral("0705"));
        QCOMPARE(ui.Label_Set_time1->text(), QStringLiteral("07:05"));
        QCOMPARE(ui.ComboBox1->currentIndex(), 1);
        QCOMPARE(ui.Label12->text(), QStringLiteral("19:05")); // the tick ran at once

        // A typed-in form is stored as the clock will show it.
        h.confirm(2, "  7", "$A");
        QCOMPARE(form.SetTime[3], QStringLiteral("0710"));
        QCOMPARE(ui.Label_Set_time3->text(), QStringLiteral("07:10"));
        QCOMPARE(ui.ComboBox1->currentIndex(), 0); // slot 3 wraps to slot 1

        // Picking a slot shows its parts; an unset slot shows "--".
        ui.ComboBox1->setCurrentIndex(1);
        form.ComboBox1Change();
        QCOMPARE(ui.Edit_h->text(), QStringLiteral("--"));
        QCOMPARE(ui.Edit_m->text(), QStringLiteral("--"));
        ui.ComboBox1->setCurrentIndex(2);
        form.ComboBox1Change();
        QCOMPARE(ui.Edit_h->text(), QStringLiteral("07"));
        QCOMPARE(ui.Edit_m->text(), QStringLiteral("10"));

        // Deleting slot 3 wraps to slot 1, leaves the boxes and the countdown alone.
        const QString countdown = ui.Label12->text();
        form.Label10Click();
        QCOMPARE(form.SetTime[3], QStringLiteral("----"));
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
        TForm1& form = h.startWithFile();
        h.confirm(0, "6", "0");
        h.dialogs.shown.clear();
        h.confirm(0, hour, minute);
        QCOMPARE(h.dialogs.shown, QStringList{QStringLiteral("message: 時刻の入力が不正です。")});
        QCOMPARE(form.SetTime[1], QStringLiteral("0600"));
        QCOMPARE(h.ui().Label_Set_time1->text(), QStringLiteral("06:00"));
        QCOMPARE(h.ui().Edit_h->text(), hour);
        QCOMPARE(h.ui().ComboBox1->currentIndex(), 0);
    }

    void typedOverSlotListDoesNothing() {
        Harness h;
        TForm1& form = h.startWithFile();
        auto& ui = h.ui();
        ui.ComboBox1->setFocus();
        ui.ComboBox1->lineEdit()->selectAll();
        QTest::keyClicks(ui.ComboBox1->lineEdit(), "x");
        QCOMPARE(form.selectedSlotIndex(), -1);
        ui.Edit_h->setText("7");
        ui.Edit_m->setText("0");
        form.Label9Click();
        form.Label10Click();
        QCOMPARE(form.SetTime[1], QStringLiteral("----"));
        QVERIFY(h.dialogs.shown.isEmpty());
        // Typing a slot's name exactly selects it, and shows its time.
        h.confirm(1, "8", "15");
        ui.ComboBox1->lineEdit()->selectAll();
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("時刻②"));
        QApplication::sendEvent(ui.ComboBox1->lineEdit(), &typed);
        QCOMPARE(form.selectedSlotIndex(), 1);
        QCOMPARE(ui.Edit_h->text(), QStringLiteral("08"));
        QCOMPARE(ui.Edit_m->text(), QStringLiteral("15"));
    }

    void labelButtonColours() {
        Harness h;
        TForm1& form = h.startWithFile();
        auto& ui = h.ui();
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
        QCOMPARE(form.SetTime[1], QStringLiteral("0900")); // the release is the click
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(ui.Label9, &leave);
        QCOMPARE(colour(ui.Label9), dark);

        // Released outside the label: colours change, nothing is deleted.
        ui.ComboBox1->setCurrentIndex(0);
        QTest::mousePress(ui.Label10, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(colour(ui.Label10), shadow);
        QCOMPARE(colour(ui.Label9), dark);
        QTest::mouseRelease(ui.Label10, Qt::LeftButton, {}, QPoint(40, 2));
        QCOMPARE(form.SetTime[1], QStringLiteral("0900"));
        QTest::mouseClick(ui.Label10, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(form.SetTime[1], QStringLiteral("----"));
    }

    void aboutBoxIsFreshEachTime() {
        Harness h;
        TForm1& form = h.startWithFile();
        QList<QPointer<TAboutBox>> seen;
        for (int i = 0; i < 2; ++i) {
            whenModal<TAboutBox>([&](TAboutBox& box) {
                seen << &box;
                QCOMPARE(AboutBox, &box);
                QCOMPARE(box.parentWidget(), &form);
                QCOMPARE(box.windowTitle(), QStringLiteral("バージョン情報"));
                QCOMPARE(box.ui->ProductName->text(),
                         QStringLiteral("アプリケーション名　：　Orvane"));
                QCOMPARE(box.ui->Version->text(), QStringLiteral("バージョン番号　：　1.10"));
                QVERIFY(box.ui->Copyright->text().startsWith(QStringLiteral("作者　：　")));
                QCOMPARE(box.ui->Comments->text(), QStringLiteral("公開日　：　2007.4.12"));
                QVERIFY(!box.ui->ProgramIcon->pixmap().isNull());
                QVERIFY(box.ui->OKButton->isDefault());
                QTest::mouseClick(box.ui->OKButton, Qt::LeftButton);
            });
            form.About1Click();
        }
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[0].isNull() && seen[1].isNull()); // released after each showing
        QCOMPARE(AboutBox, nullptr);
    }

    void ringsOncePerMinute() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.ui().TrackBar1->setValue(200);
        h.confirm(0, "7", "30");
        h.clock.set(7, 29, 50);
        form.Timer1Timer();
        QVERIFY(!form.Playing);

        h.clock.set(7, 30, 0);
        form.Timer1Timer();
        QVERIFY(form.Playing);
        QCOMPARE(h.sound.calls, QStringList{"file:" + h.ui().Label_File->text()});
        QCOMPARE(h.sound.volume, 200u * 0x01010101u);
        QCOMPARE(form.SavedVolume, 0x80808080u);
        QVERIFY(!h.ui().CheckBox1->isEnabled());
        QCOMPARE(h.ui().Label_Now_time->text(), QStringLiteral("07:30"));
        QCOMPARE(h.ui().Label12->text(), QStringLiteral("00:00"));

        for (int s : {10, 20, 50}) {
            h.clock.set(7, 30, s);
            form.Timer1Timer();
        }
        QCOMPARE(h.sound.calls.size(), 1);
        h.clock.set(7, 31, 0);
        form.Timer1Timer();
        QCOMPARE(form.RungTime, QStringLiteral("----"));
        QCOMPARE(h.ui().Label12->text(), QStringLiteral("23:59"));

        // The next morning it rings again.
        h.clock.advance(24 * 3600 - 60);
        form.Timer1Timer();
        QCOMPARE(h.sound.calls.size(), 2);
    }

    void twoEqualSlotsRingOnce() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.confirm(0, "7", "30");
        h.confirm(2, "7", "30");
        for (int s : {0, 10, 20}) {
            h.clock.set(7, 30, s);
            form.Timer1Timer();
        }
        QCOMPARE(h.sound.calls.size(), 1);
    }

    void confirmingTheCurrentMinuteRingsAtOnce() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.clock.set(6, 15, 30);
        QVERIFY(!form.Timer1.isActive());
        h.confirm(0, "6", "15");
        QVERIFY(form.Playing);
        QCOMPARE(h.sound.calls.size(), 1);
        h.confirm(1, "6", "15"); // a slot has already rung this minute
        QCOMPARE(h.sound.calls.size(), 1);
        QVERIFY(!form.Timer1.isActive());
    }

    void armingWithoutFile() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.confirm(0, "7", "30");
        form.Button1Click();
        QVERIFY(form.Timer1.isActive());
        const int timerId = form.Timer1.timerId();
        h.dialogs.shown.clear();

        QFile::remove(h.ui().Label_File->text());
        form.Button1Click();
        QCOMPARE(h.dialogs.shown,
                 QStringList{
                     QStringLiteral("warning: 実行するファイルがありません\n\r設定してください")});
        for (QLabel* label : {h.ui().Label_Set_time1, h.ui().Label_Set_time2,
                              h.ui().Label_Set_time3, h.ui().Label_Now_time})
            QCOMPARE(label->text(), QStringLiteral("--:--"));
        QCOMPARE(form.SetTime[1], QStringLiteral("0730"));
        // The running timer keeps its ticks and still rings.
        QCOMPARE(form.Timer1.timerId(), timerId);
        h.clock.set(7, 30, 5);
        form.Timer1Timer();
        QVERIFY(form.Playing);
    }

    void armingWithoutTimes() {
        Harness h;
        TForm1& form = h.startWithFile();
        h.clock.set(5, 4, 3);
        form.Button1Click();
        QCOMPARE(h.dialogs.shown, QStringList{QStringLiteral(
                                      "warning: 時刻が設定されていません\n\r設定してください")});
        QVERIFY(form.Timer1.isActive());
        QCOMPARE(h.ui().Label_Now_time->text(), QStringLiteral("05:04"));

        // Arming again does not move the running timer's ticks.
        const int timerId = form.Timer1.timerId();
        h.clock.set(5, 4, 8);
        form.Button1Click();
        QCOMPARE(form.Timer1.timerId(), timerId);
    }

    void ticksOnTheTenSecondMarks_data() {
        QTest::addColumn<QTime>("now");
        QTest::addColumn<bool>("justTicked");
        QTest::addColumn<int>("delay");
        QTest::addRow("armed mid-period") << QTime(7, 29, 53, 500) << false << 6520;
        QTest::addRow("armed just before a mark") << QTime(7, 29, 59, 900) << false << 120;
        QTest::addRow("on time") << QTime(7, 30, 0, 20) << true << 10000;
        QTest::addRow("a little late") << QTime(7, 30, 0, 300) << true << 9720;
        QTest::addRow("a little early") << QTime(7, 30, 0, 10) << true << 10010;
        QTest::addRow("after a clock jump") << QTime(9, 0, 4, 20) << true << 6000;
    }

    void ticksOnTheTenSecondMarks() {
        QFETCH(QTime, now);
        QFETCH(bool, justTicked);
        QFETCH(int, delay);
        QCOMPARE(TForm1::msecsToNextTick(QDateTime(QDate(2026, 12, 15), now), justTicked), delay);
    }

    void countdown_data() {
        QTest::addColumn<QStringList>("slotTexts");
        QTest::addColumn<QString>("shown");
        QTest::addRow("none") << QStringList{"----", "----", "----"} << "--:--";
        QTest::addRow("one ahead") << QStringList{"1330", "----", "----"} << "01:30";
        QTest::addRow("one passed") << QStringList{"----", "1130", "----"} << "23:30";
        QTest::addRow("one now") << QStringList{"1200", "----", "----"} << "00:00";
        QTest::addRow("two around") << QStringList{"0700", "----", "1800"} << "06:00";
        QTest::addRow("two passed") << QStringList{"0700", "0900", "----"} << "19:00";
        QTest::addRow("two ahead") << QStringList{"1400", "1300", "----"} << "01:00";
        QTest::addRow("two, one now") << QStringList{"0700", "1200", "----"} << "00:00";
        QTest::addRow("three mixed") << QStringList{"0700", "1300", "1800"} << "01:00";
        QTest::addRow("three passed") << QStringList{"0900", "0800", "0700"} << "19:00";
        QTest::addRow("three ahead, one now") << QStringList{"1200", "1300", "1800"} << "00:00";
        QTest::addRow("three mixed, one now") << QStringList{"0700", "1200", "1800"} << "06:00";
        QTest::addRow("three mixed, none ahead") << QStringList{"0700", "0800", "1200"} << "00:00";
        QTest::addRow("minutes below ten") << QStringList{"1305", "----", "----"} << "01:05";
    }

    void countdown() {
        QFETCH(QStringList, slotTexts);
        QFETCH(QString, shown);
        Harness h;
        TForm1& form = h.startWithFile();
        for (int i = 1; i <= 3; ++i)
            form.SetTime[i] = slotTexts[i - 1];
        form.NowTime = QStringLiteral("1200");
        form.ComputeUntilRing();
        QCOMPARE(h.ui().Label12->text(), shown);
    }

    void malformedSlotStopsTheTick() {
        Harness h;
        TForm1& form = h.startWithFile();
        form.SetTime[2] = QStringLiteral("  730");
        h.clock.set(7, 30);
        form.SetTime[3] = QStringLiteral("0730");
        QVERIFY_THROWS_EXCEPTION(std::exception, form.Timer1Timer());
        QVERIFY(!form.Playing);
        // Through the timer, the error is shown and the program carries on.
        form.Button1Click();
        h.dialogs.shown.clear();
        QTest::qWait(0);
        QMetaObject::invokeMethod(&form.Timer1, "timeout");
        QCOMPARE(h.dialogs.shown,
                 QStringList{QStringLiteral("error: '  ' is not a valid integer value")});
        QVERIFY(form.Timer1.isActive());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
