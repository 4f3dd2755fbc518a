// The command lines of sklad and sklad-cli: help and version in Russian, a
// wrong command line refused with the usage and exit code 2.
#include "app/core/command_line.h"
#include "support/testing.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace sklad;

namespace {

// Tests command lines at two levels: CommandLine is called directly for its parsing and texts, and
// the built programs are started as separate processes for their exit codes and output. The
// programs are found through the environment variables SKLAD_PROGRAM and SKLAD_CLI, and the
// expected version is read from the CMakeLists.txt under SKLAD_SOURCE_DIR, so all three must be
// set. What a process returned is gathered here: exit code 0 goes with an answer on standard
// output, 2 with a refused command line and 1 with a display that cannot be used.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a built program with no display at all: help, version and a wrong
// option must not need one.
// `display` is put into DISPLAY when given.
Outcome run(const QByteArray& variable, const QStringList& args, const QString& display = {})
{
    const QString program = QString::fromLocal8Bit(qgetenv(variable.constData()));
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // The run then goes on with an empty program name and fails in the caller's checks too.
    EXPECT_FALSE(program.isEmpty()) << variable.constData() << " is not set";
    sklad::testing::RunOptions options;
    // The child would otherwise inherit these from the machine running the tests. A display or a
    // preset Qt platform there would hide the very errors that are expected.
    options.removing({QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")})
        .timeout(60000);
    // Puts back the variable removed above, so this has to win over the removal for the test with
    // a display that is not there.
    if (!display.isEmpty())
        options.setting({QStringLiteral("DISPLAY=") + display});
    // The full name is needed: this function is called run as well and takes other arguments.
    const sklad::testing::Run r = sklad::testing::run(program, args, options);
    return {r.code, r.outText(), r.err};
}

// The version in the project's CMakeLists.txt, read from the file itself.
QString versionInCMake()
{
    QFile f(QString::fromLocal8Bit(qgetenv("SKLAD_SOURCE_DIR")) + QStringLiteral("/CMakeLists.txt"));
    // When the file cannot be opened the text is empty, nothing matches and an empty version is
    // returned, which the test of the programs stops at.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    // The bracketed group takes the digits and dots after VERSION: "project(sklad VERSION 1.2.3"
    // would give "1.2.3".
    static const QRegularExpression project(QStringLiteral(R"(project\(sklad VERSION ([0-9.]+))"));
    return project.match(QString::fromUtf8(f.readAll())).captured(1);
}

}  // namespace

TEST(CommandLine, ReadsHelpVersionArgumentsAndRefusesWhatItDoesNotKnow)
{
    using Read = CommandLine::Outcome;
    // Help wins over a wrong option beside it, and then no error text is kept. An option with a
    // value takes the next word, so "--data D Ф" leaves only "Ф" as an argument. Qt's own
    // "-platform" is unknown to this parser.
    const struct {
        QStringList args;
        Read outcome;
        const char* error;
        QStringList plain;
    } cases[] = {
        {{}, Read::Run, "", {}},
        {{"/srv/склад"}, Read::Run, "", {"/srv/склад"}},
        {{"--data", "D", "Ф"}, Read::Run, "", {"Ф"}},
        {{"--help"}, Read::Help, "", {}},
        {{"-h"}, Read::Help, "", {}},
        {{"-help"}, Read::Help, "", {}},
        {{"--version"}, Read::Version, "", {}},
        {{"-v"}, Read::Version, "", {}},
        {{"--bogus", "--help"}, Read::Help, "", {}},
        {{"--bogus"}, Read::Error, "неизвестный параметр «--bogus»", {}},
        {{"-x"}, Read::Error, "неизвестный параметр «-x»", {}},
        {{"-platform", "xcb"}, Read::Error, "неизвестный параметр «-platform»", {}},
        {{"--data"}, Read::Error, "после «--data» нужно значение", {}},
        {{"--quiet=1"}, Read::Error, "у параметра «--quiet» не бывает значения", {}},
        {{"a", "b"}, Read::Error, "лишний аргумент «b»", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        // A new parser for each case, so no error or argument is left from the one before.
        CommandLine line(QStringLiteral("p"), QStringLiteral("[ПАПКА]"), QStringLiteral("Программа."));
        // The third text names a value, which makes this option require one; "quiet" below has
        // none and so refuses "--quiet=1".
        line.addOption(QCommandLineOption(QStringLiteral("data"), QStringLiteral("папка"), QStringLiteral("ПАПКА")));
        line.addOption(QCommandLineOption(QStringLiteral("quiet"), QStringLiteral("молча")));
        // One argument is declared, which is why the second of "a" and "b" is refused as one too
        // many.
        line.addArgument(QStringLiteral("ПАПКА"), QStringLiteral("папка данных"));
        // The first word is taken as the program's name and not read as an argument, so it has to
        // be put in front.
        EXPECT_EQ(line.parse(QStringList{QStringLiteral("p")} + c.args), c.outcome);
        EXPECT_EQ(line.errorText(), QString::fromUtf8(c.error));
        if (c.outcome == Read::Run) {
            EXPECT_EQ(line.arguments(), c.plain);
        }
    }
}

TEST(CommandLine, ACommandTakesEverythingAfterIt)
{
    CommandLine line(QStringLiteral("tool"), QStringLiteral("КОМАНДА"), QStringLiteral("Инструмент."));
    // From here on the first plain word ends the reading of options. Neither "--help" nor the
    // undeclared "--data" after "dump" is acted on; they are handed over as they are.
    line.setCommands();
    EXPECT_EQ(line.parse({"tool", "dump", "--help", "--data", "x", "y"}), CommandLine::Outcome::Run);
    EXPECT_EQ(line.arguments(), (QStringList{"dump", "--help", "--data", "x", "y"}));
    // Before the command, options are still the parser's own: help is answered and an unknown one
    // is an error. The same object is parsed again, so each result must replace the last.
    EXPECT_EQ(line.parse({"tool", "--help", "dump"}), CommandLine::Outcome::Help);
    EXPECT_EQ(line.parse({"tool", "--x", "dump"}), CommandLine::Outcome::Error);
}

TEST(CommandLine, TheHelpListsArgumentsAndOptionsButNotHiddenOnes)
{
    CommandLine line(QStringLiteral("p"), QStringLiteral("[параметры] [ПАПКА]"),
                     QStringLiteral("Что делает программа."));
    line.addOption(
        QCommandLineOption(QStringLiteral("data"), QStringLiteral("папка с таблицами"), QStringLiteral("ПАПКА")));
    QCommandLineOption hidden(QStringLiteral("secret"), QStringLiteral("не для всех"));
    // Declared among the others, so that the exact comparison below shows it is left out.
    hidden.setFlags(QCommandLineOption::HiddenFromHelp);
    line.addOption(hidden);
    line.addArgument(QStringLiteral("ПАПКА"), QStringLiteral("папка данных"));
    // Its text is printed last and as given, with the indent already in it.
    line.addSection(QStringLiteral("Примеры:"), QStringLiteral("  p /srv/склад"));
    // The descriptions line up two blanks after the longest entry, "-v, --version" with 13
    // characters. "--data ПАПКА" has 12 and therefore gets three blanks. The text ends without a
    // line break.
    EXPECT_EQ(line.helpText(), QStringLiteral("Использование: p [параметры] [ПАПКА]\n"
                                              "\n"
                                              "Что делает программа.\n"
                                              "\n"
                                              "Аргументы:\n"
                                              "  ПАПКА  папка данных\n"
                                              "\n"
                                              "Параметры:\n"
                                              "  -h, --help     показать эту справку и выйти\n"
                                              "  -v, --version  показать версию и выйти\n"
                                              "  --data ПАПКА   папка с таблицами\n"
                                              "\n"
                                              "Примеры:\n"
                                              "  p /srv/склад"));
    EXPECT_EQ(line.versionText(), QStringLiteral("p ") + versionInCMake());
}

TEST(Programs, AnswerHelpAndVersionWithoutADisplayAndRefuseAWrongCommandLine)
{
    const QString version = versionInCMake();
    // ASSERT, because an empty version would make the comparisons below meaningless.
    ASSERT_FALSE(version.isEmpty());
    // The version built into this test is compared first; the two programs are asked for theirs in
    // the loop.
    ASSERT_EQ(programVersion(), version);
    for (const char* program : {"SKLAD_PROGRAM", "SKLAD_CLI"}) {
        SCOPED_TRACE(program);
        const QString name = QString::fromLatin1(program) == u"SKLAD_CLI" ? QStringLiteral("sklad-cli")
                                                                          : QStringLiteral("sklad");

        Outcome r = run(program, {QStringLiteral("--help")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The blank after the name matters: without it "sklad" would also match the usage of
        // "sklad-cli".
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Использование: %1 ").arg(name))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("показать версию и выйти"))) << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

        r = run(program, {QStringLiteral("--version")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The whole output is compared, so nothing but this one line may be printed.
        EXPECT_EQ(r.out, name + u' ' + version + u'\n');

        // In the second line the wrong option stands before a real command, which must not be
        // carried out. The message names the option, the first word of both lines.
        for (const QStringList& wrong :
             {QStringList{QStringLiteral("--bogus")}, QStringList{QStringLiteral("-x"), QStringLiteral("dump")}}) {
            r = run(program, wrong);
            EXPECT_EQ(r.exitCode, 2) << wrong.join(u' ').toStdString();
            // A refusal goes to standard error together with the usage, leaving standard output
            // empty for whoever reads it.
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("неизвестный параметр «%1»").arg(wrong.front())))
                << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("Использование: %1 ").arg(name))) << r.err.toStdString();
        }
    }
    // sklad takes one folder.
    const Outcome two = run("SKLAD_PROGRAM", {QStringLiteral("/a"), QStringLiteral("/b")});
    // "/a" is taken as the folder, so the message names "/b".
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_TRUE(two.err.contains(QStringLiteral("лишний аргумент «/b»"))) << two.err.toStdString();

    // sklad-cli: its commands in the help, a command's own usage, no command at all.
    Outcome r = run("SKLAD_CLI", {QStringLiteral("--help")});
    for (const char* command : {"demo DIR", "dump FILE", "query ", "statement ", "balances "})
        EXPECT_TRUE(r.out.contains(QStringLiteral("sklad-cli ") + QString::fromUtf8(command))) << command;
    // After a command, help is that command's own usage and not the list of commands.
    r = run("SKLAD_CLI", {QStringLiteral("dump"), QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Использование: sklad-cli dump FILE"))) << r.out.toStdString();
    r = run("SKLAD_CLI", {});
    // No command is an error, not a request for help: the code is 2, and the commands are listed
    // on standard error.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("не задана команда"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("sklad-cli dump FILE"))) << r.err.toStdString();
}

TEST(Programs, TakeHelpAnywhereOnTheCommandLine)
{
    // sklad: after a folder, or beside a wrong option.
    for (const QStringList& line : {QStringList{QStringLiteral("/tmp"), QStringLiteral("--help")},
                                    QStringList{QStringLiteral("--bogus"), QStringLiteral("-h")}}) {
        const Outcome r = run("SKLAD_PROGRAM", line);
        EXPECT_EQ(r.exitCode, 0) << line.join(u' ').toStdString();
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Использование: sklad "))) << r.out.toStdString();
    }
    // sklad-cli: among a command's arguments its usage, else the tool's help.
    const struct {
        // Help is honoured even where the line is otherwise wrong: in "query --help --data" the
        // last option lacks its value, and "-x" before "balances" is unknown. A word that is no
        // command gives the general help.
        QStringList line;
        QString shown;
    } cases[] = {
        {{QStringLiteral("statement"), QStringLiteral("--data"), QStringLiteral("/tmp"), QStringLiteral("--help")},
         QStringLiteral("Использование: sklad-cli statement ")},
        {{QStringLiteral("query"), QStringLiteral("--help"), QStringLiteral("--data")},
         QStringLiteral("Использование: sklad-cli query ")},
        {{QStringLiteral("-x"), QStringLiteral("balances"), QStringLiteral("-h")},
         QStringLiteral("Использование: sklad-cli balances ")},
        {{QStringLiteral("nosuch"), QStringLiteral("--help")},
         QStringLiteral("Использование: sklad-cli [параметры] КОМАНДА")},
    };
    for (const auto& c : cases) {
        const Outcome r = run("SKLAD_CLI", c.line);
        EXPECT_EQ(r.exitCode, 0) << c.line.join(u' ').toStdString();
        EXPECT_TRUE(r.out.startsWith(c.shown)) << c.line.join(u' ').toStdString() << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST(Programs, SkladWithoutADisplaySaysSoAndEndsWithCode1)
{
    Outcome r = run("SKLAD_PROGRAM", {QStringLiteral("/nonexistent")});
    // The folder does not exist either, but the missing display is what gets reported.
    EXPECT_EQ(r.exitCode, 1);
    // Compared whole, so this must be the only line on standard error. The checks further down
    // look for their message within the output and allow other lines around it.
    EXPECT_EQ(r.err, QStringLiteral("sklad: Нет графического дисплея (DISPLAY не задан)\n"));
    EXPECT_TRUE(r.out.isEmpty());
    // Qt told to use X: the same.
    r = run("SKLAD_PROGRAM", {QStringLiteral("-platform"), QStringLiteral("xcb")});
    // The program accepts "-platform" here, although CommandLine by itself refuses it as unknown.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Нет графического дисплея (DISPLAY не задан)"))) << r.err.toStdString();
    // A display named but not there: said so, code 1, no abort.
    r = run("SKLAD_PROGRAM", {}, QStringLiteral(":977"));
    // Qt by default aborts the process when its platform cannot start, which would not give code
    // 1. The display must be tried before that.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("sklad: не удалось подключиться к графическому дисплею «:977»")))
        << r.err.toStdString();
    // A platform Qt does not have: named, code 1.
    r = run("SKLAD_PROGRAM", {QStringLiteral("-platform"), QStringLiteral("nosuch")});
    // DISPLAY is unset again in this run, yet the unknown platform is what has to be named, not
    // the missing display.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("sklad: не удалось запустить графическую платформу «nosuch»")))
        << r.err.toStdString();
}
