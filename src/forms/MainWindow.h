// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>
#include <QString>

class Alarm;
class Dialogs;
class LoginStart;
struct AlarmStatus;
struct WakeStatus;
class WindowSystem;
class QCloseEvent;
class QLabel;
class QTimer;
enum class SoundState;
struct AlarmTick;

namespace Ui {
class TForm1;
}

// What the main window needs from the outside world besides the alarm.
struct Services {
    Dialogs& dialogs;
    WindowSystem& windowSystem;
    LoginStart& loginStart;
};

// The main window: shows the alarm and passes each command to it.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    TForm1(Alarm& alarm, const Services& services, QWidget* parent = nullptr);
    ~TForm1() override;

    // "--" when the entry is not a whole number from 0 to below `limit`, else two digits.
    static QString JudgeInt(const QString& text, int limit);

    void FormCreate();
    void FormClose();
    void FormDestroy();
    void Exit2Click();
    void About1Click();
    void N1Click();
    void LoginStart1Click();
    void ComboBox1Change();
    void Label9Click();
    void Label10Click();
    void Button1Click();
    void TimerON();
    void Timer1Timer();
    void OnTimePlayFile();
    void StopPlay();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void TrackBar1Change();
    void CheckBox1Click();
    void ReadSetting();
    void WriteSetting();
    // The system ends the program (a signal, the session's end): sound off, the person's
    // volume back, settings written, and no box for anybody to answer.
    void endQuietly();

signals:
    // The window's first frame is on screen, or it was not painted within a few seconds.
    void firstPainted();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setUpWidgets();
    void connectWidgets();
    void connectAlarm();
    void run(void (TForm1::*handler)());
    // The slot the drop-down shows, or -1 when its text was typed over.
    int selectedSlotIndex() const;
    QLabel* slotLabel(int index) const;
    void showSlot(int index);
    void showTick(const AlarmTick& tick);
    void showLevel();
    void showSoundFile();
    void showStatus(const AlarmStatus& status);
    void warnCannotWake(const WakeStatus& status);
    void showFirstStartLevel();
    void fitLabelsToText();
    void nameTimeBoxes();
    void openTypingEditor();
    // The tick says what the entry does now, whoever changed it last.
    void showLoginStart();
    // Writes the settings after the person changed one.
    void keepChange();
    // Asks whether the alarm could be heard, and warns when `warn` and it could not.
    void checkSound(bool warn);
    void warnIfCannotBeHeard();
    // The sound system's answer to start-up's question.
    void soundCheckedAtStart(SoundState state);
    // Once the window has been painted, or after a while when it never is.
    void prepareSound();
    // While the alarm rings without sound, the display's bell stands in for it.
    void ringBellInstead();
    // Asks after a failed write at the end; true when the person ends without saving.
    bool mayEndWithoutSaving();

    Ui::TForm1* ui;
    Alarm& m_alarm;
    Services m_services;
    bool m_started = false;
    bool m_keepFailed = false;
    bool m_skipFinalWrite = false;
    bool m_painted = false;
    bool m_soundPrepared = false;
    bool m_warnAtAnswer = false;  // start-up armed: warn when the sound system answers
    bool m_levelAtAnswer = false; // a first start: take the output's volume then
    QTimer* m_soundFallback;
    QTimer* m_bell;
};
