// SPDX-License-Identifier: MIT
// Start-up's yardstick: the least a Qt Widgets program does to put a main window on screen.
// With --label it also shows one line of Japanese, which costs a CJK font and its set-up.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstring>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Baseline"));
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
        window.setCentralWidget(new QLabel(QStringLiteral("設定時刻 (24時間)"), &window));
    window.show();
    return QApplication::exec();
}
