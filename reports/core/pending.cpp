#include "pending.h"

#include "decimal.h"

#include "data/dbf.h"
#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"
#include "receipts/core/receipt_index.h"
#include "receipts/core/receipts.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace sklad {

QStringList pendingHeaders()
{
    return {QStringLiteral("Цех"),
            QStringLiteral("Накладная"),
            QStringLiteral("Наименование ЧТО"),
            QStringLiteral("Сдано"),
            QStringLiteral("Принято"),
            QStringLiteral("Осталось принять"),
            QStringLiteral("Последний приход")};
}

bool isPendingSumsRow(const TextTable& grid, int row)
{
    return grid.cell(PendingShop, row).startsWith(QStringLiteral("Итого"));
}

namespace {

namespace field = tables::field;

// A listed handover, kept small: a list of a million rows is held whole
// until it is grouped. The note and the product are indexes into the texts
// met (Texts); the remaining quantity's text is shared with equal ones
// (QuantityTexts).
struct PendingLine {
    int shop = 0;     // in the shops' list
    int note = 0;     // in the notes met
    int product = 0;  // in the products met
    double handed = 0;
    QString remaining;
};

// The texts met, each kept once and named by its index. They are found by
// their hash first: names of one length and one beginning are many, and
// comparing each with the text looked for costs more than the hash.
class Texts {
public:
    int of(const QString& text)
    {
        const size_t hash = qHash(text);
        const auto found = m_byHash.find(hash);
        if (found != m_byHash.end())
            for (int i = *found; i >= 0; i = m_next[size_t(i)])
                if (m_texts[size_t(i)] == text)
                    return i;
        const int index = int(m_texts.size());
        m_texts.push_back(text);
        if (found == m_byHash.end()) {
            m_next.push_back(-1);
            m_byHash.insert(hash, index);
        } else {
            m_next.push_back(*found);
            *found = index;
        }
        return index;
    }
    const QString& text(int index) const { return m_texts[size_t(index)]; }

private:
    QHash<size_t, int> m_byHash;  // the last text met with that hash
    std::vector<int> m_next;      // the text met before with the same hash, -1: none
    std::vector<QString> m_texts;
};

// The delivery notes met: a handover's note is a number, and all the
// handovers of a note spell it alike, so a note is found by its number
// first and its text compared only with the one kept for that number.
class Notes {
public:
    int of(const QString& text, qint64 number)
    {
        const auto found = m_byNumber.constFind(number);
        if (found != m_byNumber.constEnd() && m_notes[size_t(*found)].text == text)
            return *found;
        const int index = int(m_notes.size());
        m_notes.push_back({text, number});
        if (found == m_byNumber.constEnd())
            m_byNumber.insert(number, index);
        return index;
    }
    const QString& text(int index) const { return m_notes[size_t(index)].text; }
    qint64 number(int index) const { return m_notes[size_t(index)].number; }

private:
    struct Note {
        QString text;
        qint64 number = 0;
    };
    QHash<qint64, int> m_byNumber;
    std::vector<Note> m_notes;
};

// The texts of the quantity cells: most are small whole numbers, which share
// one text each.
class QuantityTexts {
public:
    explicit QuantityTexts(QChar separator) : m_separator(separator) {}
    QString of(const Decimal& number)
    {
        if (const std::optional<long long> whole = number.wholeWithin(Range)) {
            QString& text = m_texts[size_t(*whole + Range)];
            if (text.isNull())
                text = number.text(m_separator);
            return text;
        }
        return number.text(m_separator);
    }

private:
    static constexpr long long Range = 10000;
    QChar m_separator;
    std::vector<QString> m_texts = std::vector<QString>(size_t(2 * Range));
};

bool sameShop(const QString& a, const QString& b)
{
    if (a.trimmed() == b.trimmed())
        return true;
    const std::optional<qint64> x = receipts::wholeNumber(a), y = receipts::wholeNumber(b);
    return x && y && *x == *y;
}

}  // namespace

