/*
 * Turns a program's arguments into an outcome and prints the Russian answer to it. Each option
 * goes both to the parser, which reads it, and to a list of its own, from which the help is built.
 * Options and plain arguments have to be added before parse(), which knows only the options
 * registered by then and takes the number of added arguments as its limit. parse() leaves the
 * error text behind, and report() turns the outcome into printed text and an exit code.
 */
#include "app/core/command_line.h"

#include "sklad_version.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace sklad {

QString programVersion()
{
    return QString::fromLatin1(projectVersion);
}

namespace {

// Used both to register the two options and to ask for them in parse(), so the names cannot drift
// apart.
const QString helpName = QStringLiteral("help");
const QString versionName = QStringLiteral("version");

// An option's name as it is written: "-h", "--help".
QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// How an option is written on the command line: "-h, --help", "--data ПАПКА".
QString spelled(const QCommandLineOption& option)
{
    QStringList names;
    for (const QString& name : option.names())
        names.push_back(dashed(name));
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += u' ' + option.valueName();
    return text;
}

// The argument as the user typed it for an option the parser did not know.
QString typedOption(const QStringList& arguments, const QString& name)
{
    for (const QString& a : arguments.mid(1)) {
        // The value is cut off before comparing: "--colour=red" is matched, and reported, as
        // "--colour".
        const QString bare = a.section(u'=', 0, 0);
        if (bare == u'-' + name || bare == QStringLiteral("--") + name)
            return bare;
    }
    // No argument matched, so the spelling is rebuilt from the name alone.
    return dashed(name);
}

// The parser's own English messages for an option's value, in Russian; the
// option named in them keeps its spelling.
QString russianParserError(const QString& english)
{
    // The option is the text between the first pair of single quotes; without such a pair it is
    // empty.
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    const QString option = quoted.match(english).captured(1);
    if (english.startsWith(QLatin1String("Missing value after")))
        return QStringLiteral("после «%1» нужно значение").arg(option);
    if (english.startsWith(QLatin1String("Unexpected value after")))
        return QStringLiteral("у параметра «%1» не бывает значения").arg(option);
    // A message with any other beginning passes through as it is, so the reason is not lost.
    return english;
}

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
    // Flushed at once, so the text is out even if the process then ends without closing its
    // streams.
    std::fflush(stream);
}

// Two columns: the names, padded to the longest, and their descriptions.
QString columns(const std::vector<std::pair<QString, QString>>& rows)
{
    // With "-h, --help" (10 characters) and "-v, --version" (13) the width is 13, and both names
    // are padded to 15, leaving at least two spaces before the descriptions.
    qsizetype width = 0;
    for (const auto& [name, text] : rows)
        width = std::max(width, name.size());
    QString out;
    for (const auto& [name, text] : rows)
        out += QStringLiteral("\n  ") + name.leftJustified(width + 2) + text;
    return out;
}

}  // namespace

CommandLine::CommandLine(QString program, QString usage, QString description)
    : m_program(std::move(program)),
      m_usage(std::move(usage)),
      m_description(std::move(description))
{
    // "-help" and "-version" are read as the long options, as Qt's own
    // one-dash options ("-platform", "-style") are read by the application.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addOption(QCommandLineOption({QStringLiteral("h"), helpName}, QStringLiteral("показать эту справку и выйти")));
    addOption(QCommandLineOption({QStringLiteral("v"), versionName}, QStringLiteral("показать версию и выйти")));
}

void CommandLine::addOption(const QCommandLineOption& option)
{
    m_parser.addOption(option);
    m_options.push_back(option);
}

void CommandLine::addArgument(const QString& name, const QString& description)
{
    m_arguments.emplace_back(name, description);
}

void CommandLine::addSection(const QString& heading, const QString& text)
{
    m_sections.emplace_back(heading, text);
}

CommandLine::Outcome CommandLine::parse(const QStringList& arguments)
{
    m_error.clear();
    // Set at each parse because setCommands() may be called after construction. With commands,
    // "export --help" gives two plain arguments, and the help option stays unset here.
    m_parser.setOptionsAfterPositionalArgumentsMode(m_commands ? QCommandLineParser::ParseAsPositionalArguments
                                                               : QCommandLineParser::ParseAsOptions);
    // parse() only reports failure, whereas the parser's process() would print its own text and
    // exit.
    const bool parsed = m_parser.parse(arguments);
    // Asked before `parsed` is looked at, since the parser reads on past an unknown option. When
    // both are given, help wins over version.
    if (m_parser.isSet(helpName))
        return Outcome::Help;
    if (m_parser.isSet(versionName))
        return Outcome::Version;
    if (!parsed) {
        // Unknown options come first, and only the first is named; other failures are told through
        // the parser's message.
        const QStringList unknown = m_parser.unknownOptionNames();
        m_error = unknown.isEmpty()
                      ? russianParserError(m_parser.errorText())
                      : QStringLiteral("неизвестный параметр «%1»").arg(typedOption(arguments, unknown.front()));
        return Outcome::Error;
    }
    const qsizetype allowed = qsizetype(m_arguments.size());
    const QStringList plain = m_parser.positionalArguments();
    // With one argument allowed, "a b" has two, and plain.at(1) names "b". The index is valid
    // because the size is greater than `allowed`.
    if (!m_commands && plain.size() > allowed) {
        m_error = QStringLiteral("лишний аргумент «%1»").arg(plain.at(allowed));
        return Outcome::Error;
    }
    return Outcome::Run;
}

QString CommandLine::usageLine() const
{
    return QStringLiteral("Использование: %1 %2").arg(m_program, m_usage);
}

QString CommandLine::helpText() const
{
    QString text = usageLine() + QStringLiteral("\n\n") + m_description + u'\n';
    if (!m_arguments.empty())
        text += QStringLiteral("\nАргументы:") + columns(m_arguments) + u'\n';
    std::vector<std::pair<QString, QString>> shown;
    for (const QCommandLineOption& option : m_options)
        if (!(option.flags() & QCommandLineOption::HiddenFromHelp))
            shown.emplace_back(spelled(option), option.description());
    text += QStringLiteral("\nПараметры:") + columns(shown) + u'\n';
    for (const auto& [heading, body] : m_sections)
        text += u'\n' + heading + u'\n' + body + u'\n';
    // Each block ends in a line end, and print() adds one more, so the last is dropped.
    return text.chopped(1);
}

QString CommandLine::versionText() const
{
    return m_program + u' ' + programVersion();
}

int CommandLine::report(Outcome outcome) const
{
    switch (outcome) {
    case Outcome::Help:
        printOut(helpText());
        return 0;
    case Outcome::Version:
        printOut(versionText());
        return 0;
    case Outcome::Error:
        printError(m_program + QStringLiteral(": ") + m_error);
        printError(usageLine());
        printError(QStringLiteral("Справка: %1 --help").arg(m_program));
        return 2;
    case Outcome::Run:
        break;
    }
    // Run has no exit code: the caller is meant to go on, not to return this.
    return -1;
}

void printOut(const QString& text)
{
    print(stdout, text);
}
void printError(const QString& text)
{
    print(stderr, text);
}

}  // namespace sklad
