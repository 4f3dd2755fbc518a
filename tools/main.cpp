// sklad-cli: small maintenance commands over the program's tables. Commands
// live in their own files and register themselves (command.h).
#include "command.h"

#include "app/core/command_line.h"
#include "data/errors.h"
#include "data/services.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <map>
#include <new>
#include <string>

#include <unistd.h>

namespace sklad::cli {

namespace {

struct Command {
    const char* usage;
    int (*run)(const QStringList& args);
};

std::map<std::string, Command>& commands()
{
    static std::map<std::string, Command> table;
    return table;
}

QString usageOf(const Command& command)
{
    return QStringLiteral("sklad-cli ") + QString::fromUtf8(command.usage);
}

QString commandList()
{
    QStringList list;
    for (const auto& [name, command] : commands())
        list.push_back(QStringLiteral("  ") + usageOf(command));
    return list.join(u'\n');
}

// A command line without a known command: what is wrong, the usage and the commands.
int wrongCommand(const CommandLine& line, const QString& error)
{
    printError(QStringLiteral("sklad-cli: ") + error);
    printError(line.usageLine());
    printError(QStringLiteral("Команды:\n") + commandList());
    return 2;
}

// The tool's own command line: its options, then a command and the command's arguments.
void describe(CommandLine& line)
{
    line.addArgument(QStringLiteral("КОМАНДА"), QStringLiteral("что сделать (список ниже)"));
    line.addArgument(QStringLiteral("АРГУМЕНТЫ"), QStringLiteral("аргументы команды"));
    line.setCommands();
    line.addSection(QStringLiteral("Команды:"), commandList());
    line.addSection(QStringLiteral("Коды завершения:"),
                    QStringLiteral("  0 — готово, 1 — ошибка (текст в стандартном потоке ошибок),\n"
                                   "  2 — неверная командная строка (с подсказкой, как правильно)."));
}

// --help (or -h) anywhere on the line, before the command, after it or among
// its arguments, as other tools take it.
bool asksForHelp(const QStringList& args)
{
    return std::any_of(args.begin(), args.end(),
                       [](const QString& a) { return a == u"--help" || a == u"-h" || a == u"-help"; });
}

// The command the line names: its first argument that is a command's name.
const Command* namedCommand(const QStringList& args)
{
    for (const QString& a : args)
        if (const auto found = commands().find(a.toStdString()); found != commands().end())
            return &found->second;
    return nullptr;
}

}  // namespace

QString optionValue(const QStringList& args, qsizetype& i, const QString& missing)
{
    if (++i >= args.size())
        throw UsageError{missing};
    return args.at(i);
}

bool outputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

void useDataFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        throw EngineError(QStringLiteral("нет папки данных: %1").arg(folder));
    services().setProgramFolder(folder);
}

CommandRegistration::CommandRegistration(const char* name, const char* usage, int (*run)(const QStringList& args))
{
    commands()[name] = Command{usage, run};
}

}  // namespace sklad::cli

int main(int argc, char** argv)
{
    using namespace sklad;
    // A GUI application for the fonts a PDF is set in, on the offscreen
    // platform: the tool opens no window and needs no display (a scheduled job).
    // Qt's notes while it starts (a scheduled job has no XDG_RUNTIME_DIR) are
    // not the tool's output: they are dropped; a fatal error still ends it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QtMessageHandler standard = nullptr;
    standard = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg && standard)
            standard(type, context, text);
    });
    QGuiApplication app(argc, argv);
    // Qt took every C locale category from the user's locale; numbers that the
    // C library writes into files (a spreadsheet's cells) need the point.
    std::setlocale(LC_NUMERIC, "C");
    qInstallMessageHandler(standard);
    services().setRegional(RegionalSettings::fromEnvironment());

    CommandLine line(QStringLiteral("sklad-cli"), QStringLiteral("[параметры] КОМАНДА [АРГУМЕНТЫ]"),
                     QStringLiteral("Служебные команды над таблицами программы «Склад»: демонстрационная папка,\n"
                                    "таблица в CSV, запрос, ведомость движения и остатки в CSV (UTF-8),\n"
                                    "резервная копия таблиц программы."));
    cli::describe(line);
    // Help wins over everything else on the line: the command's usage when
    // one is named, else the tool's help.
    if (const QStringList all = QCoreApplication::arguments().mid(1); cli::asksForHelp(all)) {
        const cli::Command* command = cli::namedCommand(all);
        printOut(command ? QStringLiteral("Использование: ") + cli::usageOf(*command) : line.helpText());
        return 0;
    }
    const CommandLine::Outcome outcome = line.parse(QCoreApplication::arguments());
    if (outcome != CommandLine::Outcome::Run)
        return line.report(outcome);
    QStringList args = line.arguments();
    if (args.isEmpty())
        return cli::wrongCommand(line, QStringLiteral("не задана команда"));
    const QString name = args.takeFirst();
    const auto found = cli::commands().find(name.toStdString());
    if (found == cli::commands().end())
        return cli::wrongCommand(line, QStringLiteral("неизвестная команда «%1»").arg(name));
    const QString usage = QStringLiteral("Использование: ") + cli::usageOf(found->second);
    try {
        return found->second.run(args);
    } catch (const cli::UsageError& e) {
        if (!e.message.isEmpty())
            printError(e.message);
        printError(usage);
        return 2;
    } catch (const Error& e) {
        printError(e.message());
    } catch (const std::bad_alloc&) {
        printError(QStringLiteral("Недостаточно памяти"));  // as the windows say it
    } catch (const std::exception& e) {
        printError(QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
