// SPDX-License-Identifier: MIT
// Start-up's floor for Orvane: its main window's widgets from the checkout's own MainWindow.ui,
// in its font, shown, with none of its logic, sound or settings behind them.
#include "ui_MainWindow.h"

#include <QApplication>
#include <QMainWindow>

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
    window.show();
    return QApplication::exec();
}
