#include "GeneralDate.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace hlv {

namespace {

QLocale formatLocale()
{
    // The C locale has no useful short date of its own; it reads like English (US).
    // The default locale is the system one unless the program (or a test) set another.
    const QLocale system;
    if (system.language() == QLocale::C) {
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return system;
}

// The locale and formats of the texts, worked out once per default locale and thread: a
// program writes thousands of dates in a row.
struct Formats
{
    QLocale system{QLocale::C};
    QLocale locale;
    QString date;
    QString time;
    QString full;
};

const Formats& formats()
{
    thread_local Formats cached;
    thread_local bool made = false;
    const QLocale system;
    if (made && system == cached.system) {
        return cached;
    }
    cached.system = system;
    cached.locale = formatLocale();
    cached.date = cached.locale.dateFormat(QLocale::ShortFormat);
    // A two-digit year cannot be read back unambiguously.
    if (!cached.date.contains(QStringLiteral("yyyy"))) {
        cached.date.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    }
    cached.time = cached.locale.timeFormat(QLocale::LongFormat);
    // Drop the time zone the long form may carry; keep hours, minutes, seconds, AM/PM.
    static const QRegularExpression zone(QStringLiteral("\\s*\\(?t+\\)?"));
    cached.time.remove(zone);
    cached.time = cached.time.trimmed();
    cached.full = cached.date + QLatin1Char(' ') + cached.time;
    made = true;
    return cached;
}

} // namespace

QString generalDateFormat()
{
    return formats().date;
}

QString generalTimeFormat()
{
    return formats().time;
}

QString generalDateText(const QDateTime& value)
{
    if (!value.isValid()) {
        return QString();
    }
    const Formats& f = formats();
    const QString date = f.locale.toString(value.date(), f.date);
    if (value.time() == QTime(0, 0)) {
        return date;
    }
    return date + QLatin1Char(' ') + f.locale.toString(value.time(), f.time);
}

QString generalTimeText(const QTime& value)
{
    const Formats& f = formats();
    return f.locale.toString(value, f.time);
}

QDateTime parseGeneralDate(const QString& text)
{
    const Formats& f = formats();
    const QString trimmed = text.trimmed();
    QDateTime full = f.locale.toDateTime(trimmed, f.full);
    if (full.isValid()) {
        return full;
    }
    const QDate date = f.locale.toDate(trimmed, f.date);
    if (date.isValid()) {
        return QDateTime(date, QTime(0, 0));
    }
    return {};
}

void readLocalTimeZoneOnce()
{
    if (!qEnvironmentVariableIsSet("TZ") && QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
        qputenv("TZ", ":/etc/localtime");
    }
}

} // namespace hlv
