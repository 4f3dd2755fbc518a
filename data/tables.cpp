/*
 * Reduces product names to keys, puts table problems into the user's words and makes a table whose
 * file is absent. Both key functions go through nameKeyView, so a copied key and a viewed one
 * agree. For creation, createIfMissing looks for the file and calls createTable, which runs the
 * statement and, on failure, lets creationFailure look at the program folder for a plainer cause
 * than the engine's text.
 */
#include "tables.h"

#include "dbf.h"
#include "dbf_text.h"
#include "errors.h"
#include "query.h"
#include "services.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <exception>
#include <utility>

namespace sklad::tables {

QString nameKey(const QString& name)
{
    // The key is a view into the name, so equal lengths mean that nothing was cut and the name
    // itself can be returned.
    const QStringView key = nameKeyView(name);
    return key.size() == name.size() ? name : key.toString();
}

QStringView nameKeyView(QStringView name)
{
    return dbf::unpadded(name.left(nameWidth));
}

QStringList storekeeperList()
{
    return {QStringLiteral("1. Волынская Т.Г."), QStringLiteral("2. Мельничук О.Д."), QStringLiteral("3. Яровая Л.Ф."),
            QStringLiteral("4. Беляк Ж.Р."), QStringLiteral("5. Дронь Ц.Ш.")};
}

QString notFoundMessage(const QString& path)
{
    const QString first = fileMessage(path, QStringLiteral("таблица не найдена"));
    const QString name = QFileInfo(path).fileName();
    const std::pair<QLatin1StringView, QStringView> origins[] = {
        {catalogFile, catalogOrigin},   {handoversFile, handoversOrigin}, {issuesFile, issuesOrigin},
        {balancesFile, balancesOrigin}, {receiptsFile, receiptsOrigin},
    };
    for (const auto& [file, origin] : origins)
        if (name.compare(file, Qt::CaseInsensitive) == 0)
            return first + QStringLiteral(".\n") + origin.toString()
                   + QStringLiteral(". Таблицу искали в папке %1.")
                         .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    return first;
}

QString shownFolder(const QString& folder)
{
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

namespace {

// Why a table could not be made in the folder, in the user's words; the
// engine's text when the folder itself gives no reason.
QString creationFailure(const QString& folder, const QString& engineText)
{
    const QString shown = shownFolder(folder);
    const QFileInfo info(folder);
    // The order matters: a missing folder is not writable either, so testing the right first would
    // report the wrong reason.
    if (!info.isDir())
        return QStringLiteral("Папка %1 не найдена").arg(shown);
    if (!info.isWritable())
        return QStringLiteral("Нет права записи в папку %1").arg(shown);
    const QStorageInfo disk(folder);
    // Less than 1 MiB (1024 * 1024 bytes) counts as full; a disk that Qt cannot identify is passed
    // over.
    if (disk.isValid() && disk.bytesAvailable() < 1024 * 1024)
        return QStringLiteral("На диске с папкой %1 нет свободного места").arg(shown);
    return engineText;
}

}  // namespace

void createTable(Query& query, const QString& name, const QString& fields)
{
    // The name is pasted in as given, so it must bring its own quotes, as in CREATE TABLE
    // "Prin.dbf"(NKL DECIMAL(2), ...).
    query.setSql(QStringLiteral("CREATE TABLE ") + name + u'(' + fields + u')');
    QString failure;
    try {
        query.prepare();
        query.execSql();
    } catch (const Error& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
    }
    // Reached after a failure too, because the handlers above only note the text and the throw
    // comes later.
    query.close();
    if (!failure.isNull())
        throw EngineError(QStringLiteral("Ошибка открытия таблицы\n")
                          + creationFailure(services().programFolder(), failure));
}

void createIfMissing(Query& query, const QString& path, QLatin1StringView name, QLatin1StringView fields)
{
    if (!dbf::File::resolve(path).isEmpty())
        return;
    try {
        createTable(query, name, fields);
    } catch (const EngineError&) {
        // Another workplace's first save made the table a moment ago: it is
        // there, which is all this one needs.
        if (dbf::File::resolve(path).isEmpty())
            throw;
    }
}

int requiredField(Dataset& dataset, const QString& name)
{
    const int index = dataset.fieldIndex(name);
    // Called for the error it raises; its result is dropped.
    if (index < 0)
        dataset.fieldByName(name);
    return index;
}

}  // namespace sklad::tables
