#include "plainwalk.h"

#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "data/value.h"
#include "reports/core/statement.h"

#include <QCollator>
#include <QLocale>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace sklad::testing {
namespace {

void run(Query& q, const QString& sql)
{
    q.close();
    q.setSql(sql);
    q.open();
}

// An ordered list of names without duplicates ignoring letter case: a name
// equal to a listed one is not added.
class SortedNames {
public:
    SortedNames() : m_collator(QLocale(QLocale::Russian, QLocale::Russia))
    {
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    }
    void add(const QString& name)
    {
        qsizetype lo = 0, hi = m_names.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi) / 2;
            const int c = m_collator.compare(m_names[mid], name);
            if (c == 0)
                return;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        m_names.insert(lo, name);
    }
    const QStringList& names() const { return m_names; }

private:
    QCollator m_collator;
    QStringList m_names;
};

// The totals: cells read as exact decimals (at most 9 digits after the
// separator in these tables), added in 128 bits.
QString exactTotal(const std::vector<QString>& cells)
{
    const QChar sep = services().regional().decimalSeparator;
    __int128 sum = 0;
    constexpr __int128 kScale = 1000000000;
    for (const QString& text : cells) {
        qsizetype i = 0;
        bool neg = false;
        if (i < text.size() && text[i] == u'-') {
            neg = true;
            ++i;
        }
        __int128 whole = 0, frac = 0;
        int fracDigits = 0;
        bool digit = false;
        for (; i < text.size() && text[i].isDigit(); ++i, digit = true)
            whole = whole * 10 + (text[i].unicode() - u'0');
        if (i < text.size() && text[i] == sep)
            for (++i; i < text.size() && text[i].isDigit(); ++i, ++fracDigits, digit = true)
                frac = frac * 10 + (text[i].unicode() - u'0');
        if (!digit || i != text.size())
            throw ConversionError(u'\'' + text + QStringLiteral("' is not a valid integer value"));
        if (fracDigits > 9)
            throw std::logic_error("more than 9 digits after the separator");
        for (int k = fracDigits; k < 9; ++k)
            frac *= 10;
        const __int128 v = whole * kScale + frac;
        sum += neg ? -v : v;
    }
    const bool neg = sum < 0;
    if (neg)
        sum = -sum;
    // A fractional total has at most 15 significant digits: rounded at the
    // 15th, a half up.
    if (sum % kScale != 0) {
        int digits = 0;
        for (__int128 v = sum; v != 0; v /= 10)
            ++digits;
        if (digits > 15) {
            __int128 unit = 1;
            for (int k = 15; k < digits; ++k)
                unit *= 10;
            sum = (sum + unit / 2) / unit * unit;
        }
    }
    QString whole = QString::number(qint64(sum / kScale));
    QString frac = QString::number(qint64(sum % kScale)).rightJustified(9, u'0');
    while (frac.endsWith(u'0'))
        frac.chop(1);
    QString out = (neg ? QStringLiteral("-") : QString()) + whole;
    if (!frac.isEmpty())
        out += sep + frac;
    return out;
}

} // namespace

