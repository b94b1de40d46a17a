#include "Localization.h"
#include "MainWindow.h"
#include "QtDialogs.h"
#include "Sound.h"
#include "SystemClock.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "WindowSystem.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTimer>
#include <optional>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvane.svg")));
    installJapaneseQtTexts();

    SystemClock clock;
    const std::unique_ptr<Sound> sound = createPlatformSound();
    QtDialogs dialogs;
    const Services services{clock, *sound, dialogs, platformWindowSystem(),
                            QDir(QCoreApplication::applicationDirPath()).absolutePath() + u'/'};

    TForm1 form1(services);
    form1.show();
    // Spare instances, as the dialogs' global references start out; each opening makes its own.
    // Made once the loop runs, so that the main window is not kept waiting for them.
    std::optional<TAboutBox> aboutBox;
    std::optional<TForm2> form2;
    std::optional<TForm3> form3;
    QTimer::singleShot(0, [&] {
        AboutBox = &aboutBox.emplace();
        Form2 = &form2.emplace(form1);
        Form3 = &form3.emplace(form1);
    });
    const int code = QApplication::exec();
    Form2 = nullptr;
    Form3 = nullptr;
    AboutBox = nullptr;
    return code;
}
