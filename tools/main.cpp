// sklad-cli: small maintenance commands over the program's tables. Commands
// live in their own files and register themselves (command.h).
#include "command.h"

#include "app/core/command_line.h"
#include "data/errors.h"
#include "data/services.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <clocale>
#include <cstdio>
#include <map>
#include <string>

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

QString usageOf(const Command& command) { return QStringLiteral("sklad-cli ") + QString::fromUtf8(command.usage); }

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

bool asksForHelp(const QStringList& args)
{
    return args.size() == 1 && (args.front() == u"--help" || args.front() == u"-h");
}

} // namespace

QString optionValue(const QStringList& args, qsizetype& i, const QString& missing)
{
    if (++i >= args.size())
        throw UsageError{missing};
    return args.at(i);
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

} // namespace sklad::cli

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
                                    "таблица в CSV, запрос, ведомость движения и остатки в CSV (UTF-8)."));
    cli::describe(line);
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
    if (cli::asksForHelp(args)) {
        printOut(usage);
        return 0;
    }
    try {
        return found->second.run(args);
    } catch (const cli::UsageError& e) {
        if (!e.message.isEmpty())
            printError(e.message);
        printError(usage);
        return 2;
    } catch (const Error& e) {
        printError(e.message());
    } catch (const std::exception& e) {
        printError(QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
