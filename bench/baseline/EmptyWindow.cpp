// Start-up's yardstick: the least a Qt Widgets program does to put a main window on screen.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Baseline"));
    window.show();
    return QApplication::exec();
}
