#pragma once

// For tests that drive a save without its window: how the save ended, and how
// many records its table held at a moment during it.
#include "data/dbf.h"
#include "data/errors.h"

#include <QFileInfo>
#include <QString>

#include <exception>

namespace sklad::testing {

// The kind of error an operation ended with, "none" when it ended normally.
inline QString errorKind(const std::exception_ptr& error)
{
    if (!error)
        return QStringLiteral("none");
    try {
        std::rethrow_exception(error);
    } catch (const ConversionError&) {
        return QStringLiteral("ConversionError");
    } catch (const InvalidValueError&) {
        return QStringLiteral("InvalidValueError");
    } catch (const EngineError&) {
        return QStringLiteral("EngineError");
    } catch (const Error&) {
        return QStringLiteral("Error");
    } catch (...) {
        return QStringLiteral("other");
    }
}

// Its message, empty when it ended normally.
inline QString errorMessage(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("?");
    }
}

// The size of a table's file while the program holds it open: read without a
// descriptor of our own, whose closing would drop the program's locks on it.
inline qint64 fileSizeNow(const QString& path)
{
    return QFileInfo(path).size();
}

// The whole records that a table of `file`'s layout held at `size` bytes.
inline qint64 recordsAtSize(const dbf::File& file, qint64 size)
{
    const qint64 header = 32 + 32 * qint64(file.fields().size()) + 1;
    return (size - header) / file.recordLength();
}

}  // namespace sklad::testing
