// SPDX-License-Identifier: MIT
// How the main window looks, how it shows the alarm, and what a screen reader hears of it.
#include "forms/MainWindow.h"

#include "alarm/Alarm.h"
#include "core/TimeText.h"
#include "platform/Volume.h"
#include "ui/Accessibility.h"
#include "ui_MainWindow.h"

#include <QPalette>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace {

// Why a time passed unrung: in the row, after the time, and more fully in its tooltip. The row
// has no room for the program's name.
std::pair<QString, QString> missedTexts(MissedBecause because) {
    switch (because) {
    case MissedBecause::Sleep:
        return {QStringLiteral(" はスリープ中で鳴りませんでした"),
                QStringLiteral(" のアラームはスリープ中で鳴りませんでした")};
    case MissedBecause::ClockJump:
        return {QStringLiteral(" は時計が飛んで鳴りませんでした"),
                QStringLiteral(" のアラームは時計が飛んだため鳴りませんでした")};
    case MissedBecause::Closed:
        break;
    }
    return {QStringLiteral(" は閉じていて鳴りませんでした"),
            QStringLiteral(" のアラームは Orvane が閉じていたため鳴りませんでした")};
}

} // namespace

void TForm1::setUpWidgets() {
    // "バージョン情報" is a command of its own on the menu bar, not a menu.
    ui->MainMenu1->addAction(ui->About1);
    ui->TrackBar1->setRange(0, VolumeLevel::Max);
    // Marks at the two ends only: one at every step runs together into a dark bar.
    ui->TrackBar1->setTickInterval(VolumeLevel::Max);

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

void TForm1::showStatus(const AlarmStatus& status) {
    QLabel* row = ui->Label_SoundState;
    row->setVisible(status.kind != AlarmStatus::Kind::None);
    switch (status.kind) {
    case AlarmStatus::Kind::None:
        break;
    case AlarmStatus::Kind::Missed: {
        // The row has room for the last time only; its tooltip names them all.
        const auto [said, told] = missedTexts(status.because);
        row->setText(clockText(status.missed.last()) + said);
        QStringList times;
        for (const QTime& time : status.missed)
            times << clockText(time);
        row->setToolTip(times.join(u'、') + told);
        break;
    }
    case AlarmStatus::Kind::NoSound:
        row->setText(QStringLiteral("⚠ サウンドを再生できません"));
        row->setToolTip(status.sound == SoundState::NoOutput
                            ? QStringLiteral("出力する装置がありません")
                        : status.sound == SoundState::NoModule
                            ? status.reason
                            : QStringLiteral("サウンドシステムに接続できません"));
        break;
    case AlarmStatus::Kind::NoVolume:
        // Muted, the alarm may not be heard at all; at the person's own level, perhaps faintly.
        if (status.refusal == VolumeRefusal::Mute) {
            row->setText(QStringLiteral("⚠ ミュートを解除できません"));
            row->setToolTip(QStringLiteral(
                "出力のミュートを解除できないため、アラームが聞こえない可能性があります"));
        } else {
            row->setText(QStringLiteral("⚠ 音量を上げられません"));
            row->setToolTip(
                QStringLiteral("出力の音量を変えられないため、アラームは今の音量で鳴ります"));
        }
        break;
    case AlarmStatus::Kind::CannotWake:
        row->setText(QStringLiteral("⚠ スリープ中は起こせません"));
        row->setToolTip(status.reason);
        break;
    }
}

void TForm1::showSlot(int index) {
    slotLabel(index)->setText(clockText(m_alarm.schedule().slot(index)));
}

void TForm1::showTick(const AlarmTick& tick) {
    ui->Label_Now_time->setText(clockText(tick.minute));
    ui->Label12->setText(tick.countdown ? twoDigits(*tick.countdown / 60) + u':' +
                                              twoDigits(*tick.countdown % 60)
                                        : clockText(std::nullopt));
}

void TForm1::showSoundFile() {
    ui->Label_File->setText(m_alarm.soundFile().isEmpty() ? noSoundFileText()
                                                          : m_alarm.soundFile());
}

void TForm1::showLevel() {
    // The alarm's own level, not a change of the person's: nothing to keep.
    const QSignalBlocker fromTheAlarm(ui->TrackBar1);
    ui->TrackBar1->setValue(m_alarm.level().position());
    ui->Label6->setText(QString::number(m_alarm.level().position()));
}
