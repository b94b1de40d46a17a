// SPDX-License-Identifier: MIT
#include "Harness.h"

#include <QMenu>
#include <QTest>

namespace {

const QString Failure = QStringLiteral("/home/a/.config/autostart/io.github.orvane.Orvane.desktop "
                                       "に書き込めません\nPermission denied");

// Opens メニュー and clicks ログイン時に起動, as a person does; gives whether it was ticked when
// the menu showed.
bool clickLoginStart(Harness& h) {
    QMenu* menu = h.ui().Exit1;
    menu->popup(h.form->mapToGlobal(QPoint(0, 0)));
    const bool shownTicked = h.ui().LoginStart1->isChecked();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(h.ui().LoginStart1).center());
    return shownTicked;
}

} // namespace

class TestLoginStart : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY2(noWindowLeftOpen(), "a window was left open"); }

    void item() {
        Harness h;
        h.start();
        QAction* item = h.ui().LoginStart1;
        QCOMPARE(item->text(), QStringLiteral("ログイン時に起動"));
        QVERIFY(item->isCheckable());
        const QList<QAction*> items = h.ui().Exit1->actions();
        QCOMPARE(items.indexOf(item), items.indexOf(h.ui().N1) + 1);
        QCOMPARE(items.indexOf(h.ui().Exit2), items.indexOf(item) + 1);
        // Nobody is signed up for a login start without asking for it.
        QVERIFY(h.loginStart.calls.isEmpty());
        QVERIFY(!h.loginStart.on);
    }

    void click_data() {
        QTest::addColumn<bool>("wasOn");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("ticked");
        QTest::addRow("ticked") << false << QString() << "on" << true;
        QTest::addRow("unticked") << true << QString() << "off" << false;
        QTest::addRow("cannot write") << false << Failure << "on" << false;
        QTest::addRow("cannot remove") << true << Failure << "off" << true;
    }

    void click() {
        QFETCH(bool, wasOn);
        QFETCH(QString, failure);
        QFETCH(QString, call);
        QFETCH(bool, ticked);
        Harness h;
        h.startWithFile();
        // Changed since the start, as by another copy: the menu shows it as it is now.
        h.loginStart.on = wasOn;
        h.loginStart.failure = failure;
        QCOMPARE(clickLoginStart(h), wasOn);
        QCOMPARE(h.loginStart.calls, QStringList{call});
        QCOMPARE(h.ui().LoginStart1->isChecked(), ticked);
        QCOMPARE(h.loginStart.on, ticked);
        const QStringList box =
            failure.isEmpty() ? QStringList() : QStringList{"error: " + failure};
        QCOMPARE(h.dialogs.shown, box);
        QVERIFY(!h.ui().Exit1->isVisible());
    }
};

QTEST_MAIN(TestLoginStart)
#include "tst_loginstart.moc"
