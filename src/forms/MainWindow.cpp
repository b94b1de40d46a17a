// SPDX-License-Identifier: MIT
#include "forms/MainWindow.h"

#include "alarm/Alarm.h"
#include "alarm/Clock.h"
#include "core/FileErrors.h"
#include "core/TimeText.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "forms/Unit3.h"
#include "log/Logging.h"
#include "platform/SleepInhibitor.h"
#include "platform/WindowSystem.h"
#include "ui/Accessibility.h"
#include "ui/Dialogs.h"
#include "ui/ErrorGuard.h"
#include "ui/FormStyle.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const QString NoFile = QStringLiteral("設定されていません");
const QString FileMissing = QStringLiteral("ファイルが存在しません");
const QString InvalidField = QStringLiteral("--");
const QPoint FirstStartPosition(235, 454);
constexpr int HourLimit = 24;
constexpr int MinuteLimit = 60;
constexpr int SliderMax = 255;
// A test of a bigger file plays it by name, as the alarm does, instead of from memory.
constexpr qint64 LargestTestImage = 64 * 1024 * 1024;

// A window placed where no screen shows its title bar could never be reached again.
bool onSomeScreen(const QPoint& topLeft) {
    const QRect titleBar(topLeft, QSize(100, 20));
    const auto screens = QGuiApplication::screens();
    return std::any_of(screens.cbegin(), screens.cend(), [&](const QScreen* screen) {
        return screen->availableGeometry().intersects(titleBar);
    });
}

bool fileExists(const QString& name) {
    return !name.isEmpty() && QFileInfo(name).isFile();
}

Volume sliderVolume(int value) {
    return Volume::both(static_cast<double>(value) / SliderMax);
}

// The slider once took the output's volume as one 32-bit word (right channel in the high half)
// divided by 0x01010101, so the right channel decides; a first start still looks that way.
int sliderFromVolume(const Volume& volume) {
    const auto half = [](double level) {
        return static_cast<quint32>(std::clamp(std::lround(level * 0xFFFF), 0L, 0xFFFFL));
    };
    return static_cast<int>((half(volume.right) << 16 | half(volume.left)) / 0x01010101u);
}

} // namespace

