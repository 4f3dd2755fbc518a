#pragma once

#include "data/services.h"
#include "support/python.h"
#include "support/run.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <vector>

#include <gtest/gtest.h>

namespace sklad::testing {

// The day every test runs on.
inline QDate pinnedToday()
{
    return QDate(2024, 3, 15);
}

// The settings of one test program's run in a folder of its own, also for
// the programs it starts: test programs run side by side (one program under
// three locales) never read what another one wrote there.
class OwnSettingsHome {
public:
    OwnSettingsHome() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path())); }
    OwnSettingsHome(const OwnSettingsHome&) = delete;
    OwnSettingsHome& operator=(const OwnSettingsHome&) = delete;

private:
    QTemporaryDir m_dir;
};

inline void pinRussianSettings()
{
    services().setRegional(RegionalSettings::russian());
    services().pinToday(pinnedToday());
}

// A fresh data folder that becomes the program folder for the test's life.
class DataFolder {
public:
    explicit DataFolder(const QString& name = QStringLiteral("Склад данные"))
    {
        m_path = m_root.path() + u'/' + name;
        QDir().mkpath(m_path);
        m_previous = services().programFolder();
        services().setProgramFolder(m_path);
    }
    ~DataFolder() { services().setProgramFolder(m_previous); }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    QString path() const { return m_path; }
    QString file(const QString& name) const { return m_path + u'/' + name; }

private:
    QTemporaryDir m_root;
    QString m_path;
    QString m_previous;
};

// Runs python3 with a script and arguments; returns standard output (UTF-8).
// Fails the test when python3 or the script fails.
inline QString runPython(const QString& script, const QStringList& args = {})
{
    const Run r = run(python3(), QStringList{QStringLiteral("-c"), script} + args, RunOptions());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return r.outText();
}

// The rows of a delimited text as python's csv module reads them: a reader
// nobody here wrote. `delimiter` is ',' for CSV, '\t' for a copied grid.
inline std::vector<QStringList> csvRowsByPython(const QByteArray& text, char delimiter = ',')
{
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    file.write(text);
    file.close();
    static const QString script = QStringLiteral(
        "import csv, json, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline=''), delimiter=sys.argv[2]))\n"
        "print(json.dumps(rows, ensure_ascii=False))");
    std::vector<QStringList> rows;
    const QJsonArray parsed = QJsonDocument::fromJson(
                                  runPython(script, {file.fileName(), QString(QChar::fromLatin1(delimiter))}).toUtf8())
                                  .array();
    for (const QJsonValue& row : parsed) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells << cell.toString();
        rows.push_back(cells);
    }
    return rows;
}

// The command-line tool built with the tests.
inline QString cliPath()
{
    return QString::fromLocal8Bit(qgetenv("SKLAD_CLI"));
}

}  // namespace sklad::testing
