#include "MainWindow.h"

#include "Accessibility.h"
#include "Clock.h"
#include "Dialogs.h"
#include "ErrorGuard.h"
#include "FormStyle.h"
#include "IniFile.h"
#include "Sound.h"
#include "StrToInt.h"
#include "TextFile.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "WindowSystem.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPalette>
#include <QStandardPaths>

namespace {

const QString Unset = QStringLiteral("----");
const QString NoTime = QStringLiteral("--:--");
const QString NoFile = QStringLiteral("設定されていません");
const QString FirstStartTypingText = QStringLiteral(
    "おはようございます。もう起床時刻なので布団から出ました。アラームを止めても戻りません。");
const QString FileMissing = QStringLiteral("ファイルが存在しません");
const QString Form = QStringLiteral("Form");
const QString Options = QStringLiteral("Options");

bool fileExists(const QString& name) {
    return !name.isEmpty() && QFileInfo(name).isFile();
}

QString twoDigits(int n) {
    return n < 10 ? QStringLiteral("0%1").arg(n) : QString::number(n);
}

} // namespace

TForm1::TForm1(const Services& services, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TForm1), m_services(services) {
    // Styled before its widgets exist, so their text is laid out once, in the form's font.
    applyFormStyle(this);
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // "バージョン情報" is a command of its own on the menu bar, not a menu.
    ui->MainMenu1->addAction(ui->About1);

    QPalette white = ui->Panel2->palette();
    white.setColor(QPalette::Window, Qt::white);
    ui->Panel2->setPalette(white);
    for (QWidget* label : {ui->Label9, ui->Label10}) {
        setLabelColour(label, QPalette::Dark);
        label->installEventFilter(this);
    }
    ui->Label_File->installEventFilter(this);
    for (QLabel* label : {ui->Label9, ui->Label10})
        exposeAsButton(label);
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

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setSingleShot(true);
    Timer1.setTimerType(Qt::PreciseTimer);
    connect(&Timer1, &QTimer::timeout, this, [this] {
        scheduleTick(true);
        run(&TForm1::Timer1Timer);
    });

    connect(ui->ComboBox1, &QComboBox::activated, this, [this] { run(&TForm1::ComboBox1Change); });
    connect(ui->ComboBox1->lineEdit(), &QLineEdit::textEdited, this,
            [this] { run(&TForm1::ComboBox1Change); });
    connect(ui->TrackBar1, &QSlider::valueChanged, this, [this] { run(&TForm1::TrackBar1Change); });
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [this] { run(&TForm1::CheckBox1Click); });
    connect(ui->Button1, &QPushButton::clicked, this, [this] { run(&TForm1::Button1Click); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { run(&TForm1::Button2Click); });
    connect(ui->Button3, &QPushButton::clicked, this, [this] { run(&TForm1::Button3Click); });
    connect(ui->Button4, &QPushButton::clicked, this, [this] { run(&TForm1::Button4Click); });
    connect(ui->N1, &QAction::triggered, this, [this] { run(&TForm1::N1Click); });
    connect(ui->Exit2, &QAction::triggered, this, [this] { run(&TForm1::Exit2Click); });
    connect(ui->About1, &QAction::triggered, this, [this] { run(&TForm1::About1Click); });

    ui->ComboBox1->setFocus();
    move(235, 454);
    run(&TForm1::FormCreate);
}

TForm1::~TForm1() {
    run(&TForm1::FormDestroy);
    delete ui;
}

void TForm1::FormDestroy() {
    // The user's volume must come back even when the program ends mid-alarm.
    if (Playing)
        StopPlay();
    WriteSetting();
}

void TForm1::run(void (TForm1::*handler)()) {
    guarded(dialogs(), [this, handler] { (this->*handler)(); });
}

void TForm1::FormCreate() {
    m_services.windowSystem.removeSizeCommand(this);
    ExeDir = m_services.exeDir;
    m_settingsDir = settingsFolder(ExeDir);
    IniFileName = m_settingsDir + QStringLiteral("Orvane.ini");
    SetTime[1] = SetTime[2] = SetTime[3] = Unset;
    if (QFileInfo::exists(IniFileName)) {
        ReadSetting();
    } else {
        ui->CheckBox1->setChecked(false);
        TypingText = FirstStartTypingText;
        m_services.sound.getVolume(SavedVolume);
        ui->TrackBar1->setValue(static_cast<int>(SavedVolume / 16843009u));
    }
    Button1Click();
    Timer1Timer();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A close that failed is not completed: the window stays open.
    if (guarded(dialogs(), [this] { FormClose(); }))
        event->accept();
    else
        event->ignore();
}