TForm1::TForm1(Alarm& alarm, const Services& services, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TForm1), m_alarm(alarm), m_services(services) {
    // Styled before its widgets exist, so their text is laid out once, in the form's font.
    applyFormStyle(this);
    ui->setupUi(this);
    showLabelsAsPlainText(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // "バージョン情報" is a command of its own on the menu bar, not a menu.
    ui->MainMenu1->addAction(ui->About1);

    QPalette white = ui->Panel2->palette();
    white.setColor(QPalette::Window, Qt::white);
    ui->Panel2->setPalette(white);
    QPalette alert = ui->Label_SoundState->palette();
    alert.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
    ui->Label_SoundState->setPalette(alert);
    for (ClickableLabel* label : {ui->Label9, ui->Label10}) {
        label->setButtonLook(true);
        exposeAsButton(label);
    }
    exposeAsValue(ui->Label_Set_time1, QStringLiteral("時刻①"));
    exposeAsValue(ui->Label_Set_time2, QStringLiteral("時刻②"));
    exposeAsValue(ui->Label_Set_time3, QStringLiteral("時刻③"));
    exposeAsValue(ui->Label_Now_time, ui->Label5->text());
    exposeAsValue(ui->Label12, ui->Label11->text());
    exposeAsValue(ui->Label_File, ui->Label4->text());
    exposeAsValue(ui->Label6, ui->Label7->text());
    // Linux screen readers name a drop-down by its label; Windows by the accessible name.
    ui->ComboBox1->setAccessibleName(ui->Label3->text());
    ui->Label8->setBuddy(ui->ComboBox1);
    ui->TrackBar1->setAccessibleName(ui->Label7->text());
    connect(ui->ComboBox1, &QComboBox::currentTextChanged, this, &TForm1::nameTimeBoxes);
    nameTimeBoxes();
    fitLabelsToText();

    connect(&m_alarm.playback, &Playback::soundStateChanged, this, &TForm1::showSoundState);
    connect(&m_alarm.testLoader, &SoundFileLoader::loaded, this, [this](const QByteArray& image) {
        guarded(m_services.dialogs, [&] { playLoadedTest(image); });
    });
    connect(&m_alarm.testLoader, &SoundFileLoader::failed, this, [this](const QString& name) {
        guarded(m_services.dialogs, [&] { testLoadFailed(name); });
    });
    connect(&m_alarm.ticker, &WallClockTicker::ticked, this, [this] { run(&TForm1::Timer1Timer); });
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
    connect(ui->Exit2, &QAction::triggered, this, [this] { run(&TForm1::Exit2Click); });
    connect(ui->About1, &QAction::triggered, this, [this] { run(&TForm1::About1Click); });

    // A logout asks first; once it goes ahead there is no time for questions.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { endQuietly(); });

    ui->ComboBox1->setFocus();
    move(FirstStartPosition);
    run(&TForm1::FormCreate);
}

TForm1::~TForm1() {
    run(&TForm1::FormDestroy);
    m_services.sleepInhibitor.release();
    delete ui;
}

void TForm1::run(void (TForm1::*handler)()) {
    guarded(m_services.dialogs, [this, handler] { (this->*handler)(); });
}

// ---- Start and end ----

void TForm1::FormCreate() {
    m_services.windowSystem.removeSizeCommand(this);
    // Settings that cannot be read are reported, and start-up goes on as a first start would:
    // an alarm program that stops here never rings.
    const bool read =
        m_alarm.settings.exists() && guarded(m_services.dialogs, [this] { ReadSetting(); });
    if (!read) {
        ui->CheckBox1->setChecked(false);
        m_alarm.typingText = defaultTypingText();
        // A volume that cannot be read is no reason for a silent slider.
        const auto volume = m_alarm.playback.outputVolume();
        ui->TrackBar1->setValue(volume ? sliderFromVolume(*volume) : SavedSettings().volume);
    }
    if (!m_alarm.soundFile.isEmpty() && !fileExists(m_alarm.soundFile)) {
        // The file may come back (a drive plugged in later); the alarm rings either way.
        m_services.dialogs.warning(
            QStringLiteral("再生するファイル %1 が見つかりません\n\r時刻には内蔵の音が鳴ります")
                .arg(m_alarm.soundFile));
        TimerON();
    } else {
        Button1Click();
    }
    Timer1Timer();
    m_started = true;
}

void TForm1::FormDestroy() {
    // The person's volume must come back even when the program ends mid-alarm.
    if (m_alarm.playback.isPlaying())
        StopPlay();
    if (!m_skipFinalWrite)
        WriteSetting();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A close that failed is not completed, unless the person would rather end without saving.
    if (guarded(m_services.dialogs, [this] { FormClose(); }) || mayEndWithoutSaving())
        event->accept();
    else
        event->ignore();
}

bool TForm1::mayEndWithoutSaving() {
    // A setting that cannot be written must not keep the program from ending; it is the
    // person's choice, after the error that says why. No is the default: the safe answer.
    m_skipFinalWrite = m_services.dialogs.confirm(QStringLiteral("設定を保存せずに終了しますか？"),
                                                  Dialogs::Answer::No);
    return m_skipFinalWrite;
}

void TForm1::FormClose() {
    Button3Click();
    WriteSetting();
}

void TForm1::Exit2Click() {
    Button3Click();
    if (!guarded(m_services.dialogs, [this] { WriteSetting(); }) && !mayEndWithoutSaving())
        return;
    // Ends the loop without a close event: the settings were just written.
    QCoreApplication::exit(0);
}

void TForm1::About1Click() {
    TAboutBox box(this);
    box.exec();
}

// ---- Layout ----

void TForm1::fitLabelsToText() {
    // Labels grow to their text, as the form designer's auto-sized labels do, so a font with
    // slightly wider glyphs never clips a time. Fixed-size labels keep their box.
    const QList<QLabel*> times{ui->Label_Set_time1, ui->Label_Set_time2, ui->Label_Set_time3,
                               ui->Label_Now_time, ui->Label12};
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label == ui->Label_File || label->autoFillBackground())
            continue;
        const QFontMetrics metrics = label->fontMetrics();
        int width = metrics.horizontalAdvance(label->text());
        if (times.contains(label))
            width = std::max(width, metrics.horizontalAdvance(QStringLiteral("00:00")));
        if (label == ui->Label6)
            width = std::max(width, metrics.horizontalAdvance(QStringLiteral("000")));
        if (width <= label->width())
            continue;
        QRect box = label->geometry();
        if (label->alignment() & Qt::AlignRight)
            box.setLeft(box.right() - width + 1);
        else
            box.setWidth(width);
        label->setGeometry(box);
    }
}

