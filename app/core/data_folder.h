#pragma once

// The data folder the program starts on, and the one remembered between runs.
// The folder stands for the program folder: the five tables are read and
// written there.

#include <QString>

namespace sklad::datafolder {

// Where the data folder of a start comes from.
enum class Source {
    Argument,       // named on the command line
    ProgramFolder,  // the executable's folder, which holds the catalog
    Remembered,     // the folder used last
    Ask,            // none of these: the user is asked for one
};

struct Choice {
    Source source;
    QString folder;           // the folder to use; for Ask, where the question starts
    QString gone;             // for Ask: the remembered folder that no longer exists, if any
    QString ignoredSettings;  // for Ask: settingsProblem() when the settings were left alone
};

// The command line's folder when one is given; otherwise the program folder
// when it holds the catalog; otherwise the remembered folder when it still
// exists; otherwise Ask.
Choice choose(const QString& argument, const QString& programFolder);

// Whether the folder holds the catalog (its file name in any letter case).
bool holdsCatalog(const QString& folder);

// The user's settings file, ~/.config/sklad/sklad.conf. It is read only when
// it is a regular file that may be read; anything else (a FIFO, a device, a
// folder) is left alone, as if there were no settings.
QString settingsPath();
// Why the settings file is left alone, as a message that says what to do; an
// empty text when it is a readable file or there is none.
QString settingsProblem();

// The folder remembered last (an absolute path), or an empty text. It is kept
// in the user's settings file.
QString remembered();
// The setting backupFolder: where the daily copies of the program's tables
// go (see data/backup.h); empty when not set.
QString backupFolder();
// Remembers the folder (made absolute) for the next start. Returns false when
// the setting could not be written.
bool remember(const QString& folder);

}  // namespace sklad::datafolder