void TForm1::FormClose() {
    Button3Click();
    WriteSetting();
}

void TForm1::Exit2Click() {
    Button3Click();
    WriteSetting();
    // Ends the loop without a close event: the settings were just written.
    QCoreApplication::exit(0);
}

void TForm1::About1Click() {
    showFreshModal(
        AboutBox, [](TAboutBox&) {}, this);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    if (label == ui->Label_File) {
        if (event->type() == QEvent::MouseButtonDblClick)
            run(&TForm1::Button2Click);
        return false;
    }
    if (label != ui->Label9 && label != ui->Label10)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        setLabelColour(label, QPalette::Light);
        break;
    case QEvent::Leave:
        setLabelColour(label, QPalette::Dark);
        break;
    case QEvent::MouseButtonPress:
        setLabelColour(label, QPalette::Shadow);
        break;
    case QEvent::MouseButtonRelease: {
        setLabelColour(label, QPalette::Light);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            label->rect().contains(mouse->position().toPoint()))
            pressLabelButton(label);
        break;
    }
    default:
        break;
    }
    return false;
}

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

void TForm1::pressLabelButton(QLabel* label) {
    if (label == ui->Label9)
        run(&TForm1::Label9Click);
    else if (label == ui->Label10)
        run(&TForm1::Label10Click);
}

void TForm1::setLabelColour(QWidget* label, int role) {
    QPalette p = label->palette();
    p.setColor(QPalette::Window, palette().color(static_cast<QPalette::ColorRole>(role)));
    label->setPalette(p);
}

// ---- Alarm slots ----

QString TForm1::JudgeInt(const QString& text, int limit) {
    const auto n = TryStrToInt(text);
    if (!n || *n >= limit || *n < 0)
        return QStringLiteral("--");
    // Always two digits: a slot must be exactly HHMM to ever equal the clock.
    return twoDigits(*n);
}

QString TForm1::HourOfTime(const QString& slot) {
    return slot.mid(0, 2);
}

QString TForm1::MinuteOfTime(const QString& slot) {
    return slot.mid(2, 2);
}

int TForm1::selectedSlotIndex() const {
    return ui->ComboBox1->findText(ui->ComboBox1->currentText(), Qt::MatchExactly);
}

void TForm1::ComboBox1Change() {
    const int i = selectedSlotIndex();
    if (i < 0 || i > 2)
        return;
    ui->Edit_h->setText(HourOfTime(SetTime[i + 1]));
    ui->Edit_m->setText(MinuteOfTime(SetTime[i + 1]));
}

void TForm1::Label9Click() {
    const int k = selectedSlotIndex();
    if (k < 0)
        return;
    const QString h = JudgeInt(ui->Edit_h->text(), 24);
    const QString m = JudgeInt(ui->Edit_m->text(), 60);
    if (h == QLatin1String("--") || m == QLatin1String("--")) {
        dialogs().message(QStringLiteral("時刻の入力が不正です。"));
        return;
    }
    ui->Edit_h->setText(h);
    ui->Edit_m->setText(m);
    SetTime[k + 1] = ui->Edit_h->text() + ui->Edit_m->text();
    findChild<QLabel*>(QStringLiteral("Label_Set_time%1").arg(k + 1))
        ->setText(ui->Edit_h->text() + u':' + ui->Edit_m->text());
    ui->ComboBox1->setCurrentIndex((k + 1) % 3);
    Timer1Timer();
}

void TForm1::Label10Click() {
    const int k = selectedSlotIndex();
    if (k < 0)
        return;
    SetTime[k + 1] = Unset;
    findChild<QLabel*>(QStringLiteral("Label_Set_time%1").arg(k + 1))->setText(NoTime);
    ui->ComboBox1->setCurrentIndex((k + 1) % 3);
}

// ---- Clock tick and arming ----

void TForm1::Button1Click() {
    if (!fileExists(ui->Label_File->text())) {
        dialogs().warning(QStringLiteral("実行するファイルがありません\n\r設定してください"));
        for (QLabel* label :
             {ui->Label_Set_time1, ui->Label_Set_time2, ui->Label_Set_time3, ui->Label_Now_time})
            label->setText(NoTime);
        return;
    }
    if (SetTime[1] == Unset && SetTime[2] == Unset && SetTime[3] == Unset)
        dialogs().warning(QStringLiteral("時刻が設定されていません\n\r設定してください"));
    TimerON();
}

