// sklad-cli: small maintenance commands over the program's tables. Commands
// live in their own files and register themselves (command.h).
#include "command.h"

#include "data/errors.h"
#include "data/services.h"

#include <QGuiApplication>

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

void printError(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputs("\n", stderr);
}

void printUsage()
{
    QString text = QStringLiteral("Использование: sklad-cli КОМАНДА [АРГУМЕНТЫ]\nКоманды:");
    for (const auto& [name, command] : commands())
        text += QStringLiteral("\n  sklad-cli ") + QString::fromUtf8(command.usage);
    printError(text);
}

} // namespace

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
    qInstallMessageHandler(standard);
    services().setRegional(RegionalSettings::fromEnvironment());

    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        cli::printUsage();
        return 1;
    }
    const QString name = args.takeFirst();
    const auto found = cli::commands().find(name.toStdString());
    if (found == cli::commands().end()) {
        cli::printError(QStringLiteral("Неизвестная команда: %1").arg(name));
        cli::printUsage();
        return 1;
    }
    try {
        return found->second.run(args);
    } catch (const cli::UsageError& e) {
        if (!e.message.isEmpty())
            cli::printError(e.message);
        cli::printError(QStringLiteral("Использование: sklad-cli ") + QString::fromUtf8(found->second.usage));
    } catch (const Error& e) {
        cli::printError(e.message());
    } catch (const std::exception& e) {
        cli::printError(QString::fromLocal8Bit(e.what()));
    }
    return 1;
}
