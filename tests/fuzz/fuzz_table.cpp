// Fuzz target: the input bytes become a table file, which is opened and read
// in every way the program reads tables, then written to and read again.
#include "fuzz_support.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString path = sklad::fuzz::fixedFolder() + QStringLiteral("/FUZZ%1.DBF").arg(::getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    sklad::fuzz::readTableEverywhere(path, true);
    QFile::remove(path);
    return 0;
}
