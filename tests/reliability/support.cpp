/*
 * Helpers that build table files, inspect them from outside and drive other processes against
 * them. Rows are written through dbf::File, then checked by three independent routes: raw header
 * bytes, Python's dbfread and GDAL's ogrinfo. Both external readers go through runLines and yield
 * "name|quantity" lines, so their results can be compared as text. The writer program and the
 * preloaded library are located through environment variables, read anew at each call.
 */
#include "support.h"

#include "data/dbf.h"
#include "support/python.h"
#include "support/run.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

namespace sklad::reliability {

QString writerPath()
{
    return QString::fromLocal8Bit(qgetenv("SKLAD_TABLE_WRITER"));
}

// Field names and expected texts are parallel lists: text i goes into the field called names[i].
// The records are joined in memory first, so the file gets a single append; a count of zero writes
// nothing.
void appendRecords(Kind kind, const QString& path, qint64 count)
{
    auto file = dbf::File::open(path, true);
    const QStringList names = fieldNames(kind);
    QByteArray all;
    for (qint64 k = 0; k < count; ++k) {
        QByteArray rec = file->blankRecord();
        const QStringList texts = expectedTexts(kind, k);
        for (int i = 0; i < texts.size(); ++i)
            file->store(rec, file->fieldIndex(names[i]), Value::text(texts[i]));
        all += rec;
    }
    if (count > 0)
        file->appendRecords(all);
}

RawHeader rawHeader(const QString& path)
{
    RawHeader h;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return h;
    const QByteArray b = f.read(12);
    if (b.size() != 12)
        return h;
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
    h.ok = true;
    // Numbers in the header are little-endian: bytes 2C 01 00 00 give 0x012C = 300.
    h.count = quint32(p[4]) | quint32(p[5]) << 8 | quint32(p[6]) << 16 | quint32(p[7]) << 24;
    h.headerLength = p[8] | p[9] << 8;
    h.recordLength = p[10] | p[11] << 8;
    h.size = f.size();
    // Guards the division against a zero record length and skips files shorter than their own
    // header; whole and tail then stay 0. With a header of 97, records of 50 and a size of 250,
    // whole is 3 and tail is 3.
    if (h.recordLength > 0 && h.size >= h.headerLength) {
        h.whole = (h.size - h.headerLength) / h.recordLength;
        h.tail = h.size - h.headerLength - h.whole * h.recordLength;
    }
    return h;
}

namespace {

// An empty list alone does not mean failure: `error` is cleared on success and filled on a nonzero
// exit code.
QStringList runLines(const QString& program, const QStringList& args, QString* error)
{
    const testing::Run r = testing::run(program, args, testing::RunOptions());
    if (r.code != 0) {
        if (error)
            *error = QStringLiteral("%1 failed: %2").arg(program, r.err);
        return {};
    }
    if (error)
        error->clear();
    return r.outText().split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

QStringList dbfreadRows(Kind kind, const QString& path, QString* error)
{
    // A byte that cp1251 cannot decode raises an exception, so the script fails instead of
    // returning altered text. int() drops any fraction; an empty quantity leaves nothing after the
    // bar.
    const QString script = QStringLiteral("import sys\n"
                                          "from dbfread import DBF\n"
                                          "t = DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')\n"
                                          "out = [str(t.header.numrecords)]\n"
                                          "for r in t:\n"
                                          "    q = r[sys.argv[2]]\n"
                                          "    out.append('%s|%s' % (r['NCHTO'], '' if q is None else int(q)))\n"
                                          "sys.stdout.buffer.write(('\\n'.join(out) + '\\n').encode('utf-8'))\n");
    return runLines(testing::python3(), {QStringLiteral("-c"), script, path, quantityField(kind)}, error);
}

QStringList ogrRows(Kind kind, const QString& path, QString* error)
{
    const QStringList lines = runLines(
        QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-q"), path}, error);
    // Matches indented value lines such as "  OST (Real) = 5", capturing OST and 5.
    static const QRegularExpression field(QStringLiteral("^\\s+(\\w+) \\(\\w+(?:\\(\\d+\\))?\\) = (.*)$"));
    const QString quantity = quantityField(kind);
    QStringList rows;
    QString name;
    for (const QString& line : lines) {
        // Forgets the previous feature's name so that it cannot be attached to the next quantity.
        if (line.startsWith(QStringLiteral("OGRFeature("))) {
            name.clear();
            continue;
        }
        const auto m = field.match(line);
        if (!m.hasMatch())
            continue;
        // The row is emitted on reaching the quantity, so NCHTO has to come before it in the field
        // order.
        if (m.captured(1) == u"NCHTO")
            name = m.captured(2);
        else if (m.captured(1) == quantity)
            rows.append(name + u'|' + (m.captured(2) == u"(null)" ? QString() : m.captured(2)));
    }
    return rows;
}

int runWriter(const QStringList& args, QString* out, QString* err, int timeoutMs)
{
    const testing::Run r = testing::run(writerPath(), args, testing::RunOptions().timeout(timeoutMs));
    if (out)
        *out = r.outText();
    if (err)
        *err = r.err;
    return r.code;
}

bool meet(const QString& folder, const QString& mine, const QString& theirs)
{
    // Announces itself before waiting; if both sides waited first, neither would proceed. A file
    // left from an earlier meeting would satisfy the wait at once, so names must be fresh.
    QFile(folder + u'/' + mine).open(QIODevice::WriteOnly);
    QElapsedTimer timer;
    timer.start();
    while (!QFile::exists(folder + u'/' + theirs)) {
        if (timer.elapsed() > 60000 || QFile::exists(folder + QStringLiteral("/failed")))
            return false;
        QThread::usleep(200);
    }
    return true;
}

QString shimPath()
{
    return QString::fromLocal8Bit(qgetenv("SKLAD_KILL_SHIM"));
}

QProcessEnvironment withShim(const std::vector<std::pair<QString, QString>>& settings)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces any inherited LD_PRELOAD, whereas ASAN_OPTIONS is extended to keep the caller's
    // flags. The settings go in last and win over both.
    env.insert(QStringLiteral("LD_PRELOAD"), shimPath());
    // The library is loaded before the sanitizer's runtime.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
    for (const auto& [name, value] : settings)
        env.insert(name, value);
    return env;
}

}  // namespace sklad::reliability
