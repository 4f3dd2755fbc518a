#pragma once

#include "dbf.h"

#include <QStringView>

#include <memory>
#include <vector>

namespace sklad::dbf {

// Reads a whole table as text, every field of every live record, in the
// file's order, a batch of records at a time. The file is read in 256 KiB
// pieces, one read at a time under the table's shared lock as File::record
// reads; the pieces' records are turned into texts by worker threads while
// the caller takes the batches before them. The texts are those asText gives.
//
//     TextScan scan(*file);
//     while (scan.next())
//         for (int r = 0; r < scan.rows(); ++r)
//             use(scan.recordIndex(r), scan.field(r, 0), ...);
//
// A field that cannot be read ends the scan with its ConversionError, and a
// read that fails with its EngineError: next() hands out the rows before it
// first and throws on the call after, as reading record after record would.
// The workers start reading at once: the file object must outlive the scan
// and is not to be used otherwise while the scan lives.
class TextScan {
public:
    // `threads`: the workers; 0 takes as many as the machine has, at most 6.
    explicit TextScan(File& file, int threads = 0);
    ~TextScan();
    TextScan(const TextScan&) = delete;
    TextScan& operator=(const TextScan&) = delete;

    // The next batch; false after the last one.
    bool next();
    // The live records of the batch.
    int rows() const { return m_rows; }
    // The record number (0-based) of row `r`.
    quint32 recordIndex(int r) const { return m_index[r]; }
    // The text of field `k` of row `r`; a null view for a blank field.
    QStringView field(int r, int k) const
    {
        const TextSpan& s = m_spans[size_t(r) * size_t(m_fieldCount) + size_t(k)];
        return s.length < 0 ? QStringView() : QStringView(m_text + s.start, s.length);
    }
    int fieldCount() const { return m_fieldCount; }

private:
    struct Batch;
    struct Shared;
    void work();
    void convert(Batch& batch);
    void release();
    void stopWorkers();

    File& m_file;
    std::unique_ptr<Shared> m_shared;
    int m_fieldCount = 0;
    // The batch being handed out.
    Batch* m_current = nullptr;
    int m_rows = 0;
    const quint32* m_index = nullptr;
    const TextSpan* m_spans = nullptr;
    const char16_t* m_text = nullptr;
};

} // namespace sklad::dbf
