// SPDX-License-Identifier: MIT
#include "platform/linux/LinuxLoginStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <exception>
#include <filesystem>
#include <system_error>

namespace {

const QString Command = QStringLiteral("orvane");
// Named after the application id, as the menu entry is.
const QString EntryName = QStringLiteral("io.github.orvane.Orvane.desktop");

// What takes a backslash inside an argument's quotes.
const QString EscapedInQuotes = QStringLiteral("\"`$\\");

QString quotedArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (EscapedInQuotes.contains(c))
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

// A value of type string: its backslashes and control characters escaped as the key file
// format asks, which a reader undoes before it reads the quotes.
QString stringValue(const QString& text) {
    QString value;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

QString unescapedStringValue(const QString& value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
        case 's':
            text += u' ';
            break;
        case 'n':
            text += u'\n';
            break;
        case 't':
            text += u'\t';
            break;
        case 'r':
            text += u'\r';
            break;
        default:
            text += value[i];
        }
    }
    return text;
}

// The keys of the [Desktop Entry] group, without the translated ones.
QHash<QString, QString> desktopEntryKeys(const QByteArray& bytes) {
    QHash<QString, QString> keys;
    bool inGroup = false;
    for (const QString& raw : QString::fromUtf8(bytes).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inGroup || line.startsWith(u'#') || equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!key.contains(u'[') && !keys.contains(key))
            keys.insert(key, line.mid(equals + 1).trimmed());
    }
    return keys;
}

QString sameFile(const QString& path) {
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

QString cannotWrite(const QString& path, const QString& reason) {
    return QStringLiteral("%1 に書き込めません\n%2").arg(path, reason);
}

} // namespace

QStringList execArguments(const QString& value) {
    const QString text = unescapedStringValue(value);
    QStringList arguments;
    QString argument;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < text.size() && EscapedInQuotes.contains(text[i + 1])) {
                argument += text[++i];
            } else {
                argument += c;
            }
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                arguments << argument;
            argument.clear();
            inArgument = false;
        } else {
            inArgument = true;
            if (c == u'"')
                quoted = true;
            else
                argument += c;
        }
    }
    if (quoted)
        return {};
    if (inArgument)
        arguments << argument;
    for (QString& each : arguments)
        each.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

LinuxLoginStart::LinuxLoginStart(QString program, WholeFileWriter write)
    : m_program(std::move(program)), m_write(std::move(write)) {}

QString LinuxLoginStart::entryPath() {
    // A relative XDG_CONFIG_HOME is not to be used, by the base directory rules.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/autostart/") + EntryName);
}

QString LinuxLoginStart::execValue() const {
    // The bare name only where the PATH finds this very file (the installed one, in /usr/bin,
    // which every login's PATH holds); a path is always quoted, whatever it holds.
    const QString program = sameFile(m_program);
    QString command =
        !program.isEmpty() && sameFile(QStandardPaths::findExecutable(Command)) == program
            ? Command
            : quotedArgument(QFileInfo(m_program).absoluteFilePath());
    return stringValue(command.replace(u'%', QStringLiteral("%%"))) + u' ' +
           QLatin1String(LoginStartArgument);
}

bool LinuxLoginStart::isOn() const {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QHash<QString, QString> keys = desktopEntryKeys(file.readAll());
    // What desktops take for an entry switched off, which starts nothing.
    if (keys.value(QStringLiteral("Hidden")) == QLatin1String("true") ||
        keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) == QLatin1String("false"))
        return false;
    const QStringList arguments = execArguments(keys.value(QStringLiteral("Exec")));
    if (arguments.isEmpty())
        return false;
    const QString started = arguments.first().contains(u'/')
                                ? arguments.first()
                                : QStandardPaths::findExecutable(arguments.first());
    const QString program = sameFile(m_program);
    return !program.isEmpty() && sameFile(started) == program;
}

QString LinuxLoginStart::turnOn() {
    const QString path = entryPath();
    std::error_code error;
    std::filesystem::create_directories(
        QFile::encodeName(QFileInfo(path).absolutePath()).toStdString(), error);
    if (error)
        return cannotWrite(path, QString::fromLocal8Bit(error.message()));
    const QByteArray entry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Orvane\n"
                             "Comment=Wake-up alarm, started at login\n"
                             "Comment[ja]=ログイン時に起動する目覚ましアラーム\n"
                             "Exec=" +
                             execValue().toUtf8() +
                             "\n"
                             "Icon=orvane\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n";
    // Replaced whole, a link in its place included: a link may lead anywhere, a file of the
    // system's say.
    try {
        m_write(path, entry);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

QString LinuxLoginStart::turnOff() {
    const QString path = entryPath();
    QFile file(path);
    if (!QFileInfo(path).isSymLink() && !file.exists())
        return {};
    if (!file.remove())
        return QStringLiteral("%1 を削除できません\n%2").arg(path, file.errorString());
    return {};
}

std::unique_ptr<LoginStart> createLoginStart(WholeFileWriter write) {
    return std::make_unique<LinuxLoginStart>(QCoreApplication::applicationFilePath(),
                                             std::move(write));
}
