#pragma once

// The one way the tests run another program: the tool, a helper of the
// tests, python3, LibreOffice, pdftotext. It waits for the program's end,
// then gives its exit code and both outputs; a program that crashed or did
// not end in time gives the code -1 (and, when it did not end, says so in
// `err`), which fails every check of the code.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace sklad::testing {

// What run() does besides starting the program, each set by its own call:
// run(program, args, RunOptions().removing({"LANG"}).inFolder(dir)).
struct RunOptions {
    // The environment the program gets: this process's unless given, then
    // `removeVariables` taken out of it and `setVariables` ("NAME=value") put in.
    std::optional<QProcessEnvironment> environment;
    QStringList removeVariables;
    QStringList setVariables;
    QString workingDirectory;    // this process's unless given
    QString standardOutputFile;  // the standard output into this file instead
    int timeoutMs = 120000;

    RunOptions& withEnvironment(const QProcessEnvironment& e)
    {
        environment = e;
        return *this;
    }
    RunOptions& removing(const QStringList& names)
    {
        removeVariables += names;
        return *this;
    }
    RunOptions& setting(const QStringList& variables)
    {
        setVariables += variables;
        return *this;
    }
    RunOptions& inFolder(const QString& folder)
    {
        workingDirectory = folder;
        return *this;
    }
    RunOptions& outputTo(const QString& file)
    {
        standardOutputFile = file;
        return *this;
    }
    RunOptions& timeout(int ms)
    {
        timeoutMs = ms;
        return *this;
    }
};

struct Run {
    int code = -1;  // the exit code; -1 when the program crashed or did not end in time
    QByteArray out;
    QString err;
    QString outText() const { return QString::fromUtf8(out); }
};

inline Run run(const QString& program, const QStringList& args, const RunOptions& options = {})
{
    QProcess p;
    QProcessEnvironment env = options.environment.value_or(QProcessEnvironment::systemEnvironment());
    for (const QString& name : options.removeVariables)
        env.remove(name);
    for (const QString& variable : options.setVariables)
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    p.setProcessEnvironment(env);
    if (!options.workingDirectory.isEmpty())
        p.setWorkingDirectory(options.workingDirectory);
    if (!options.standardOutputFile.isEmpty())
        p.setStandardOutputFile(options.standardOutputFile);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(options.timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("%1 did not finish").arg(program);
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

}  // namespace sklad::testing
