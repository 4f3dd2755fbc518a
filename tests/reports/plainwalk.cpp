#include "plainwalk.h"

#include "data/dbf.h"
#include "data/query.h"
#include "data/services.h"
#include "reports/core/decimal.h"
#include "reports/core/statement.h"

#include <QCollator>
#include <QLocale>

#include <array>

namespace sklad::testing {
namespace {

void run(Query& q, const QString& sql)
{
    q.close();
    q.setSql(sql);
    q.open();
}

// Our own tables may be missing: then they count as empty, the query closed.
void runIfThere(Query& q, const QString& sql, const char* file)
{
    q.close();
    q.setSql(sql);
    // An empty path means there is no such file.
    if (!dbf::File::resolve(services().programFolder() + QString::fromLatin1(file)).isEmpty())
        q.open();
}

// Names compared the statement's way: their first 50 characters, without
// the blanks a cut there leaves, ignoring letter case by the Russian
// collation.
class Names {
public:
    Names() : m_collator(QLocale(QLocale::Russian, QLocale::Russia))
    {
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    }
    // A name with a blank as its 50th character gets a key of 49 characters, equal to that of the
    // same name stored without the blank.
    static QString key(const QString& name)
    {
        QString k = name.left(50);
        while (k.endsWith(u' '))
            k.chop(1);
        return k;
    }
    bool same(const QString& a, const QString& b) const { return m_collator.compare(key(a), key(b)) == 0; }
    // Adds a name to the ordered list unless one the same is listed.
    void add(const QString& name)
    {
        // Binary search: names before lo sort below the new one, names from hi on sort above it.
        // An equal name ends the search, so the spelling met first stays in the list.
        qsizetype lo = 0, hi = m_list.size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi) / 2;
            const int c = m_collator.compare(key(m_list[mid]), key(name));
            if (c == 0)
                return;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        // The name is kept as read; cutting happens only in comparisons.
        m_list.insert(lo, name);
    }
    const QStringList& list() const { return m_list; }

private:
    QCollator m_collator;
    QStringList m_list;
};

// Every record of an open query; none of a closed one.
template <class Visit> void eachRecord(Query& q, Visit visit)
{
    if (!q.isOpen())
        return;
    for (q.first(); !q.eof(); q.next())
        if (!visit())
            return;
}

QString nameOf(Query& q)
{
    return q.fieldByName(QStringLiteral("NCHTO")).asString();
}

// Going through the decimal a double stands for lets sums and products be exact, free of binary
// fractions.
Decimal numberOf(Query& q, const char* field)
{
    return Decimal::fromDouble(q.fieldByName(QString::fromLatin1(field)).asFloat());
}

}  // namespace

void plainStatement(TextTable& g, Query& q1, Query& q2, Query& q3, Query& q4, std::optional<int> sk)
{
    const bool per = sk.has_value();
    const QChar sep = services().regional().decimalSeparator;
    g.setColumnCount(9);
    for (int r = 1; r < g.rowCount(); ++r)
        for (int c = 0; c < 9; ++c)
            g.setCell(c, r, QString());
    g.setRow(0, statementHeaders());

    Names names;
    const auto listNames = [&](Query& q) {
        eachRecord(q, [&] {
            names.add(nameOf(q));
            return true;
        });
    };
    run(q1, QStringLiteral("Select KOL, NCHTO, OCN from 'RAS.dbf'"));
    listNames(q1);
    run(q2, QStringLiteral("Select NCHTO, OCN from 'ARA.dbf'"));
    listNames(q2);
    const QString nkl = per ? QStringLiteral(" where NKL = '") + QString::number(*sk) + u'\'' : QString();
    runIfThere(q3,
               per ? QStringLiteral("Select OST, NCHTO, OCN, NKL from 'OSGP.dbf'") + nkl
                   : QStringLiteral("Select OST, NCHTO, OCN from 'OSGP.dbf'"),
               "OSGP.DBF");
    listNames(q3);
    runIfThere(q4,
               per ? QStringLiteral("Select NKOL, NCHTO, NKL from 'Prin.dbf'") + nkl
                   : QStringLiteral("Select NKOL, NCHTO from 'Prin.dbf'"),
               "Prin.dbf");

    const int P = int(names.list().size());
    g.setRowCount(P + 1);
    for (int r = 1; r <= P; ++r) {
        const QString name = names.list()[r - 1];
        const auto mine = [&](Query& q) { return names.same(nameOf(q), name); };
        g.setCell(0, r, name);
        std::array<std::optional<Decimal>, 4> quantity;
        const auto write = [&](int slot, std::optional<Decimal> q) {
            quantity[size_t(slot)] = q;
            if (q)
                g.setCell(1 + 2 * slot, r, q->text(sep));
        };

        // Opening: the first card of the product.
        std::optional<Decimal> opening = per ? std::nullopt : std::optional<Decimal>(Decimal());
        eachRecord(q3, [&] {
            if (!mine(q3))
                return true;
            opening = numberOf(q3, "OST");
            return false;
        });
        write(0, opening);
        // Receipts: every receipt of the product.
        Decimal received;
        eachRecord(q4, [&] {
            if (mine(q4))
                received += numberOf(q4, "NKOL");
            return true;
        });
        write(1, per && received.isZero() ? std::nullopt : std::optional<Decimal>(received));
        // Issues: every issue of the product.
        Decimal issued;
        eachRecord(q1, [&] {
            if (mine(q1))
                issued += numberOf(q1, "KOL");
            return true;
        });
        write(2, issued);
        write(3, quantity[0].value_or(Decimal()) + quantity[1].value_or(Decimal()) - issued);

        // The price: the first record of the product, balances, then
        // handovers, then issues, whose price is not 0.
        Decimal price;
        for (Query* q : {&q3, &q2, &q1}) {
            bool priced = false;
            eachRecord(*q, [&] {
                if (!mine(*q))
                    return true;
                price = numberOf(*q, "OCN");
                priced = !price.isZero();
                return !priced;
            });
            if (priced)
                break;
        }
        // Values to the kopeck; the closing one balances the row's others.
        std::array<Decimal, 4> value;
        for (int slot = 0; slot < 3; ++slot)
            if (quantity[size_t(slot)])
                value[size_t(slot)] = (*quantity[size_t(slot)] * price).roundedTo(2);
        value[3] = value[0] + value[1] - value[2];
        for (int slot = 0; slot < 4; ++slot)
            if (quantity[size_t(slot)])
                g.setCell(2 + 2 * slot, r, value[size_t(slot)].text(sep));
    }

    // The totals: every value cell read back and added exactly.
    g.setRowCount(P + 2);
    g.setCell(0, P + 1, QStringLiteral("Итого:"));
    for (int c : {2, 4, 6, 8}) {
        Decimal total;
        for (int r = 1; r <= P; ++r)
            if (!g.cell(c, r).isEmpty())
                total += Decimal::parse(g.cell(c, r), sep).value();
        g.setCell(c, P + 1, total.text(sep));
    }
}

Outcome buildWithPlainWalk(TextTable& grid, std::optional<int> storekeeper)
{
    return buildWith(&plainStatement, grid, storekeeper);
}

}  // namespace sklad::testing
