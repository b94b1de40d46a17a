// SPDX-License-Identifier: MIT
#include "platform/WindowSteps.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QtTest>

// Windows that were never shown, as the main window is when the backend fixes its size.
class FixedSizeTest : public QObject {
    Q_OBJECT

private slots:
    void mainWindowTakesItsContentsSize();
    void windowWithoutLayoutKeepsItsChildren();
};

void FixedSizeTest::mainWindowTakesItsContentsSize() {
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    window.menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    auto* content = new QWidget;
    content->setFixedSize(449, 193);
    new QLabel(QStringLiteral("起床時刻"), content);
    window.setCentralWidget(content);

    fixToContentSize(&window);

    const int menuHeight = window.menuBar()->sizeHint().height();
    QVERIFY(menuHeight > 0);
    const QSize expected(449, 193 + menuHeight);
    QCOMPARE(window.size(), expected);
    QCOMPARE(window.minimumSize(), expected);
    QCOMPARE(window.maximumSize(), expected);
    // Laid out at that size, the content gets exactly its own.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), expected);
    QCOMPARE(content->size(), QSize(449, 193));
    QCOMPARE(content->y(), menuHeight);
}

void FixedSizeTest::windowWithoutLayoutKeepsItsChildren() {
    QWidget window;
    auto* child = new QLabel(QStringLiteral("7:00"), &window);
    child->setGeometry(10, 20, 300, 100);

    fixToContentSize(&window);

    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(window.width() >= 310 && window.height() >= 120);
    QVERIFY(window.size() != QSize(640, 480));
}

QTEST_MAIN(FixedSizeTest)
#include "tst_fixedsize.moc"
