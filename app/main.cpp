// «Склад»: the finished-goods warehouse program.
//
// Usage: sklad [--help] [--version] [DATA_FOLDER]
// The tables live in the data folder, which stands for the program folder
// everywhere: the folder named on the command line, or the program folder when
// it holds the catalog, or the folder opened last, or one the user chooses.

#include "app/core/command_line.h"
#include "app/startup.h"
#include "data/services.h"
#include "ui/application.h"

#include <QApplication>
#include <QString>
#include <QStringList>

#include <clocale>

int main(int argc, char** argv)
{
    // --help and --version need no display: they are answered before the GUI starts.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(QString::fromLocal8Bit(argv[i]));
    if (const std::optional<int> code = sklad::answerBeforeGui(arguments))
        return *code;
    // Without a display the windows cannot open: said in Russian, exit code 1.
    if (const std::optional<QString> missing = sklad::missingDisplay(arguments)) {
        sklad::printError(QStringLiteral("sklad: ") + *missing);
        return 1;
    }

    // A display that is named but cannot be reached ends Qt's start with a
    // fatal error: the program says so and ends with exit code 1.
    static QtMessageHandler standard = nullptr;
    static QStringList started;
    started = arguments;
    standard = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg)
            sklad::displayUnreachable(started);
        if (standard)
            standard(type, context, text);
    });
    QApplication qt(argc, argv);  // takes Qt's own options out of the arguments
    qInstallMessageHandler(standard);
    // Qt took every C locale category from the user's locale; numbers that the
    // C library writes into files (a spreadsheet's cells) need the point.
    std::setlocale(LC_NUMERIC, "C");
    sklad::services().setRegional(sklad::RegionalSettings::fromEnvironment());

    sklad::ui::Application app;
    sklad::ui::Application::installQtTranslations();
    if (const std::optional<int> code = sklad::startUp(app, QCoreApplication::arguments(),
                                                       sklad::services().programFolder()))
        return *code;
    return app.run();
}
