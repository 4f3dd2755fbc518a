#include "pending.h"

#include "decimal.h"
#include "name_index.h"

#include "data/dbf.h"
#include "data/errors.h"
#include "data/field_reads.h"
#include "data/query.h"
#include "data/services.h"
#include "data/string_table.h"
#include "data/tables.h"
#include "data/value.h"
#include "receipts/core/receipt_index.h"
#include "receipts/core/receipts.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <span>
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
// until it is grouped. The note and the product are indexes into the notes
// (Notes) and the names (NameIndex) met, the remaining quantity one into
// the quantity texts (QuantityTexts).
struct PendingLine {
    int shop = 0;       // in the shops' list
    int note = 0;       // in the notes met
    int product = 0;    // in the products met
    int remaining = 0;  // in the quantity texts kept
    double handed = 0;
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
// one text each; a line keeps its remaining quantity's text by an index.
class QuantityTexts {
public:
    explicit QuantityTexts(QChar separator) : m_separator(separator) {}
    QString of(const Decimal& number)
    {
        if (number.wholeWithin(Range))
            return text(keep(number));
        return number.text(m_separator);
    }
    // The number's text kept for a line: its index, for text().
    int keep(const Decimal& number)
    {
        if (const std::optional<long long> whole = number.wholeWithin(Range)) {
            QString& text = m_texts[size_t(*whole + Range)];
            if (text.isNull())
                text = number.text(m_separator);
            return int(*whole + Range);
        }
        m_texts.push_back(number.text(m_separator));
        return int(m_texts.size() - 1);
    }
    const QString& text(int index) const { return m_texts[size_t(index)]; }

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

    // The receipts are read once, with the date of the last receipt of each
    // product and note.
    std::optional<receipts::ReceiptBook> book;
    if (withReceipts && !handovers.eof())
        book.emplace(receipts, receipts::ReceiptBook::Keys::No, receipts::ReceiptBook::Dates::Last);

    // What remains of each handover: its KOL less what the receipts of its
    // product and note accepted, by the receipt window's own rule. The fields
    // are read as the receipt window reads them, so a handover it cannot list
    // stops this list with the same error. The names of a batch of records
    // are looked up together (StoredNames::Batch), each distinct one decoded
    // once; notes, shops and quantities repeat, and each distinct stored one
    // is read once (FieldReads).
    std::vector<PendingLine> lines;
    std::vector<QString> shops;  // as met
    Notes notes;
    QuantityTexts texts(separator);
    NameIndex products;
    {
        // The walk's look-ups go once it is done, before the rows are written.
        StoredNames storedNames(products);
        StoredNames::Batch names(storedNames, StoredNames::Lookup::AddNames);

        // What remains, as the index of its kept text; -1 when nothing does.
        const auto remainingOf = [&](double handed, qint64 accepted) {
            const std::optional<Decimal> remaining = Decimal::parse(receipts::remainingText(handed, accepted),
                                                                    separator);
            return !remaining || remaining->isZero() || remaining->isNegative() ? -1 : texts.keep(*remaining);
        };
        struct Handed {
            double quantity = 0;
            int remaining = -1;  // when nothing of it was accepted; -1: nothing remains
        };
        const Field name = handovers.fieldByName(field::NCHTO);
        FieldReads<int> noteReads(handovers.fieldByName(field::NAKL));
        FieldReads<Handed> handedReads(handovers.fieldByName(field::KOL));
        FieldReads<int> shopReads(handovers.fieldByName(field::CI));
        const auto readNote = [&](const Field& f) {
            const qint64 number = f.asInteger();
            return notes.of(f.asString(), number);
        };
        const auto readHanded = [&](const Field& f) {
            const double quantity = f.asFloat();
            return Handed{quantity, remainingOf(quantity, 0)};
        };
        // The shop's place in the list, -1 for a shop the list leaves out.
        const auto readShop = [&](const Field& f) {
            const QString text = f.asString();
            if (!shop.isEmpty() && !sameShop(text, shop))
                return -1;
            const int known = int(std::find(shops.begin(), shops.end(), text) - shops.begin());
            if (known == int(shops.size()))
                shops.push_back(text);
            return known;
        };

        // The records of the batch, their names in `names`.
        struct Taken {
            int note = 0;
            int shop = 0;
            Handed handed;
        };
        std::array<Taken, StoredNames::Batch::Size> batch;
        const auto resolve = [&] {
            const std::span<const int> ids = names.resolve();
            for (size_t k = 0; k < ids.size(); ++k) {
                const Taken& t = batch[k];
                const qint64 accepted = book ? book->accepted(products.text(ids[k]), notes.number(t.note)) : 0;
                const int remaining = accepted == 0 ? t.handed.remaining : remainingOf(t.handed.quantity, accepted);
                if (t.shop >= 0 && remaining >= 0)
                    lines.push_back({t.shop, t.note, ids[k], remaining, t.handed.quantity});
            }
        };
        for (; !handovers.eof(); handovers.next()) {
            Taken& t = batch[size_t(names.size())];
            names.take(name);
            t.note = noteReads.of(readNote);
            t.handed = handedReads.of(readHanded);
            t.shop = shopReads.of(readShop);
            if (names.full())
                resolve();
        }
        resolve();
    }
    handovers.close();
    receipts.close();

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
        if (byShop[size_t(s)].empty())
            continue;  // met, but nothing of it remains to accept
        Decimal shopHanded, shopAccepted, shopRemaining;
        const std::vector<int>& members = byShop[size_t(s)];
        for (size_t j = 0; j < members.size(); ++j) {
            // The rows copy texts of names met anywhere in the table: the
            // name of a row some rows on is fetched now, its text's
            // characters (and count of users) a few rows later.
            if (j + 16 < members.size())
                prefetch(&products.text(lines[size_t(members[j + 16])].product));
            if (j + 8 < members.size())
                prefetch(products.text(lines[size_t(members[j + 8])].product).constData());
            const PendingLine& l = lines[size_t(members[j])];
            const Decimal handedNow = Decimal::fromDouble(l.handed);
            const Decimal remainingNow = Decimal::parse(texts.text(l.remaining), separator).value_or(Decimal());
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
