/*
 * Takes the program from its raw arguments to open windows, and later from one data folder to
 * another. Before QApplication exists, answerBeforeGui and missingDisplay may already end the run;
 * startUp then reads the line again without Qt's options, settles the folder and creates the
 * windows. The chosen folder reaches the rest of the program through services(), so both at the
 * start and on a switch it is set there before any window is created.
 */
#include "app/startup.h"

#include "app/Unit1.h"
#include "app/Unit4.h"
#include "app/control_names.h"
#include "app/core/command_line.h"
#include "app/core/data_folder.h"
#include "data/backup.h"
#include "data/query.h"
#include "data/services.h"
#include "data/tables.h"
#include "receipts/Unit5.h"
#include "reports/Unit2.h"
#include "reports/Unit3.h"
#include "reports/Unit6.h"
#include "ui/application.h"
#include "ui/folders.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace sklad {

void addWindows(ui::Application& app)
{
    // The main window owns the data objects; the windows that use them are
    // handed them, and the statement window's «По всем кладовщикам» clicks
    // the main window's «Выходные остатки».
    app.addWindow(Form1);
    app.addWindow(Form2);
    // Form1 is read when the lambda runs, not when it is registered; being registered first, the
    // main window exists by then.
    app.addWindow([]() -> ui::Form* { return Form3 = new TForm3(Form1->dataObjects()); });
    app.addWindow(Form4);
    app.addWindow([]() -> ui::Form* { return Form5 = new TForm5(Form1->dataObjects()); });
    app.addWindow([]() -> ui::Form* {
        // The guarded pointer turns null when the button is deleted, so a late call does nothing
        // instead of clicking a button that is gone.
        QPointer<QPushButton> statement = Form1->BitBtn7;
        return Form6 = new TForm6(Form1->dataObjects(), [statement] {
                   if (statement)
                       statement->click();
               });
    });
    app.setWindowFinish(&describeWindow);
}

QString folderQuestion()
{
    return QStringLiteral("Выберите папку с таблицами склада");
}

namespace {

// sklad's command line, read into `line`.
CommandLine::Outcome readCommandLine(CommandLine& line, const QStringList& arguments)
{
    // This single addition also sets the limit: a second folder on the line is refused by parse()
    // as an extra argument.
    line.addArgument(QStringLiteral("ПАПКА"),
                     QStringLiteral("папка данных; программа запоминает её и открывает в следующий раз"));
    return line.parse(arguments);
}

// %1 stands in the text twice, and both places get the catalog's file name.
QString description()
{
    return QStringLiteral("«Склад» — программа склада готовой продукции: ввод остатков, приход от цехов,\n"
                          "картотека остатков и ведомость движения. Все таблицы (%1, %2, %3,\n"
                          "%4, %5) лежат в одной папке данных. Без аргумента берётся папка\n"
                          "программы, если в ней есть каталог %1, иначе папка, открытая в прошлый\n"
                          "раз; если и её нет, программа спрашивает папку. Другую папку можно открыть\n"
                          "и в самой программе: «Файл» → «Открыть папку данных…».")
        .arg(tables::catalogFile, tables::handoversFile, tables::issuesFile, tables::balancesFile,
             tables::receiptsFile);
}

}  // namespace

std::optional<int> answerBeforeGui(const QStringList& arguments)
{
    CommandLine line(QStringLiteral("sklad"), QStringLiteral("[параметры] [ПАПКА]"), description());
    const CommandLine::Outcome outcome = readCommandLine(line, arguments);
    if (outcome == CommandLine::Outcome::Run)
        return std::nullopt;
    // Qt's own options are one-dash words ("-platform xcb", "-style fusion"):
    // a line with one of them is judged once QApplication has taken them out.
    if (outcome == CommandLine::Outcome::Error) {
        // One dash, then something other than a dash, then at least one more character: "-style"
        // matches, while "-x" and "--style" do not and are refused right here. Only errors wait:
        // "-platform xcb --help" is still answered before the GUI.
        static const QRegularExpression qtOption(QStringLiteral("^-[^-].+"));
        for (const QString& a : arguments.mid(1))
            if (qtOption.match(a).hasMatch())
                return std::nullopt;
    }
    return line.report(outcome);
}

namespace {

// The platform Qt is told to use: -platform NAME or -platform=NAME on the
// command line, else QT_QPA_PLATFORM; empty for Qt's default. Only its name
// counts ("xcb:option" is xcb).
QString chosenPlatform(const QStringList& arguments)
{
    // The environment gives the starting value; each platform option on the line replaces it, so
    // the last one wins.
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // A "-platform" at the very end has no name after it and is passed over.
        if ((a == u"-platform" || a == u"--platform") && i + 1 < arguments.size())
            platform = arguments.at(i + 1);
        else if (a.startsWith(QLatin1String("-platform=")) || a.startsWith(QLatin1String("--platform=")))
            platform = a.section(u'=', 1);
    }
    return platform.section(u':', 0, 0).trimmed();
}

}  // namespace

