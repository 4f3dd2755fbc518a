#pragma once

#include <QStringList>

namespace sklad::cli {

// A command of sklad-cli. Each command registers itself from its own source
// file with a static object:
//   static sklad::cli::CommandRegistration reg("dump", "dump FILE", &runDump);
// run() gets the arguments after the command name and returns the exit code.
// It reports errors by throwing sklad::Error (or UsageError for wrong
// arguments); main() prints them to standard error.
struct CommandRegistration {
    CommandRegistration(const char* name, const char* usage, int (*run)(const QStringList& args));
};

// Thrown by a command whose arguments are wrong: main() prints the message and
// the command's usage line.
struct UsageError {
    QString message;
};

// The value of the option args[i], the argument after it; `i` moves onto it.
// Without one, a UsageError with the message `missing`.
QString optionValue(const QStringList& args, qsizetype& i, const QString& missing);

// Whether standard output is a terminal: then the texts of the tables are
// printed with their control characters as spaces (a stored ESC or NUL would
// act on the terminal instead of showing); to a file or a pipe they go as
// stored, byte for byte.
bool outputIsTerminal();

// Makes `folder` (--data) stand for the program folder, so that bare table
// names are found there; an EngineError when there is no such folder.
void useDataFolder(const QString& folder);

}  // namespace sklad::cli
