#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <memory>

class Clock;
class Dialogs;
class Sound;
class WindowSystem;
class QCloseEvent;
class QLabel;

namespace Ui {
class TForm1;
}

// What the main window needs from the outside world.
struct Services {
    Clock& clock;
    Sound& sound;
    Dialogs& dialogs;
    WindowSystem& windowSystem;
    QString exeDir; // folder of the program file, ending with '/'
};

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(const Services& services, QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1* ui;

    QString NowTime;
    quint32 SavedVolume = 0;
    QString ExeDir;
    QString IniFileName;
    QString SetTime[4]; // slots 1..3; index 0 unused
    QString RungTime;
    bool Playing = false;
    std::unique_ptr<QByteArray> TestStream;
    QString TypingText;

    QTimer Timer1;

    static QString JudgeInt(const QString& text, int limit);
    static QString HourOfTime(const QString& slot);
    static QString MinuteOfTime(const QString& slot);

    void FormCreate();
    void FormClose();
    void FormDestroy();
    void Exit2Click();
    void About1Click();
    void N1Click();
    void ComboBox1Change();
    void Label9Click();
    void Label10Click();
    void Button1Click();
    void TimerON();
    void Timer1Timer();
    void ComputeUntilRing();
    void OnTimePlayFile();
    void WaveVolume(int v);
    void VolToDef();
    void StopPlay();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void TrackBar1Change();
    void CheckBox1Click();
    void ReadSetting();
    void WriteSetting();

    Dialogs& dialogs() const { return m_services.dialogs; }
    // The slot the drop-down shows, or -1 when its text was typed over.
    int selectedSlotIndex() const;
    // Milliseconds from `now` to the tick after the next ten-second mark of the clock.
    static int msecsToNextTick(const QDateTime& now, bool justTicked);
    // Where Orvane.ini and TYPE.ini live for a program in `exeDir`, ending with '/'.
    static QString settingsFolder(const QString& exeDir);

public slots:
    // What a click on "確定" or "削除" does, for a press that comes from assistive technology.
    void pressLabelButton(QLabel* label);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run(void (TForm1::*handler)());
    void scheduleTick(bool justTicked);
    void setLabelColour(QWidget* label, int role);
    void fitLabelsToText();
    void nameTimeBoxes();
    void openTypingEditor();

    Services m_services;
    QString m_settingsDir;
};
