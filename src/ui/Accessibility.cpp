// SPDX-License-Identifier: MIT
#include "ui/Accessibility.h"

#include "ui/ClickableLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace {

const char ButtonProperty[] = "orvaneAccessibleButton";
const char CaptionProperty[] = "orvaneAccessibleCaption";

class LabelButton : public QAccessibleWidget {
public:
    explicit LabelButton(ClickableLabel* label) : QAccessibleWidget(label, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<ClickableLabel*>(widget())->click();
    }
};

class ValueLabel : public QAccessibleWidget {
public:
    explicit ValueLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const auto* label = static_cast<QLabel*>(widget());
        if (t == QAccessible::Name)
            return label->property(CaptionProperty).toString() + QStringLiteral("　") +
                   label->text();
        if (t == QAccessible::Value)
            return label->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* labelFactory(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (!label)
        return nullptr;
    if (auto* button = qobject_cast<ClickableLabel*>(label);
        button && label->property(ButtonProperty).toBool())
        return new LabelButton(button);
    if (label->property(CaptionProperty).isValid())
        return new ValueLabel(label);
    return nullptr;
}

void installFactoryOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(labelFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// Qt may already have made a plain label interface (setText announces itself); drop it so
// the next query comes through our factory.
void forgetInterface(QLabel* label) {
    if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(label))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

void exposeAsButton(ClickableLabel* label) {
    installFactoryOnce();
    label->setProperty(ButtonProperty, true);
    forgetInterface(label);
}

void exposeAsValue(QLabel* label, const QString& caption) {
    installFactoryOnce();
    label->setProperty(CaptionProperty, caption);
    forgetInterface(label);
}

void announceValue(QLabel* label) {
    QAccessibleEvent nameChanged(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
    QAccessibleEvent alert(label, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