void TForm1::TimerON() {
    ui->Label_Now_time->setText(m_services.clock.now().toString(QStringLiteral("hh:mm")));
    // Enabling an enabled timer must not move its ticks.
    if (!Timer1.isActive())
        scheduleTick(false);
}

int TForm1::msecsToNextTick(const QDateTime& now, bool justTicked) {
    // Aim just past each ten-second mark of the wall clock, so an alarm starts right after
    // its minute begins and a clock that jumps is followed at the next tick.
    constexpr qint64 period = 10000;
    constexpr qint64 pastMark = 20;
    const qint64 phase = ((now.toMSecsSinceEpoch() - pastMark) % period + period) % period;
    qint64 delay = period - phase;
    // A timer that fired a little early must not tick twice for one mark.
    if (justTicked && delay < 1000)
        delay += period;
    return static_cast<int>(delay);
}

void TForm1::scheduleTick(bool justTicked) {
    Timer1.start(msecsToNextTick(m_services.clock.now(), justTicked));
}

void TForm1::Timer1Timer() {
    const QDateTime now = m_services.clock.now();
    const QString hh = now.toString(QStringLiteral("hh"));
    const QString nn = now.toString(QStringLiteral("mm"));
    ui->Label_Now_time->setText(hh + u':' + nn);
    NowTime = hh + nn;
    ComputeUntilRing();
    for (int i = 1; i <= 3; ++i) {
        if (SetTime[i] == NowTime) {
            if (RungTime != NowTime) {
                OnTimePlayFile();
                RungTime = SetTime[i];
            }
            return;
        }
    }
    RungTime = Unset;
}

void TForm1::ComputeUntilRing() {
    QList<int> d;
    for (int i = 1; i <= 3; ++i) {
        if (SetTime[i] == Unset)
            continue;
        const int slotHour = StrToInt(HourOfTime(SetTime[i]));
        const int slotMinute = StrToInt(MinuteOfTime(SetTime[i]));
        const int nowHour = StrToInt(HourOfTime(NowTime));
        const int nowMinute = StrToInt(MinuteOfTime(NowTime));
        d.append((slotHour * 60 + slotMinute) - (nowHour * 60 + nowMinute));
    }
    if (d.isEmpty()) {
        ui->Label12->setText(NoTime);
        return;
    }
    const auto allNegative = std::all_of(d.cbegin(), d.cend(), [](int x) { return x < 0; });
    const auto noneNegative = std::all_of(d.cbegin(), d.cend(), [](int x) { return x >= 0; });
    int r = 0;
    if (d.size() == 1) {
        r = d[0];
    } else if (d.size() == 2) {
        r = allNegative || noneNegative ? std::min(d[0], d[1]) : std::max(d[0], d[1]);
    } else if (allNegative || noneNegative) {
        r = *std::min_element(d.cbegin(), d.cend());
    } else {
        // Mixed signs: the nearest slot still strictly ahead today.
        QList<int> ahead;
        std::copy_if(d.cbegin(), d.cend(), std::back_inserter(ahead), [](int x) { return x > 0; });
        if (!ahead.isEmpty())
            r = *std::min_element(ahead.cbegin(), ahead.cend());
    }
    if (r < 0)
        r += 1440;
    ui->Label12->setText(twoDigits(r / 60) + u':' + twoDigits(r % 60));
}

// ---- Sound ----

void TForm1::WaveVolume(int v) {
    m_services.sound.setVolume(static_cast<quint32>(v) * 16843009u);
}

void TForm1::VolToDef() {
    m_services.sound.setVolume(SavedVolume);
}

void TForm1::OnTimePlayFile() {
    // While a sound plays the device holds our own level, not the user's: keep the saved one.
    if (!Playing)
        m_services.sound.getVolume(SavedVolume);
    WaveVolume(ui->TrackBar1->value());
    m_services.sound.playFileLoop(ui->Label_File->text().toStdString());
    Playing = true;
    ui->CheckBox1->setEnabled(false);
}

void TForm1::Button4Click() {
    if (Playing)
        return;
    const QString name = ui->Label_File->text();
    if (!fileExists(name)) {
        dialogs().message(FileMissing);
        return;
    }
    ui->Button4->setText(QStringLiteral("読み込み中..."));
    m_services.sound.getVolume(SavedVolume);
    ui->Button4->repaint();
    TestStream = std::make_unique<QByteArray>();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        TestStream.reset();
        ui->Button4->setText(QStringLiteral("テスト"));
        throw cannotOpenError(name);
    }
    *TestStream = file.readAll();
    file.close();
    WaveVolume(ui->TrackBar1->value());
    ui->Button4->setText(QStringLiteral("テスト"));
    m_services.sound.playMemoryLoop(TestStream->constData(),
                                    static_cast<std::size_t>(TestStream->size()));
    Playing = true;
    ui->CheckBox1->setEnabled(false);
}

