// SPDX-License-Identifier: MIT
#include "forms/MainWindow.h"

#include "alarm/Alarm.h"
#include "core/FileErrors.h"
#include "core/TimeText.h"
#include "forms/FormSetup.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "platform/LoginStart.h"
#include "platform/WindowSystem.h"
#include "ui/Dialogs.h"
#include "ui/ErrorGuard.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

namespace {

const QString FileMissing = QStringLiteral("ファイルが存在しません");
const QPoint FirstStartPosition(235, 454);

} // namespace

TForm1::TForm1(Alarm& alarm, const Services& services, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TForm1), m_alarm(alarm), m_services(services),
      m_soundFallback(new QTimer(this)), m_bell(new QTimer(this)) {
    setUpForm(this, ui,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                  Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                  Qt::WindowCloseButtonHint);
    setUpWidgets();
    connectWidgets();
    connectAlarm();
    ui->ComboBox1->setFocus();
    move(FirstStartPosition);
    run(&TForm1::FormCreate);
}

TForm1::~TForm1() {
    run(&TForm1::FormDestroy);
    delete ui;
}

void TForm1::connectWidgets() {
    connect(ui->Label9, &ClickableLabel::clicked, this, [this] { run(&TForm1::Label9Click); });
    connect(ui->Label10, &ClickableLabel::clicked, this, [this] { run(&TForm1::Label10Click); });
    connect(ui->Label_File, &ClickableLabel::doubleClicked, this,
            [this] { run(&TForm1::Button2Click); });
    connect(ui->ComboBox1, &QComboBox::activated, this, [this] { run(&TForm1::ComboBox1Change); });
    connect(ui->ComboBox1->lineEdit(), &QLineEdit::textEdited, this,
            [this] { run(&TForm1::ComboBox1Change); });
    connect(ui->TrackBar1, &QSlider::valueChanged, this, [this] { run(&TForm1::TrackBar1Change); });
    connect(ui->TrackBar1, &QSlider::sliderReleased, this, [this] { run(&TForm1::keepChange); });
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [this] { run(&TForm1::CheckBox1Click); });
    connect(ui->Button1, &QPushButton::clicked, this, [this] { run(&TForm1::Button1Click); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { run(&TForm1::Button2Click); });
    connect(ui->Button3, &QPushButton::clicked, this, [this] { run(&TForm1::Button3Click); });
    connect(ui->Button4, &QPushButton::clicked, this, [this] { run(&TForm1::Button4Click); });
    connect(ui->N1, &QAction::triggered, this, [this] { run(&TForm1::N1Click); });
    connect(ui->LoginStart1, &QAction::triggered, this, [this] { run(&TForm1::LoginStart1Click); });
    // Another copy of the program, or the person, may have changed the entry meanwhile.
    connect(ui->Exit1, &QMenu::aboutToShow, this, [this] { run(&TForm1::showLoginStart); });
    connect(ui->Exit2, &QAction::triggered, this, [this] { run(&TForm1::Exit2Click); });
    connect(ui->About1, &QAction::triggered, this, [this] { run(&TForm1::About1Click); });
    // A logout asks first; once it goes ahead there is no time for questions.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { endQuietly(); });
}

void TForm1::connectAlarm() {
    const auto guard = [this](const std::function<void()>& show) {
        guarded(m_services.dialogs, show);
    };
    connect(&m_alarm, &Alarm::ticked, this,
            [this, guard](const AlarmTick& tick) { guard([&] { showTick(tick); }); });
    connect(&m_alarm, &Alarm::slotChanged, this,
            [this, guard](int index) { guard([&] { showSlot(index); }); });
    connect(&m_alarm, &Alarm::ringing, this, [this] { run(&TForm1::OnTimePlayFile); });
    connect(&m_alarm, &Alarm::playingChanged, ui->CheckBox1,
            [this](bool playing) { ui->CheckBox1->setEnabled(!playing); });
    connect(&m_alarm, &Alarm::playingChanged, m_bell, [this](bool playing) {
        if (!playing)
            m_bell->stop();
    });
    connect(&m_alarm, &Alarm::soundChecked, this,
            [this, guard](SoundState state) { guard([&] { soundCheckedAtStart(state); }); });
    connect(&m_alarm, &Alarm::statusChanged, this, &TForm1::showStatus);
    // An alarm that did not ring is told as soon as the computer is back; no box, which could
    // itself wake someone. One named at start-up waits in the row of a window not yet shown,
    // which comes up as the start has it (minimised at login).
    connect(&m_alarm, &Alarm::missedAlarms, this, [this] {
        if (m_started)
            m_services.windowSystem.bringToFront(this);
    });
    connect(&m_alarm, &Alarm::cannotWakeOnArming, this,
            [this, guard](const WakeStatus& status) { guard([&] { warnCannotWake(status); }); });
    connect(&m_alarm, &Alarm::testLoadingChanged, ui->Button4, [this](bool loading) {
        ui->Button4->setText(loading ? QStringLiteral("読み込み中...") : QStringLiteral("テスト"));
    });
    connect(&m_alarm, &Alarm::testFailed, this,
            [guard](const QString& name) { guard([&] { throw cannotOpenError(name); }); });
}