void TForm1::nameTimeBoxes() {
    // The boxes edit whichever slot the list shows; a screen reader says which.
    const int i = selectedSlotIndex();
    const QString slot = i < 0 ? QString() : ui->ComboBox1->itemText(i) + u'の';
    ui->Edit_h->setAccessibleName(slot + ui->Label1->text());
    ui->Edit_m->setAccessibleName(slot + ui->Label2->text());
}

// ---- Alarm slots ----

QString TForm1::JudgeInt(const QString& text, int limit) {
    const auto n = parseTimeField(text, limit);
    // Always two digits: a slot must be exactly HHMM to ever equal the clock.
    return n ? twoDigits(*n) : InvalidField;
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
    ui->Edit_h->setText(HourOfTime(m_alarm.schedule.slot(i)));
    ui->Edit_m->setText(MinuteOfTime(m_alarm.schedule.slot(i)));
}

void TForm1::Label9Click() {
    const int k = selectedSlotIndex();
    if (k < 0)
        return;
    const auto h = parseTimeField(ui->Edit_h->text(), HourLimit);
    const auto m = parseTimeField(ui->Edit_m->text(), MinuteLimit);
    if (!h || !m) {
        m_services.dialogs.message(QStringLiteral("時刻の入力が不正です。"));
        return;
    }
    const QTime time(*h, *m);
    m_alarm.schedule.set(k, time);
    ui->Edit_h->setText(HourOfTime(time));
    ui->Edit_m->setText(MinuteOfTime(time));
    slotLabel(k)->setText(clockText(time));
    ui->ComboBox1->setCurrentIndex((k + 1) % AlarmSchedule::SlotCount);
    Timer1Timer();
    keepChange();
}

void TForm1::Label10Click() {
    const int k = selectedSlotIndex();
    if (k < 0)
        return;
    m_alarm.schedule.clear(k);
    slotLabel(k)->setText(clockText(std::nullopt));
    ui->ComboBox1->setCurrentIndex((k + 1) % AlarmSchedule::SlotCount);
    keepChange();
}

// ---- Clock tick and arming ----

void TForm1::Button1Click() {
    if (!fileExists(m_alarm.soundFile)) {
        m_services.dialogs.warning(
            QStringLiteral("実行するファイルがありません\n\r設定してください"));
        for (QLabel* label :
             {ui->Label_Set_time1, ui->Label_Set_time2, ui->Label_Set_time3, ui->Label_Now_time})
            label->setText(clockText(std::nullopt));
        return;
    }
    if (m_alarm.schedule.isEmpty())
        m_services.dialogs.warning(QStringLiteral("時刻が設定されていません\n\r設定してください"));
    TimerON();
}