void TForm1::StopPlay() {
    m_services.sound.stop();
    VolToDef();
    Playing = false;
    TestStream.reset();
    ui->CheckBox1->setEnabled(true);
}

void TForm1::Button3Click() {
    if (!Playing)
        return;
    if (ui->CheckBox1->isChecked()) {
        showFreshModal(
            Form2, [this](TForm2& form) { form.setTarget(TypingText); }, *this);
        return;
    }
    StopPlay();
}

void TForm1::Button2Click() {
    const QString name = dialogs().openFile(this, QStringLiteral("WAVEファイル(*.wav)|*.wav"));
    if (name.isEmpty())
        return;
    if (fileExists(name))
        ui->Label_File->setText(QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath()));
    else
        dialogs().message(FileMissing);
}

void TForm1::TrackBar1Change() {
    ui->Label6->setText(QString::number(ui->TrackBar1->value()));
}

// ---- Typing mode ----

void TForm1::N1Click() {
    openTypingEditor();
}

void TForm1::CheckBox1Click() {
    if (ui->CheckBox1->isChecked() && TypingText.isEmpty())
        openTypingEditor();
}

void TForm1::openTypingEditor() {
    showFreshModal(
        Form3, [this](TForm3& form) { form.setText(TypingText); }, *this);
}

// ---- Settings ----

QString TForm1::settingsFolder(const QString& exeDir) {
    // Installed where the user may not write, the settings could never be saved and the
    // window never closed: they go to the user's own configuration folder instead.
    if (QFileInfo(exeDir).isWritable())
        return exeDir;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u'/';
}

void TForm1::ReadSetting() {
    const IniFile ini(IniFileName);
    move(ini.readInteger(Form, QStringLiteral("left"), 270),
         ini.readInteger(Form, QStringLiteral("top"), 259));
    ui->TrackBar1->setValue(
        std::clamp(ini.readInteger(Options, QStringLiteral("vol"), 128), 0, 255));
    ui->Label_File->setText(ini.readString(Options, QStringLiteral("filename"), NoFile));
    ui->CheckBox1->setChecked(ini.readBool(Options, QStringLiteral("mode"), false));
    TypingText = ini.readString(Options, QStringLiteral("typing"), FirstStartTypingText);
    const QString typeFile = m_settingsDir + QStringLiteral("TYPE.ini");
    if (QFileInfo::exists(typeFile)) {
        // An unreadable typing text must not cost the alarm times: report it and go on.
        guarded(dialogs(), [&] { TypingText = readTypingText(typeFile); });
    }
    for (int i = 1; i <= 3; ++i) {
        // Slots are checked like an entry: one that could never equal the clock is unset.
        const QString h = JudgeInt(
            ini.readString(Options, QStringLiteral("hour%1").arg(i), QStringLiteral("--")), 24);
        const QString m = JudgeInt(
            ini.readString(Options, QStringLiteral("minute%1").arg(i), QStringLiteral("--")), 60);
        const bool set = h != QLatin1String("--") && m != QLatin1String("--");
        SetTime[i] = set ? h + m : Unset;
        findChild<QLabel*>(QStringLiteral("Label_Set_time%1").arg(i))
            ->setText(set ? h + u':' + m : NoTime);
    }
    ui->Edit_h->setText(HourOfTime(SetTime[1]));
    ui->Edit_m->setText(MinuteOfTime(SetTime[1]));
}

void TForm1::WriteSetting() {
    IniFile ini(IniFileName);
    ini.writeInteger(Form, QStringLiteral("left"), x());
    ini.writeInteger(Form, QStringLiteral("top"), y());
    ini.writeInteger(Options, QStringLiteral("vol"), ui->TrackBar1->value());
    ini.writeString(Options, QStringLiteral("filename"), ui->Label_File->text());
    for (int i = 1; i <= 3; ++i) {
        ini.writeString(Options, QStringLiteral("hour%1").arg(i), HourOfTime(SetTime[i]));
        ini.writeString(Options, QStringLiteral("minute%1").arg(i), MinuteOfTime(SetTime[i]));
    }
    ini.writeBool(Options, QStringLiteral("mode"), ui->CheckBox1->isChecked());
    QDir().mkpath(m_settingsDir);
    ini.save();
    writeTypingText(m_settingsDir + QStringLiteral("TYPE.ini"), TypingText);
}