void TForm1::run(void (TForm1::*handler)()) {
    guarded(m_services.dialogs, [this, handler] { (this->*handler)(); });
}

// ---- The about box ----

void TForm1::About1Click() {
    TAboutBox box(this);
    box.exec();
}

// ---- Start at login ----

void TForm1::LoginStart1Click() {
    LoginStart& entry = m_services.loginStart;
    const QString failure = ui->LoginStart1->isChecked() ? entry.turnOn() : entry.turnOff();
    showLoginStart();
    if (!failure.isEmpty())
        throw FileError(failure.toStdString());
}

void TForm1::showLoginStart() {
    ui->LoginStart1->setChecked(m_services.loginStart.isOn());
}

// ---- Alarm slots ----

QString TForm1::JudgeInt(const QString& text, int limit) {
    const auto n = parseTimeField(text, limit);
    // Always two digits: a slot must be exactly HHMM to ever equal the clock.
    return n ? twoDigits(*n) : NoField;
}

int TForm1::selectedSlotIndex() const {
    return ui->ComboBox1->findText(ui->ComboBox1->currentText(), Qt::MatchExactly);
}

QLabel* TForm1::slotLabel(int index) const {
    return findChild<QLabel*>(QStringLiteral("Label_Set_time%1").arg(index + 1));
}

void TForm1::ComboBox1Change() {
    const int i = selectedSlotIndex();
    if (i < 0 || i >= AlarmSchedule::SlotCount)
        return;
    ui->Edit_h->setText(HourOfTime(m_alarm.schedule().slot(i)));
    ui->Edit_m->setText(MinuteOfTime(m_alarm.schedule().slot(i)));
}

void TForm1::Label9Click() {
    m_alarm.dismissMissed();
    const int k = selectedSlotIndex();
    if (k < 0)
        return;
    const QString h = JudgeInt(ui->Edit_h->text(), HourLimit);
    const QString m = JudgeInt(ui->Edit_m->text(), MinuteLimit);
    if (h == NoField || m == NoField) {
        m_services.dialogs.message(QStringLiteral("時刻の入力が不正です。"));
        return;
    }
    ui->Edit_h->setText(h);
    ui->Edit_m->setText(m);
    m_alarm.setSlot(k, QTime(h.toInt(), m.toInt()));
    ui->ComboBox1->setCurrentIndex((k + 1) % AlarmSchedule::SlotCount);
    Timer1Timer();
    keepChange();
}

void TForm1::Label10Click() {
    const int k = selectedSlotIndex();
    if (k < 0)
        return;
    m_alarm.clearSlot(k);
    ui->ComboBox1->setCurrentIndex((k + 1) % AlarmSchedule::SlotCount);
    keepChange();
}

// ---- Clock tick and arming ----

void TForm1::Button1Click() {
    m_alarm.dismissMissed();
    if (!m_alarm.hasSoundFile()) {
        m_services.dialogs.warning(
            QStringLiteral("実行するファイルがありません\n\r設定してください"));
        for (QLabel* label :
             {ui->Label_Set_time1, ui->Label_Set_time2, ui->Label_Set_time3, ui->Label_Now_time})
            label->setText(clockText(std::nullopt));
        return;
    }
    if (m_alarm.schedule().isEmpty())
        m_services.dialogs.warning(QStringLiteral("時刻が設定されていません\n\r設定してください"));
    TimerON();
}

