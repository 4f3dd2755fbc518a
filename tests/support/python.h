#pragma once

#include <QFile>
#include <QString>

namespace sklad::testing {

// The python3 the tests run: the system interpreter first, for the Debian
// python3-dbfread and python3-dbf live there, not in an interpreter that a
// version manager puts on PATH.
inline QString python3()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

}  // namespace sklad::testing
