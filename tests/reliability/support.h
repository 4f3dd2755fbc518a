#pragma once

#include "records.h"
#include "support/run.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace sklad::reliability {

// The helper program table_writer built with the tests.
QString writerPath();

// Appends records k = 0 .. count-1 (records.h) to the table at `path` in one write.
void appendRecords(Kind kind, const QString& path, qint64 count);

// What the header of a table file says, next to what the file holds.
struct RawHeader {
    bool ok = false;    // the first 12 bytes could be read
    quint32 count = 0;  // the header's record count
    int headerLength = 0;
    int recordLength = 0;
    qint64 size = 0;   // file size
    qint64 whole = 0;  // whole records after the header
    qint64 tail = 0;   // bytes after the last whole record
};
RawHeader rawHeader(const QString& path);

// Product names (NCHTO) of the records that are not deleted, in file order,
// as python3-dbfread reads them; the header count first. Each line is
// "NCHTO|OST" for the balances and "NCHTO|NKOL" for the receipts.
QStringList dbfreadRows(Kind kind, const QString& path, QString* error);
// The same as GDAL's ogrinfo reads it: "NCHTO|OST" / "NCHTO|NKOL" per feature.
QStringList ogrRows(Kind kind, const QString& path, QString* error);

// Runs table_writer with `args` to its end; returns its exit code and fills
// its standard output and error.
int runWriter(const QStringList& args, QString* out = nullptr, QString* err = nullptr, int timeoutMs = 120000);

// Two processes starting a step at once: this one leaves the file `mine` in
// `folder`, then waits until the other has left `theirs` there (a minute at
// most; false when it never came, or when the file "failed" there says the
// other gave up).
bool meet(const QString& folder, const QString& mine, const QString& theirs);

// The fault library built with the tests (kill_shim.cpp tells what it does).
QString shimPath();
// This process's environment with the fault library preloaded and its
// settings ("SKLAD_FULL_AT_WRITE", "2") added.
QProcessEnvironment withShim(const std::vector<std::pair<QString, QString>>& settings);

}  // namespace sklad::reliability
