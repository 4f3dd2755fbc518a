#pragma once

#include <QChar>
#include <QDate>
#include <QString>

namespace sklad {

// The user's regional settings as far as the program uses them.
struct RegionalSettings {
    QChar decimalSeparator = u',';
    QChar dateSeparator = u'.';
    // Short date form: always day, month, year in this order, separated by
    // dateSeparator; the year has four digits when fourDigitYear is set.
    bool fourDigitYear = true;
    // Language of the locale the settings came from ("ru", "en", ...).
    QString language = QStringLiteral("ru");

    // Day.month.year with a four-digit year and a decimal comma.
    static RegionalSettings russian();
    // From LC_ALL, LC_NUMERIC, LC_TIME and LANG (first set wins, as in POSIX).
    // A C/POSIX locale, or one whose short date form is not day, month, year,
    // gives the Russian settings.
    static RegionalSettings fromEnvironment();

    // The short date form in QDate::toString notation, e.g. "dd.MM.yyyy".
    QString qtDateFormat() const;
};

// What the program asks of the system: today's date, the regional settings and
// the program folder (where the tables live). One instance for the whole run;
// tests pin each value.
class Services {
public:
    static Services& instance();

    QDate today() const;
    void pinToday(QDate date) { m_pinnedToday = date; }

    const RegionalSettings& regional() const { return m_regional; }
    void setRegional(const RegionalSettings& settings) { m_regional = settings; }

    // Absolute path of the program folder, always ending in '/'.
    const QString& programFolder() const { return m_programFolder; }
    void setProgramFolder(const QString& folder);

private:
    Services();
    QDate m_pinnedToday;
    RegionalSettings m_regional;
    QString m_programFolder;
};

inline Services& services()
{
    return Services::instance();
}

}  // namespace sklad