void plainStatement(TextTable& g, Query& q1, Query& q2, Query& q3, Query& q4, std::optional<int> sk)
{
    const bool per = sk.has_value();
    g.setColumnCount(9);
    for (int r = 1; r < g.rowCount(); ++r)
        for (int c = 0; c < 9; ++c)
            g.setCell(c, r, QString());
    g.setRow(0, statementHeaders());

    SortedNames list;
    run(q1, QStringLiteral("Select KOL, NCHTO, OCN from 'RAS.dbf'"));
    for (q1.first(); !q1.eof(); q1.next())
        list.add(q1.fieldByName(QStringLiteral("NCHTO")).asString());
    run(q2, QStringLiteral("Select NCHTO, OCN from 'ARA.dbf'"));
    for (q2.first(); !q2.eof(); q2.next())
        list.add(q2.fieldByName(QStringLiteral("NCHTO")).asString());
    const QString nkl = per ? QStringLiteral(" where NKL = '") + QString::number(*sk) + u'\'' : QString();
    run(q3, per ? QStringLiteral("Select OST, NCHTO, OCN, NKL from 'OSGP.dbf'") + nkl
                : QStringLiteral("Select OST, NCHTO, OCN from 'OSGP.dbf'"));
    for (q3.first(); !q3.eof(); q3.next())
        list.add(q3.fieldByName(QStringLiteral("NCHTO")).asString());
    run(q4, per ? QStringLiteral("Select NKOL, NCHTO, NKL from 'Prin.dbf'") + nkl
                : QStringLiteral("Select NKOL, NCHTO from 'Prin.dbf'"));

    const int P = int(list.names().size());
    g.setRowCount(P + 1);
    auto gen = [](double x) { return forms::general(x == 0 ? 0.0 : x); };
    for (int r = 1; r <= P; ++r) {
        const QString name = list.names()[r - 1];
        g.setCell(0, r, name);
        std::array<qint64, 4> slot{0, 0, 0, 0};
        auto real = [&](int c) {
            const QString t = g.cell(c, r);
            return per && t.isEmpty() ? 0.0 : forms::toReal(t);
        };
        auto value = [&](int i, qint64 price) {
            const QString q = g.cell(1 + 2 * i, r);
            g.setCell(2 + 2 * i, r, per && q.isEmpty() ? QString() : gen(forms::toReal(q) * double(price)));
        };
        auto pricing = [&](qint64 price) {
            for (int i = 0; i < 4; ++i)
                if (slot[size_t(i)] == 0) {
                    slot[size_t(i)] = price;
                    value(i, price);
                }
        };
        // opening
        bool found = false;
        for (q3.first(); !q3.eof(); q3.next())
            if (q3.fieldByName(QStringLiteral("NCHTO")).asString() == name) {
                g.setCell(1, r, gen(q3.fieldByName(QStringLiteral("OST")).asFloat()));
                found = true;
                break;
            }
        if (!found)
            g.setCell(1, r, per ? QString() : QStringLiteral("0"));
        // receipts
        qint64 sum = 0;
        for (q4.first(); !q4.eof(); q4.next())
            if (q4.fieldByName(QStringLiteral("NCHTO")).asString() == name) {
                const double s = double(sum) + q4.fieldByName(QStringLiteral("NKOL")).asFloat();
                const double rounded = std::nearbyint(s);  // the default mode: halves to even
                if (rounded > std::numeric_limits<qint32>::max() || rounded < std::numeric_limits<qint32>::min())
                    throw RangeError();
                sum = qint64(rounded);
            }
        g.setCell(3, r, per && sum == 0 ? QString() : forms::whole(sum));
        // issues
        found = false;
        for (q1.first(); !q1.eof(); q1.next())
            if (q1.fieldByName(QStringLiteral("NCHTO")).asString() == name) {
                g.setCell(5, r, gen(q1.fieldByName(QStringLiteral("KOL")).asFloat()));
                slot[0] = q1.fieldByName(QStringLiteral("OCN")).asInteger();
                value(0, slot[0]);
                found = true;
                break;
            }
        if (!found)
            g.setCell(5, r, QStringLiteral("0"));
        // closing
        g.setCell(7, r, gen(real(1) + real(3) - real(5)));
        // pricing passes
        for (q3.first(); !q3.eof(); q3.next())
            if (q3.fieldByName(QStringLiteral("NCHTO")).asString() == name) {
                pricing(q3.fieldByName(QStringLiteral("OCN")).asInteger());
                break;
            }
        for (q2.first(); !q2.eof(); q2.next())
            if (q2.fieldByName(QStringLiteral("NCHTO")).asString() == name)
                pricing(q2.fieldByName(QStringLiteral("OCN")).asInteger());
        for (q1.first(); !q1.eof(); q1.next())
            if (q1.fieldByName(QStringLiteral("NCHTO")).asString() == name) {
                pricing(q1.fieldByName(QStringLiteral("OCN")).asInteger());
                break;
            }
    }
    g.setRowCount(P + 2);
    g.setCell(0, P + 1, QStringLiteral("Итого:"));
    for (int c : {2, 4, 6, 8}) {
        std::vector<QString> cells;
        for (int r = 1; r <= P; ++r)
            if (!(per && g.cell(c, r).isEmpty()))
                cells.push_back(g.cell(c, r));
        g.setCell(c, P + 1, exactTotal(cells));
    }
}

Outcome buildWithPlainWalk(TextTable& grid, std::optional<int> storekeeper)
{
    return buildWith(&plainStatement, grid, storekeeper);
}

} // namespace sklad::testing