void TForm1::TimerON() {
    ui->Label_Now_time->setText(clockText(m_alarm.clock.now().time()));
    m_alarm.ticker.start();
    // Armed until the program ends: a computer asleep at the alarm's minute rings nothing.
    m_services.sleepInhibitor.hold(QStringLiteral("アラームが設定されています"));
    if (ui->TrackBar1->value() == 0)
        m_services.dialogs.warning(
            QStringLiteral("音量が 0 です\n\rアラームが鳴っても聞こえません"));
    // Asking the sound system may take a moment; at start-up the window shows first.
    if (m_started)
        checkSound(true);
    else
        QTimer::singleShot(0, this, [this] { run(&TForm1::checkSoundAtStart); });
}

void TForm1::checkSoundAtStart() {
    checkSound(true);
}

void TForm1::checkSound(bool warn) {
    const SoundState state = m_alarm.playback.probe();
    showSoundState(state);
    if (warn && state != SoundState::Ready)
        m_services.dialogs.warning(
            QStringLiteral("サウンドを再生できません\n\rアラームが聞こえない可能性があります"));
}

void TForm1::showSoundState(SoundState state) {
    ui->Label_SoundState->setVisible(state != SoundState::Ready);
    ui->Label_SoundState->setToolTip(state == SoundState::NoOutput
                                         ? QStringLiteral("出力する装置がありません")
                                         : QStringLiteral("サウンドシステムに接続できません"));
}

void TForm1::Timer1Timer() {
    const QDateTime now = m_alarm.clock.now();
    m_nowMinute = QTime(now.time().hour(), now.time().minute());
    ui->Label_Now_time->setText(clockText(m_nowMinute));
    ComputeUntilRing();
    // The mark goes as soon as the sound system is back, not only at the next arming.
    if (!ui->Label_SoundState->isHidden())
        checkSound(false);
    if (m_alarm.schedule.takeDue(now))
        OnTimePlayFile();
}

void TForm1::ComputeUntilRing() {
    // No countdown while the timer is off: nothing would ring at its end.
    const auto minutes =
        m_alarm.ticker.isActive() ? m_alarm.schedule.minutesUntilNext(m_nowMinute) : std::nullopt;
    ui->Label12->setText(minutes ? twoDigits(*minutes / 60) + u':' + twoDigits(*minutes % 60)
                                 : clockText(std::nullopt));
}

// ---- Sound ----

void TForm1::OnTimePlayFile() {
    m_alarm.playback.playFile(m_alarm.soundFile, sliderVolume(ui->TrackBar1->value()));
    ui->CheckBox1->setEnabled(false);
    // Whoever is woken must not have to hunt for "ストップ".
    m_services.windowSystem.bringToFront(this);
    checkSound(false);
}

void TForm1::Button4Click() {
    if (m_alarm.playback.isPlaying() || m_alarm.testLoader.isLoading())
        return;
    const QString name = m_alarm.soundFile;
    if (!fileExists(name)) {
        m_services.dialogs.message(FileMissing);
        return;
    }
    if (QFileInfo(name).size() > LargestTestImage) {
        m_alarm.playback.playFile(name, sliderVolume(ui->TrackBar1->value()));
        ui->CheckBox1->setEnabled(false);
        return;
    }
    // Read apart from the window, which answers meanwhile; "ストップ" cancels the reading.
    ui->Button4->setText(QStringLiteral("読み込み中..."));
    m_alarm.testLoader.load(name);
}

void TForm1::playLoadedTest(const QByteArray& image) {
    ui->Button4->setText(QStringLiteral("テスト"));
    // An alarm that started meanwhile goes first.
    if (m_alarm.playback.isPlaying())
        return;
    m_alarm.playback.playImage(image, sliderVolume(ui->TrackBar1->value()));
    ui->CheckBox1->setEnabled(false);
}

void TForm1::testLoadFailed(const QString& name) {
    ui->Button4->setText(QStringLiteral("テスト"));
    throw cannotOpenError(name);
}