void buildPending(TextTable& grid, const QString& shop)
{
    const QChar separator = services().regional().decimalSeparator;
    grid.setColumnCount(PendingColumnCount);
    grid.clearRows(1);
    grid.setRowCount(1);
    grid.setRow(0, pendingHeaders());

    Query handovers;
    handovers.setSql(QStringLiteral("Select * from 'ARA.dbf'"));
    handovers.open();
    const bool withReceipts = !dbf::File::resolve(services().programFolder() + tables::receiptsFile).isEmpty();
    Query receipts;
    if (withReceipts) {
        receipts.setSql(receipts::allReceipts);
        receipts.open();
    }

    // What remains of each handover, as the receipt window lists it; the row
    // is complete once its shop, the last cell, is written.
    std::vector<PendingLine> lines;
    std::vector<QString> shops;  // as met
    Field kol = handovers.fieldByName(field::KOL);
    Field nakl = handovers.fieldByName(field::NAKL);
    PendingLine line;
    QString noteText, productText;
    qint64 noteNumber = 0;
    Notes notes;
    Texts products;
    QuantityTexts texts(separator);
    const auto setCell = [&](int col, int, const QString& text) {
        switch (col) {
        case receipts::colNakl:
            line = PendingLine();
            noteText = text;
            line.handed = kol.asFloat();
            noteNumber = nakl.asInteger();
            break;
        case receipts::colName:
            productText = text;
            break;
        case receipts::colHanded:
            line.remaining = text;
            break;
        case receipts::colShop: {
            const std::optional<Decimal> remaining = Decimal::parse(line.remaining, separator);
            if (!remaining || remaining->isZero() || remaining->isNegative()
                || (!shop.isEmpty() && !sameShop(text, shop)))
                break;
            line.note = notes.of(noteText, noteNumber);
            line.product = products.of(productText);
            line.remaining = texts.of(*remaining);
            if (shops.empty() || shops[size_t(lines.empty() ? 0 : lines.back().shop)] != text) {
                const auto known = std::find(shops.begin(), shops.end(), text);
                line.shop = int(known - shops.begin());
                if (known == shops.end())
                    shops.push_back(text);
            } else {
                line.shop = lines.back().shop;
            }
            lines.push_back(std::move(line));
            break;
        }
        default:
            break;
        }
    };
    // The receipts are read once, with the date of the last receipt of each
    // product and note.
    std::optional<receipts::ReceiptBook> book;
    if (withReceipts && !handovers.eof()) {
        book.emplace(receipts, receipts::ReceiptBook::Keys::No, receipts::ReceiptBook::Dates::Last);
        receipts::listHandovers(handovers, *book, QString(), setCell);
    } else if (withReceipts) {
        receipts::listHandovers(handovers, receipts, QString(), setCell);
    } else {
        // No receipt yet: all that was handed over remains.
        Field name = handovers.fieldByName(field::NCHTO);
        Field ci = handovers.fieldByName(field::CI);
        for (; !handovers.eof(); handovers.next()) {
            setCell(receipts::colNakl, 0, nakl.asString());
            setCell(receipts::colName, 0, name.asString());
            setCell(receipts::colHanded, 0, forms::general(kol.asFloat()));
            setCell(receipts::colShop, 0, ci.asString());
        }
    }

    // By shop in the order of their codes, each shop's in table order.
    std::vector<int> shopOrder(shops.size());
    for (size_t i = 0; i < shopOrder.size(); ++i)
        shopOrder[i] = int(i);
    std::sort(shopOrder.begin(), shopOrder.end(), [&](int a, int b) { return shops[size_t(a)] < shops[size_t(b)]; });
    std::vector<std::vector<int>> byShop(shops.size());
    for (size_t i = 0; i < lines.size(); ++i)
        byShop[size_t(lines[i].shop)].push_back(int(i));

    int row = 1;
    grid.setRowCount(int(lines.size() + shops.size()) + 2);
    auto sumsRow = [&](const QString& label, const Decimal& handed, const Decimal& accepted, const Decimal& remaining) {
        grid.setCell(PendingShop, row, label);
        grid.setCell(PendingHanded, row, handed.text(separator));
        grid.setCell(PendingAccepted, row, accepted.text(separator));
        grid.setCell(PendingRemaining, row, remaining.text(separator));
        ++row;
    };
    Decimal handed, accepted, remaining;
    for (const int s : shopOrder) {
        Decimal shopHanded, shopAccepted, shopRemaining;
        for (const int i : byShop[size_t(s)]) {
            const PendingLine& l = lines[size_t(i)];
            const Decimal handedNow = Decimal::fromDouble(l.handed);
            const Decimal remainingNow = Decimal::parse(l.remaining, separator).value_or(Decimal());
            // The accepted quantity is a whole sum of receipts.
            const Decimal taken = (handedNow - remainingNow).roundedTo(0);
            const qint64 noteNumber = notes.number(l.note);
            const QString& product = products.text(l.product);
            const QDate lastReceipt = book ? book->lastDate(product, noteNumber) : QDate();
            grid.setCell(PendingShop, row, shops[size_t(s)]);
            grid.setCell(PendingNote, row, notes.text(l.note));
            grid.setCell(PendingProduct, row, product);
            grid.setCell(PendingHanded, row, texts.of(handedNow));
            grid.setCell(PendingAccepted, row, texts.of(taken));
            grid.setCell(PendingRemaining, row, texts.of(remainingNow));
            if (lastReceipt.isValid())
                grid.setCell(PendingLastReceipt, row, forms::date(lastReceipt));
            ++row;
            shopHanded += handedNow;
            shopAccepted += taken;
            shopRemaining += remainingNow;
        }
        sumsRow(QStringLiteral("Итого по цеху %1:").arg(shops[size_t(s)]), shopHanded, shopAccepted, shopRemaining);
        handed += shopHanded;
        accepted += shopAccepted;
        remaining += shopRemaining;
    }
    grid.setRowCount(row + 1);
    sumsRow(QStringLiteral("Итого:"), handed, accepted, remaining);
}

}  // namespace sklad
