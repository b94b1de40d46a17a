// SPDX-License-Identifier: MIT
// Start-up's floor for Orvane: its main window's widgets from the checkout's own MainWindow.ui,
// in its font, shown, with none of its logic, sound or settings behind them.
// With --tick it is also idle's floor: it wakes as the alarm's clock does, just past each
// ten-second mark, and shows the time and a countdown in the same labels.
#include "ui_MainWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QMainWindow>
#include <QTimer>

#include <cstring>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    // As the program does it: the font first, so the labels are laid out once.
    QFont font = window.font();
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic")});
    font.setPixelSize(12);
    window.setFont(font);
    Ui::TForm1 ui;
    ui.setupUi(&window);
    QTimer timer;
    if (argc > 1 && std::strcmp(argv[1], "--tick") == 0) {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        const auto aim = [&timer] {
            const qint64 ms = QDateTime::currentMSecsSinceEpoch();
            timer.start(static_cast<int>(10000 - ms % 10000 + 2));
        };
        QObject::connect(&timer, &QTimer::timeout, &window, [&ui, aim] {
            const QTime now = QTime::currentTime();
            ui.Label_Now_time->setText(now.toString(QStringLiteral("hh:mm")));
            ui.Label12->setText(QTime(0, 0).addSecs((59 - now.minute()) * 60).toString(
                QStringLiteral("hh:mm")));
            aim();
        });
        aim();
    }
    window.show();
    return QApplication::exec();
}