std::optional<QString> missingDisplay(const QStringList& arguments)
{
    const QString platform = chosenPlatform(arguments);
    // A variable set to an empty text counts as not set.
    const bool x = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // With no platform named, either kind of display will do; a named one below needs its own
    // variable. Only the variables are looked at here: a display that is named but does not answer
    // ends in displayUnreachable.
    if (platform.isEmpty() && !x && !wayland)
        return QStringLiteral("Нет графического дисплея (DISPLAY не задан)");
    if (platform == u"xcb" && !x)
        return QStringLiteral("Нет графического дисплея (DISPLAY не задан)");
    // The prefix also covers longer names such as "wayland-egl". Platforms that are neither this
    // nor xcb, such as offscreen, pass without a display.
    if (platform.startsWith(QLatin1String("wayland")) && !wayland)
        return QStringLiteral("Нет графического дисплея (WAYLAND_DISPLAY не задан)");
    return std::nullopt;
}

void displayUnreachable(const QStringList& arguments)
{
    const QString platform = chosenPlatform(arguments);
    // An empty platform is treated as a display failure too. The message then names DISPLAY, or
    // WAYLAND_DISPLAY when DISPLAY is not set at all.
    if (platform.isEmpty() || platform == u"xcb" || platform.startsWith(QLatin1String("wayland"))) {
        const QString display = platform.startsWith(QLatin1String("wayland"))
                                    ? qEnvironmentVariable("WAYLAND_DISPLAY")
                                    : qEnvironmentVariable("DISPLAY", qEnvironmentVariable("WAYLAND_DISPLAY"));
        printError(QStringLiteral("sklad: не удалось подключиться к графическому дисплею «%1»").arg(display));
    } else {
        printError(QStringLiteral("sklad: не удалось запустить графическую платформу «%1»").arg(platform));
    }
    std::fflush(stderr);
    // Ends the process inside Qt's message handler: returning would let Qt abort. _Exit runs no
    // destructors or exit handlers, which matters while QApplication is only half built.
    std::_Exit(1);
}

std::optional<int> startUp(ui::Application& app, const QStringList& arguments, const QString& programFolder)
{
    // A fresh parse is needed because answerBeforeGui may have let an error through for the sake
    // of a Qt option. Whatever is still unknown now is reported.
    CommandLine line(QStringLiteral("sklad"), QStringLiteral("[параметры] [ПАПКА]"), description());
    const CommandLine::Outcome outcome = readCommandLine(line, arguments);
    if (outcome != CommandLine::Outcome::Run)
        return line.report(outcome);

    // value(0) is an empty text when no folder was given. The folder is checked here because
    // choose() takes a named one as it is.
    const QString given = line.arguments().value(0);
    if (!given.isEmpty() && !QFileInfo(given).isDir()) {
        ui::messages().error(QStringLiteral("Папка данных не найдена: %1").arg(tables::shownFolder(given)));
        return 2;
    }
    datafolder::Choice choice = datafolder::choose(given, programFolder);
    if (choice.source == datafolder::Source::Ask) {
        if (!choice.ignoredSettings.isEmpty())
            ui::messages().message(choice.ignoredSettings);
        if (!choice.gone.isEmpty())
            ui::messages().message(QStringLiteral("Папка данных %1, открытая в прошлый раз, не найдена.\n"
                                                  "Выберите папку с таблицами склада.")
                                       .arg(tables::shownFolder(choice.gone)));
        // The folder goes in as the place where the dialog starts and comes back as the user's
        // answer.
        choice.folder = ui::folders().chooseFolder(folderQuestion(), choice.folder);
        if (choice.folder.isEmpty())
            return 0;  // cancelled: the program ends without a word
    }
    // That leaves a folder named on the line or picked in the dialog. Starting beside a catalog
    // therefore does not replace the remembered folder. The result is not looked at: a failed
    // write does not stop the start.
    if (choice.source != datafolder::Source::ProgramFolder && choice.source != datafolder::Source::Remembered)
        datafolder::remember(choice.folder);
    services().setProgramFolder(choice.folder);
    dbf::backup::setFolderSetting(datafolder::backupFolder());

    addWindows(app);
    app.createWindows();
    return std::nullopt;
}

void openDataFolder()
{
    const QString folder = ui::folders().chooseFolder(folderQuestion(), services().programFolder());
    if (!folder.isEmpty())
        switchDataFolder(folder);
}

void switchDataFolder(const QString& folder)
{
    // Remembered right away, while the switch itself waits for the event loop.
    datafolder::remember(folder);
    // The windows go once the handler that asked for the switch has returned.
    QTimer::singleShot(0, QCoreApplication::instance(), [folder] {
        // `folder` was captured by copy, since the caller's text may be gone by now; the
        // application is looked up anew for the same reason.
        ui::Application* app = ui::Application::instance();
        if (!app)
            return;
        // The data objects are closed while the old folder is still set, so none stays open on its
        // tables when the folder changes and the windows are made again.
        if (Form1) {
            for (Query* query : {Form1->Query1, Form1->Query2, Form1->Query3, Form1->Query4})
                query->close();
            Form1->Table1->close();
        }
        services().setProgramFolder(folder);
        app->recreateWindows();
    });
}

}  // namespace sklad
