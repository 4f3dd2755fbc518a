#include "services.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cstdlib>

namespace sklad {

RegionalSettings RegionalSettings::russian()
{
    return RegionalSettings{};
}

namespace {

// The locale name that governs a category, POSIX style: LC_ALL, then the
// category's own variable, then LANG.
QString localeNameFor(const char* category)
{
    for (const char* var : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(var);
        if (value && *value)
            return QString::fromLocal8Bit(value);
    }
    return QStringLiteral("C");
}

bool isPosixName(const QString& name)
{
    const QString base = name.section(u'.', 0, 0).section(u'@', 0, 0);
    return base.isEmpty() || base == u"C" || base == u"POSIX";
}

}  // namespace

RegionalSettings RegionalSettings::fromEnvironment()
{
    const QString timeName = localeNameFor("LC_TIME");
    const QString numericName = localeNameFor("LC_NUMERIC");
    if (isPosixName(timeName) || isPosixName(numericName))
        return russian();

    const QLocale timeLocale(timeName.section(u'.', 0, 0).section(u'@', 0, 0));
    const QLocale numericLocale(numericName.section(u'.', 0, 0).section(u'@', 0, 0));
    // A name Qt does not know gives its C locale: treat it as C.
    if (timeLocale.language() == QLocale::C || numericLocale.language() == QLocale::C)
        return russian();

    // The short date form must be day, month, year; find the order and the separator.
    const QString format = timeLocale.dateFormat(QLocale::ShortFormat);
    const qsizetype d = format.indexOf(u'd');
    const qsizetype m = format.indexOf(u'M');
    const qsizetype y = format.indexOf(u'y');
    if (d < 0 || m < 0 || y < 0 || !(d < m && m < y))
        return russian();

    RegionalSettings settings;
    settings.dateSeparator = u'.';
    for (qsizetype i = d; i < m; ++i) {
        const QChar c = format.at(i);
        if (c != u'd' && c != u' ') {
            settings.dateSeparator = c;
            break;
        }
    }
    settings.fourDigitYear = format.count(u'y') >= 4;
    const QString point = numericLocale.decimalPoint();
    settings.decimalSeparator = point.isEmpty() ? QChar(u',') : point.at(0);
    settings.language = QLocale::languageToCode(timeLocale.language());
    return settings;
}

QString RegionalSettings::qtDateFormat() const
{
    const QString sep(dateSeparator);
    return QStringLiteral("dd") + sep + QStringLiteral("MM") + sep
           + (fourDigitYear ? QStringLiteral("yyyy") : QStringLiteral("yy"));
}

Services& Services::instance()
{
    static Services services;
    return services;
}

Services::Services() : m_regional(RegionalSettings::fromEnvironment())
{
    // The folder of the running executable, as the program expects by default.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    setProgramFolder(exe.exists() ? QFileInfo(exe.symLinkTarget()).absolutePath() : QDir::currentPath());
}

QDate Services::today() const
{
    return m_pinnedToday.isValid() ? m_pinnedToday : QDate::currentDate();
}

void Services::setProgramFolder(const QString& folder)
{
    QString path = QDir(folder).absolutePath();
    if (!path.endsWith(u'/'))
        path += u'/';
    m_programFolder = path;
}

}  // namespace sklad
