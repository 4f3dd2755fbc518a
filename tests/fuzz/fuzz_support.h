#pragma once

#include "data/value.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>

namespace sklad {
class Dataset;
namespace dbf {
class File;
}
}  // namespace sklad

namespace sklad::fuzz {

// Reads every field of every record through the file class in every form:
// raw bytes, blank test, stored value, text, the text form, and the general
// number form and whole-number rounding of numbers. Conversion errors of
// single fields are expected and swallowed; any other error escapes.
void readRecords(dbf::File& file);

// Walks a dataset from its first record to its end and reads every field in
// every form (text, whole, real, date, value), then reads the same by
// position without moving and moves by position. Conversion errors of single
// fields are expected and swallowed; any other error escapes.
void readDataset(Dataset& dataset);

// What became of a table file handed to readTableEverywhere.
struct TableOutcome {
    QString openError;          // the engine's message when the file was refused
    quint32 records = 0;        // whole records the file class saw
    qint64 resultRecords = -1;  // records of "Select * from ..." (-1: not run)
    QString laterError;         // the first refusal after a successful open
};

// Opens the table file at `path` through the file class, a query
// ("Select * from '<path>'") and a table object, and reads everything by
// readRecords and readDataset. With `write` set it then appends, rewrites and
// deletes a record through the table object and reads the file once more.
// Every refusal must be a sklad::Error (recorded in the outcome); anything
// else (another exception, a crash, a sanitizer report) is a fault.
TableOutcome readTableEverywhere(const QString& path, bool write);

// A statement with its bound values, as the statement fuzz target decodes
// them from its input: the statement text (UTF-8) up to the first NUL byte,
// then NUL-separated bound values "name=Kvalue" where K is T (text), N
// (number), D (date yyyyMMdd) or 0 (no value). %FIXED% in the text stands
// for the fixed folder. Everything after the first "\0\0DBF\0" is the
// bytes of a hostile table, HOSTILE.DBF beside the fixed tables, which the
// statement can select from.
struct StatementInput {
    QString sql;
    std::map<QString, Value> params;
    QByteArray table;
};
StatementInput decodeStatement(const std::uint8_t* data, std::size_t size);

// The folder where the small fixed tables live (created on first use, with
// OSGP.DBF, Prin.dbf and ARA.DBF); restoreFixedTables() puts their bytes back.
QString fixedFolder();
void restoreFixedTables();

// Runs one statement against the fixed tables: parses it; a SELECT is opened
// and read by readDataset, then its first record is edited with the bound
// values and posted; a CREATE TABLE is executed (only for a bare file name in
// the fixed folder) and the new file removed. Refusals must be sklad::Error.
// Returns the refusal's message, or an empty text when the statement ran.
QString runStatement(const StatementInput& input);

// Pins the Russian settings and today's date used by every run.
void pinSettings();

}  // namespace sklad::fuzz
