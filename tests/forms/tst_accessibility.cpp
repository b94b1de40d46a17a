// SPDX-License-Identifier: MIT
#include "Harness.h"
#include "ui/ProgramIcon.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace {

QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

QString nameOf(QObject* object) {
    return accessible(object)->text(QAccessible::Name);
}

QList<QPair<QObject*, QAccessible::Event>> events;

void recordEvent(QAccessibleEvent* event) {
    events.append({event->object(), event->type()});
}

} // namespace

// What a screen reader finds, through Qt's own accessibility interface.
class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // As if a screen reader listened: Qt's own accessibility tests switch it on this way.
        QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        if (platform)
            platform->setActive(true);
        QAccessible::installUpdateHandler(recordEvent);
    }

    void everyControlHasAName() {
        Harness h;
        h.startWithFile();
        h.clock.set(6, 0);
        h.ui().Button1->click(); // armed: the countdown runs
        h.confirm(0, "7", "30");
        auto& ui = h.ui();
        QCOMPARE(ui.ComboBox1->accessibleName(), QStringLiteral("設定時刻"));
        const auto labelled = accessible(ui.ComboBox1)->relations(QAccessible::Label);
        QVERIFY(std::any_of(labelled.cbegin(), labelled.cend(), [&](const auto& relation) {
            return relation.first->object() == ui.Label8;
        }));
        QCOMPARE(nameOf(ui.Edit_h), QStringLiteral("時刻②の時")); // the next slot is selected
        QCOMPARE(nameOf(ui.Edit_m), QStringLiteral("時刻②の分"));
        ui.ComboBox1->setCurrentIndex(2);
        QCOMPARE(nameOf(ui.Edit_h), QStringLiteral("時刻③の時"));
        QCOMPARE(nameOf(ui.TrackBar1), QStringLiteral("音量"));
        QCOMPARE(accessible(ui.TrackBar1)->valueInterface()->currentValue().toInt(), 128);
        QCOMPARE(nameOf(ui.Label12), QStringLiteral("設定時刻までの時間　01:30"));
        QCOMPARE(nameOf(ui.Label_Set_time1), QStringLiteral("時刻①　07:30"));
        QCOMPARE(nameOf(ui.Label_File),
                 QStringLiteral("再生するファイル　") + ui.Label_File->text());
        QCOMPARE(accessible(ui.Label12)->text(QAccessible::Value), QStringLiteral("01:30"));
    }

    void labelButtonsArePressable() {
        Harness h;
        h.startWithFile();
        auto& ui = h.ui();
        const QColor rest = ui.Label9->palette().color(QPalette::Window);
        QAccessibleInterface* confirm = accessible(ui.Label9);
        QCOMPARE(confirm->role(), QAccessible::Button);
        QCOMPARE(confirm->text(QAccessible::Name), QStringLiteral("確定"));
        QCOMPARE(confirm->actionInterface()->actionNames(),
                 QStringList{QAccessibleActionInterface::pressAction()});

        ui.Edit_h->setText("7");
        ui.Edit_m->setText("5");
        confirm->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(h.alarm().schedule().slot(0), QTime(7, 5));
        QCOMPARE(ui.ComboBox1->currentIndex(), 1);

        ui.ComboBox1->setCurrentIndex(0);
        QAccessibleInterface* remove = accessible(ui.Label10);
        QCOMPARE(remove->role(), QAccessible::Button);
        remove->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(h.alarm().schedule().slot(0), std::nullopt);
        // Their look stays as it was.
        QCOMPARE(ui.Label9->palette().color(QPalette::Window), rest);
        QCOMPARE(ui.Label10->palette().color(QPalette::Window), rest);

        // An invalid entry still gets its message, as with a click.
        ui.Edit_h->setText("25");
        confirm->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(h.dialogs.shown, QStringList{QStringLiteral("message: 時刻の入力が不正です。")});
    }

    void challengeAnnouncesWhatIsLeft() {
        FakeDialogs dialogs;
        TForm2 challenge(QStringLiteral("おはよう"), dialogs);
        QLabel* left = widgetsOf(challenge).Label1;
        QCOMPARE(nameOf(left), QStringLiteral("残りの文　おはよう"));
        events.clear();
        challenge.setTyped(QStringLiteral("おは"));
        widgetsOf(challenge).Button1->click();
        QCOMPARE(nameOf(left), QStringLiteral("残りの文　よう"));
        if (!QAccessible::isActive())
            QSKIP("this platform has no accessibility");
        QVERIFY(events.contains({left, QAccessible::NameChanged}));
        QVERIFY(events.contains({left, QAccessible::Alert}));
        events.clear();
        widgetsOf(challenge).Button1->click(); // an empty box changes nothing, and says nothing
        QVERIFY(!events.contains({left, QAccessible::Alert}));
    }

    // Once the program shows its icon, every window carries it, those made before too.
    void windowsCarryTheIcon() {
        Harness h;
        TForm1& form = h.startWithFile();
        TForm2 challenge(QString(), h.dialogs, &form);
        showProgramIcon();
        TAboutBox about(&form);
        TForm3 editor(QString(), h.dialogs, &form);
        for (QWidget* w : std::initializer_list<QWidget*>{&form, &about, &challenge, &editor}) {
            QVERIFY2(!w->windowIcon().isNull(), qPrintable(w->objectName()));
            // Pictures up to 128 px: sharp at the sizes a desktop asks of a window, at 200 %
            // too.
            QCOMPARE(w->windowIcon().pixmap(128, 128).size(), QSize(128, 128));
            QCOMPARE(w->windowIcon().availableSizes().size(), 4);
        }
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
