#pragma once

// The command lines of sklad and sklad-cli and of sklad-cli's commands, read
// with QCommandLineParser and answered in Russian: the help text, the version,
// and a wrong option reported with the usage line.
//
//   CommandLine line(QStringLiteral("sklad"), QStringLiteral("[параметры] [ПАПКА]"), description);
//   line.addArgument(QStringLiteral("ПАПКА"), QStringLiteral("папка с таблицами склада"));
//   const CommandLine::Outcome outcome = line.parse(arguments);
//   if (outcome != CommandLine::Outcome::Run)
//       return line.report(outcome);  // help or version (0), or the error and the usage (2)

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace sklad {

// The project's version, as CMake's project() gives it ("1.0.0").
QString programVersion();

class CommandLine {
public:
    // `usage` follows the program name in the usage line; `description` is
    // the paragraph under it in the help. Every command line takes -h/--help
    // and -v/--version.
    CommandLine(QString program, QString usage, QString description);

    // An option; its description is shown in the help. Hidden options
    // (QCommandLineOption::HiddenFromHelp) are read but not shown.
    void addOption(const QCommandLineOption& option);
    // A plain argument, for the help; as many plain arguments are taken as
    // are added.
    void addArgument(const QString& name, const QString& description);
    // A command line of commands: the first plain argument names a command,
    // and it and every argument after it, options included, are plain
    // arguments (the command's own), as many as there are.
    void setCommands() { m_commands = true; }
    // A section at the end of the help: a heading and its lines.
    void addSection(const QString& heading, const QString& text);

    enum class Outcome { Run, Help, Version, Error };
    // Reads `arguments`, the program's name first (QCoreApplication::arguments()).
    // Help and version win over an error elsewhere on the line.
    Outcome parse(const QStringList& arguments);

    // After Outcome::Error: what is wrong, in Russian ("неизвестный параметр «--x»").
    const QString& errorText() const { return m_error; }
    bool isSet(const QString& name) const { return m_parser.isSet(name); }
    QString value(const QString& name) const { return m_parser.value(name); }
    // The plain arguments, in order.
    QStringList arguments() const { return m_parser.positionalArguments(); }

    QString usageLine() const;    // "Использование: sklad [параметры] [ПАПКА]"
    QString helpText() const;     // the usage line, the description, arguments, options, sections
    QString versionText() const;  // "sklad 1.0.0"

    // What a program's main does with an outcome other than Run: prints the
    // help or the version to standard output and returns 0, or prints the
    // error with the usage line to standard error and returns 2.
    int report(Outcome outcome) const;

private:
    QString m_program;
    QString m_usage;
    QString m_description;
    QCommandLineParser m_parser;
    std::vector<QCommandLineOption> m_options;
    std::vector<std::pair<QString, QString>> m_arguments;
    std::vector<std::pair<QString, QString>> m_sections;
    bool m_commands = false;
    QString m_error;
};

// Writes a text and a line end to standard output or standard error, in UTF-8.
void printOut(const QString& text);
void printError(const QString& text);

}  // namespace sklad
