#pragma once

// The user's settings kept in a temporary folder for one test: the remembered
// data folder of one test never reaches another test or the user's own.
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace sklad::testing {

class TemporarySettings {
public:
    TemporarySettings() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path()); }
    ~TemporarySettings()
    {
        // Qt's own default: $XDG_CONFIG_HOME, else ~/.config.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    TemporarySettings(const TemporarySettings&) = delete;
    TemporarySettings& operator=(const TemporarySettings&) = delete;

    // The file the program's settings are written to.
    QString file() const { return m_dir.filePath(QStringLiteral("sklad/sklad.conf")); }

private:
    QTemporaryDir m_dir;
};

}  // namespace sklad::testing
