#include "dbf_scan.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include <sched.h>

namespace sklad::dbf {

namespace {

constexpr qint64 kPieceBytes = 256 << 10;  // the file is read in 256 KiB pieces
constexpr int kMostThreads = 6;  // more gain nothing on the machines measured, and crowd the caller

// The processors this process may run on (fewer than the machine has when
// it is bound to some of them).
int processorsOfThisProcess()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
    return int(std::thread::hardware_concurrency());
}

} // namespace

// One piece of the file and the texts of its live records.
struct TextScan::Batch {
    qint64 piece = -1;  // -1: free
    bool ready = false;
    std::vector<char> bytes;
    std::vector<char16_t> text;   // the rows' texts
    std::vector<TextSpan> spans;  // rows × fields
    std::vector<quint32> index;
    int rows = 0;
    std::exception_ptr error;  // what ended the scan after these rows
};

struct TextScan::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::mutex readMutex;  // one read of the file at a time, so the lock is never released under another read
    std::vector<std::unique_ptr<Batch>> batches;
    qint64 pieces = 0;
    quint32 perPiece = 1;
    quint32 records = 0;
    qint64 nextPiece = 0;  // the piece the next free worker takes
    qint64 handed = 0;     // the piece next() hands out next
    bool stop = false;
    std::vector<std::thread> workers;
};

TextScan::TextScan(File& file, int threads) : m_file(file), m_shared(std::make_unique<Shared>())
{
    Shared& s = *m_shared;
    m_fieldCount = int(file.fields().size());
    s.records = file.recordCount();
    s.perPiece = quint32(std::max<qint64>(1, kPieceBytes / file.recordLength()));
    s.pieces = (qint64(s.records) + s.perPiece - 1) / s.perPiece;
    if (threads <= 0)
        threads = std::clamp(processorsOfThisProcess(), 1, kMostThreads);
    threads = int(std::clamp<qint64>(s.pieces, 1, threads));
    // Two pieces more than workers: the one handed out and one ready next.
    for (int i = 0; i < threads + 2; ++i)
        s.batches.push_back(std::make_unique<Batch>());
    try {
        for (int i = 0; i < threads; ++i)
            s.workers.emplace_back([this] { work(); });
    } catch (...) {
        // A thread that cannot be started: the ones started end first.
        stopWorkers();
        throw;
    }
}

TextScan::~TextScan()
{
    stopWorkers();
}

void TextScan::stopWorkers()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->changed.notify_all();
    for (std::thread& t : m_shared->workers)
        t.join();
    m_shared->workers.clear();
}

void TextScan::work()
{
    Shared& s = *m_shared;
    for (;;) {
        Batch* batch = nullptr;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            s.changed.wait(lock, [&] {
                if (s.stop || s.nextPiece >= s.pieces)
                    return true;
                return std::any_of(s.batches.begin(), s.batches.end(), [](const auto& b) { return b->piece < 0; });
            });
            if (s.stop || s.nextPiece >= s.pieces)
                return;
            for (auto& b : s.batches) {
                if (b->piece < 0) {
                    batch = b.get();
                    break;
                }
            }
            batch->piece = s.nextPiece++;
            batch->ready = false;
        }
        convert(*batch);
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            batch->ready = true;
        }
        s.changed.notify_all();
    }
}

void TextScan::convert(Batch& batch)
{
    const Shared& s = *m_shared;
    const int length = m_file.recordLength();
    const quint32 first = quint32(batch.piece * s.perPiece);
    const quint32 count = std::min(s.perPiece, s.records - first);
    batch.rows = 0;
    batch.error = nullptr;
    try {
        batch.bytes.resize(size_t(count) * size_t(length));
        // The piece is read whole, as record after record would read it: a
        // read that stops short (the file changing under it) goes on from
        // where it stopped, and a file that really is shorter gives the
        // error record() would give.
        quint32 got = 0;
        std::exception_ptr readError;
        {
            std::lock_guard<std::mutex> lock(m_shared->readMutex);
            try {
                while (got < count)
                    got += m_file.readRecords(first + got, count - got,
                                              batch.bytes.data() + size_t(got) * size_t(length));
            } catch (...) {
                readError = std::current_exception();
            }
        }
        // The records read come first; a refusal among them before the read's error.
        batch.rows = m_file.readRows(batch.bytes.data(), got, first, batch.text, batch.spans, batch.index, batch.error);
        if (!batch.error)
            batch.error = readError;
    } catch (...) {
        batch.error = std::current_exception();
    }
}

void TextScan::release()
{
    if (!m_current)
        return;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_current->piece = -1;
        m_current->ready = false;
    }
    m_shared->changed.notify_all();
    m_current = nullptr;
    m_rows = 0;
}

bool TextScan::next()
{
    Shared& s = *m_shared;
    for (;;) {
        if (m_current && m_current->error) {
            const std::exception_ptr error = m_current->error;
            release();
            {
                std::lock_guard<std::mutex> lock(s.mutex);
                s.handed = s.pieces;  // nothing is handed out after an error
                s.stop = true;
            }
            s.changed.notify_all();
            std::rethrow_exception(error);
        }
        release();
        Batch* batch = nullptr;
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            if (s.handed >= s.pieces)
                return false;
            const qint64 wanted = s.handed;
            s.changed.wait(lock, [&] {
                for (auto& b : s.batches) {
                    if (b->piece == wanted && b->ready) {
                        batch = b.get();
                        return true;
                    }
                }
                return false;
            });
            ++s.handed;
        }
        m_current = batch;
        m_rows = batch->rows;
        m_index = batch->index.data();
        m_spans = batch->spans.data();
        m_text = batch->text.data();
        if (m_rows > 0)
            return true;
    }
}

} // namespace sklad::dbf