void TForm1::StopPlay() {
    m_alarm.playback.stop();
    ui->CheckBox1->setEnabled(true);
}

void TForm1::Button3Click() {
    if (m_alarm.testLoader.isLoading()) {
        m_alarm.testLoader.cancel();
        ui->Button4->setText(QStringLiteral("テスト"));
    }
    if (!m_alarm.playback.isPlaying())
        return;
    if (ui->CheckBox1->isChecked()) {
        TForm2 challenge(m_alarm.typingText, m_services.dialogs, this);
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
    if (!fileExists(name)) {
        m_services.dialogs.message(FileMissing);
        return;
    }
    m_alarm.soundFile = QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath());
    showSoundFile();
    keepChange();
}

void TForm1::showSoundFile() {
    ui->Label_File->setText(m_alarm.soundFile.isEmpty() ? NoFile : m_alarm.soundFile);
}

void TForm1::TrackBar1Change() {
    ui->Label6->setText(QString::number(ui->TrackBar1->value()));
    // A drag is kept once it ends, not at every step.
    if (!ui->TrackBar1->isSliderDown())
        keepChange();
}

// ---- Typing mode ----

void TForm1::N1Click() {
    openTypingEditor();
}

void TForm1::CheckBox1Click() {
    if (ui->CheckBox1->isChecked() && m_alarm.typingText.isEmpty())
        openTypingEditor();
    keepChange();
}

void TForm1::openTypingEditor() {
    TForm3 editor(m_alarm.typingText, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    m_alarm.typingText = editor.text();
    keepChange();
}

// ---- Settings ----

void TForm1::ReadSetting() {
    const SavedSettings saved = m_alarm.settings.load();
    move(onSomeScreen(saved.position) ? saved.position : SavedSettings().position);
    ui->TrackBar1->setValue(saved.volume);
    m_alarm.soundFile = saved.soundFile;
    showSoundFile();
    ui->CheckBox1->setChecked(saved.typingMode);
    m_alarm.typingText = saved.typingText;
    if (m_alarm.settings.hasTypingTextFile()) {
        // An unreadable typing text must not cost the alarm times: report it and go on.
        guarded(m_services.dialogs,
                [this] { m_alarm.typingText = m_alarm.settings.loadTypingText(); });
    }
    for (int i = 0; i < AlarmSchedule::SlotCount; ++i) {
        if (saved.times[i])
            m_alarm.schedule.set(i, *saved.times[i]);
        else
            m_alarm.schedule.clear(i);
        slotLabel(i)->setText(clockText(saved.times[i]));
    }
    ui->Edit_h->setText(HourOfTime(saved.times[0]));
    ui->Edit_m->setText(MinuteOfTime(saved.times[0]));
}

void TForm1::endQuietly() {
    if (m_alarm.playback.isPlaying())
        StopPlay();
    try {
        WriteSetting();
    } catch (const std::exception& e) {
        qCWarning(lcWindow, "%s", e.what());
    }
    m_skipFinalWrite = true;
}

void TForm1::keepChange() {
    // Written at once, so that a change outlives an end that never reaches the close: a
    // logout, a kill, a power cut. Nothing is written while start-up is still reading.
    if (!m_started)
        return;
    try {
        WriteSetting();
        m_keepFailed = false;
    } catch (const std::exception& e) {
        qCWarning(lcWindow, "%s", e.what());
        // Shown once, not at every change; closing shows it again.
        if (!std::exchange(m_keepFailed, true))
            throw;
    }
}

void TForm1::WriteSetting() {
    SavedSettings s;
    s.position = pos();
    s.volume = ui->TrackBar1->value();
    s.soundFile = m_alarm.soundFile;
    s.typingMode = ui->CheckBox1->isChecked();
    s.typingText = m_alarm.typingText;
    for (int i = 0; i < AlarmSchedule::SlotCount; ++i)
        s.times[i] = m_alarm.schedule.slot(i);
    m_alarm.settings.save(s);
}