void TForm1::TimerON() {
    const QTime now = m_alarm.now().time();
    m_alarm.arm(m_started ? Arming::ByPerson : Arming::AtStart);
    // The countdown shows at once rather than at the next tick, up to 10 s later; no tick
    // runs here, since a tick may ring.
    const QTime minute(now.hour(), now.minute());
    showTick({minute, m_alarm.ComputeUntilRing(minute)});
    if (m_alarm.level().position() == 0)
        m_services.dialogs.warning(
            QStringLiteral("音量が 0 です\n\rアラームが鳴っても聞こえません"));
    // At start-up the sound system is not ready yet: the window shows first, and the answer
    // comes when it does.
    if (m_started)
        checkSound(true);
    else
        m_warnAtAnswer = true;
}

void TForm1::warnCannotWake(const WakeStatus& status) {
    QString text = QStringLiteral("スリープ中は起こせません\n\rスリープするとアラームが鳴りません");
    if (!status.reason.isEmpty())
        text += QStringLiteral("\n\r") + status.reason;
    m_services.dialogs.warning(text);
}

void TForm1::checkSound(bool warn) {
    m_alarm.checkSound();
    if (warn)
        warnIfCannotBeHeard();
}

void TForm1::warnIfCannotBeHeard() {
    if (m_alarm.soundState() == SoundState::Ready)
        return;
    QString text =
        QStringLiteral("サウンドを再生できません\n\rアラームが聞こえない可能性があります");
    // Nothing the person does to the sound server helps then: say what is really wrong.
    if (m_alarm.soundState() == SoundState::NoModule)
        text += QStringLiteral("\n\r") + m_alarm.soundProblem();
    m_services.dialogs.warning(text);
}

void TForm1::Timer1Timer() {
    m_alarm.tick();
}

// ---- Sound ----

void TForm1::OnTimePlayFile() {
    // Whoever is woken must not have to hunt for "ストップ".
    m_services.windowSystem.bringToFront(this);
    // Each beat asks whether the sound is heard, so the bell stops as soon as it is.
    m_bell->start();
}

void TForm1::ringBellInstead() {
    if (!m_alarm.isPlaying())
        m_bell->stop();
    else if (m_alarm.soundState() != SoundState::Ready)
        m_services.windowSystem.ringBell();
}

void TForm1::Button4Click() {
    if (m_alarm.isPlaying() || m_alarm.isLoadingTest())
        return;
    if (!m_alarm.hasSoundFile()) {
        m_services.dialogs.message(FileMissing);
        return;
    }
    m_alarm.test(m_alarm.soundFile());
}

void TForm1::StopPlay() {
    m_alarm.stop();
}

void TForm1::Button3Click() {
    m_alarm.dismissMissed();
    m_alarm.cancelTest();
    if (!m_alarm.isPlaying())
        return;
    if (ui->CheckBox1->isChecked()) {
        TForm2 challenge(m_alarm.typingText(), m_services.dialogs, this);
        connect(&challenge, &TForm2::typedThrough, this, [this] { run(&TForm1::StopPlay); });
        challenge.exec();
        return;
    }
    StopPlay();
}

void TForm1::Button2Click() {
    const QString name =
        m_services.dialogs.openFile(this, QStringLiteral("WAVEファイル(*.wav)|*.wav"));
    if (name.isEmpty())
        return;
    // No line of the settings file can hold it, so it could never be kept.
    if (name.contains(u'\n') || name.contains(u'\r')) {
        m_services.dialogs.warning(QStringLiteral(
            "ファイル名に改行が含まれているため使えません\n\r別のファイルを選んでください"));
        return;
    }
    if (!QFileInfo(name).isFile()) {
        m_services.dialogs.message(FileMissing);
        return;
    }
    m_alarm.setSoundFile(QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath()));
    showSoundFile();
    keepChange();
}

void TForm1::TrackBar1Change() {
    m_alarm.setLevel(VolumeLevel(ui->TrackBar1->value()));
    ui->Label6->setText(QString::number(m_alarm.level().position()));
    // A drag is kept once it ends, not at every step.
    if (!ui->TrackBar1->isSliderDown())
        keepChange();
}

// ---- Typing mode ----

void TForm1::N1Click() {
    openTypingEditor();
}

void TForm1::CheckBox1Click() {
    if (ui->CheckBox1->isChecked() && m_alarm.typingText().isEmpty())
        openTypingEditor();
    keepChange();
}

void TForm1::openTypingEditor() {
    TForm3 editor(m_alarm.typingText(), m_services.dialogs, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    m_alarm.setTypingText(editor.text());
    keepChange();
}
