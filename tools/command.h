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

} // namespace sklad::cli
