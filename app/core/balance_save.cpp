#include "app/core/balance_save.h"

#include "data/dbf_text.h"
#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

#include <utility>

namespace sklad {

namespace {

namespace field = tables::field;

// A catalog name whole, apart from the blanks that pad a text field to its
// width: the key of the catalog look-up. A card is found by the name as it
// holds it, tables::nameKey: a catalog name longer than the card's NCHTO
// field finds the card its first save wrote.
QString wholeName(const QString& name)
{
    return dbf::unpadded(name).toString();
}

// A field looked up once by name: a field the dataset lacks raises the
// engine's error naming it when it is used, not before, so a save stops at the
// same step as one that asks for each field by name as it goes.
class NamedField {
public:
    NamedField(Dataset& dataset, QLatin1StringView name) : m_dataset(dataset), m_name(name) {}
    Field operator()()
    {
        if (m_index < 0)
            m_index = tables::requiredField(m_dataset, m_name);
        return m_dataset.field(m_index);
    }

private:
    Dataset& m_dataset;
    QString m_name;
    int m_index = -1;
};

// The lookups of one save, built once on the first complete row instead of a
// table walk per row. They give exactly what the row-by-row lookups give: the
// first catalog record with the row's name, and the first card with the row's
// card key in file order. The cards are looked up by their positions in the
// card file's result, which the write lock of each row keeps (its Extend):
// under it the look-up takes in the cards appended since, by this save or
// another workplace, and the card it finds is read again; one removed or
// renamed meanwhile sends the save to the card file as it is then.
class Lookups {
public:
    Lookups(Query& catalog, Table& cards, const QString& catalogPath)
        : m_catalog(catalog),
          m_cards(cards),
          m_catalogPath(catalogPath)
    {
    }

    // The catalog fields copied into a card, in the order of catalogFields.
    enum CatalogField { Chto, Nchto, Ocn, Ves, Ei, Ci, Kzk, CatalogFieldCount };

    // The position (1-based) of the first catalog record with the name, 0 for none.
    qint64 catalogPosition(const QString& name)
    {
        if (!m_catalogReady)
            buildCatalog();
        return m_catalogByName.value(wholeName(name), 0);
    }

    // Whether the card of the catalog product's card key is this product's.
    // Products whose names agree in the first 50 characters share one card
    // key; it is the card of the one whose whole name fits the field, or else
    // of the first of them in the catalog.
    bool ownsCard(const QString& name)
    {
        const QString key = wholeName(name);
        if (key.size() <= tables::nameWidth)
            return true;
        if (!m_catalogReady)
            buildCatalog();
        return m_cardOwner.value(tables::nameKey(key)) == key;
    }

    // A field of the catalog record at `position` (1-based). A field the
    // catalog lacks raises the engine's error naming it.
    Value catalogValue(qint64 position, CatalogField which)
    {
        const int index = m_cat[which];
        if (index < 0)
            m_catalog.fieldByName(catalogFields[which]);
        return m_catalog.valueAt(position, index);
    }

    // Takes in every card of the result when none is taken in yet: the
    // first time, and after the result or the cards' names changed.
    void takeAll()
    {
        if (m_cardsDirty)
            catchUp();
    }

    // Under the card file's write lock `held`: the position (1-based, in
    // file order) of the first card with the name's card key as the file
    // holds it now, made current; 0 for none. The cards appended since are
    // taken in first; a card found that was deleted or renamed meanwhile
    // sends the look-up to the file as it is now, the result selected again.
    qint64 cardUnderLock(Dataset::WriteLock& held, const QString& name)
    {
        if (held.selected())
            m_cardsDirty = true;
        catchUp();
        const QString key = tables::nameKey(name);
        qint64 position = m_cardByName.value(key, 0);
        if (position == 0)
            return 0;
        m_cards.setRecNo(position);
        if (!m_cards.isDeleted() && tables::nameKey(forms::text(m_cards.valueAt(position, m_cardNchto))) == key)
            return position;
        held.select();
        m_cardsDirty = true;
        catchUp();
        position = m_cardByName.value(key, 0);
        if (position > 0)
            m_cards.setRecNo(position);
        return position;
    }

    // The card at `position`, found by `previousKey`, was overwritten.
    void cardOverwritten(qint64 position, const QString& previousKey)
    {
        // A card that holds another name than the one it was found by (one
        // the file cannot store as it is): find the first cards again.
        if (tables::nameKey(forms::text(m_cards.valueAt(position, m_cardNchto))) != previousKey)
            m_cardsDirty = true;
    }

private:
    // Takes in the cards of the result not looked at yet: every card the
    // first time and after the result or the cards' names changed, then
    // those appended since. A card file without the name field raises the
    // engine's error.
    void catchUp()
    {
        if (m_cardNchto < 0)
            m_cardNchto = tables::requiredField(m_cards, field::NCHTO);
        if (m_cardsDirty) {
            m_cardByName.clear();
            m_indexed = 0;
            m_cardsDirty = false;
        }
        const qint64 count = m_cards.recordCount();
        if (m_indexed == 0)
            m_cardByName.reserve(qsizetype(count));
        for (qint64 p = m_indexed + 1; p <= count; ++p) {
            const QString key = tables::nameKey(forms::text(m_cards.valueAt(p, m_cardNchto)));
            if (!m_cardByName.contains(key))
                m_cardByName.insert(key, p);
        }
        m_indexed = count;
    }

    void buildCatalog()
    {
        m_catalog.close();
        m_catalog.clearSql();
        m_catalog.setSql(QStringLiteral("Select * from ") + m_catalogPath);
        m_catalog.open();
        // The name is what the lookup selects by, so it must be there at once;
        // the other fields are asked for when they are copied.
        for (int i = 0; i < CatalogFieldCount; ++i)
            m_cat[i] = m_catalog.fieldIndex(catalogFields[i]);
        m_cat[Nchto] = tables::requiredField(m_catalog, field::NCHTO);
        const qint64 count = m_catalog.recordCount();
        m_catalogByName.reserve(qsizetype(count));
        QStringList longNames;  // in catalog order
        for (qint64 p = 1; p <= count; ++p) {
            const QString key = wholeName(forms::text(m_catalog.valueAt(p, m_cat[Nchto])));
            if (m_catalogByName.contains(key))
                continue;
            m_catalogByName.insert(key, p);
            if (key.size() > tables::nameWidth)
                longNames << key;
        }
        for (const QString& name : std::as_const(longNames)) {
            const QString card = tables::nameKey(name);
            if (!m_cardOwner.contains(card))
                m_cardOwner.insert(card, m_catalogByName.contains(card) ? card : name);
        }
        m_catalogReady = true;
    }

    static constexpr QLatin1StringView catalogFields[CatalogFieldCount] = {
        field::CHTO, field::NCHTO, field::OCN, field::VES, field::EI, field::CI, field::KZK};

    Query& m_catalog;
    Table& m_cards;
    const QString& m_catalogPath;
    bool m_catalogReady = false;
    int m_cat[CatalogFieldCount] = {};
    QHash<QString, qint64> m_catalogByName;
    QHash<QString, QString> m_cardOwner;  // card key -> the name whose card it is, for long names only
    int m_cardNchto = -1;
    bool m_cardsDirty = true;
    qint64 m_indexed = 0;  // the positions 1 .. m_indexed are taken in
    QHash<QString, qint64> m_cardByName;
};

// Why a row that lacks some of card number, quantity and storekeeper is not
// saved, in the words of the message it once had of its own; empty for a row
// with none of them, which is passed over silently.
QString incompleteRowReason(bool card, bool quantity, bool keeper)
{
    if (card && !quantity && keeper)
        return QStringLiteral("вы не ввели количество");
    if (card && quantity && !keeper)
        return QStringLiteral("вы не выбрали кладовщика");
    if (!card && quantity && keeper)
        return QStringLiteral("вы не ввели № карты");
    if (card || quantity || keeper)
        return QStringLiteral("вы не ввели некоторые поля");
    return {};
}

// An error's message as the reason of a row in the summary: its first letter
// small (unless it starts a word in capitals, as a field name), no full stop.
QString asReason(QString text)
{
    text = text.trimmed();
    while (text.endsWith(u'.') || text.endsWith(u'!'))
        text.chop(1);
    if (text.size() > 1 && text[0].isUpper() && text[1].isLower())
        text[0] = text[0].toLower();
    return text;
}

}  // namespace

QString balanceDateRefusal(const QString& text)
{
    // The date box's mask makes day and month optional places and the year
    // two required ones; a date still missing any of them is incomplete.
    const QStringList parts = text.split(services().regional().dateSeparator);
    if (parts.size() == 3) {
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const auto digits = std::count_if(parts[i].begin(), parts[i].end(), [](QChar c) { return c.isDigit(); });
            if (digits == 0 || (i == 2 && digits < 2))
                return QStringLiteral("Дата введена не полностью: заполните все обязательные позиции");
        }
    }
    try {
        forms::toDate(text);
        return {};
    } catch (const ConversionError&) {
        return QStringLiteral("Дата «%1» не существует.").arg(text.trimmed());
    }
}

QDate balanceDate(const QString& text)
{
    const QString refusal = balanceDateRefusal(text);
    if (!refusal.isEmpty())
        throw InvalidValueError(refusal);
    return forms::toDate(text);
}

QString BalanceSaveReport::summary() const
{
    QString text = QStringLiteral("Сохранено карточек: %1 (новых %2, изменено %3); уже имелись в базе: %4; "
                                  "не сохранено: %5")
                       .arg(added + changed)
                       .arg(added)
                       .arg(changed)
                       .arg(held)
                       .arg(unsaved.size());
    QStringList reasons;
    for (const Unsaved& u : unsaved)
        reasons << QStringLiteral("строка %1 «%2»: %3").arg(u.row).arg(u.name, u.reason);
    if (!reasons.isEmpty())
        text += QStringLiteral(" — ") + reasons.join(QStringLiteral("; "));
    return text + u'.';
}

void saveBalances(const std::vector<BalanceEntry>& rows, const QString& balanceDateText, Query& catalog, Table& cards,
                  const QString& catalogPath, const QString& programFolder, BalanceSaveReport& report,
                  const std::function<void(std::size_t row, BalanceSaveReport::Outcome)>& done)
{
    // A date typed in part is refused before anything is written, however the
    // save was started (a menu command does not leave the date box).
    const QDate date = balanceDate(balanceDateText);

    // The engine finds a table's file whatever the letter case of its name, so
    // the existence test does too (osgp.dbf is the balances file as well).
    const QString path = programFolder + tables::balancesFile;
    tables::createIfMissing(catalog, path, tables::balancesCreateName, tables::balancesCreateFields);

    // The card file is closed however the save ends; a record being written
    // when an error ends the save is not posted.
    struct CloseTable {
        Table& table;
        ~CloseTable()
        {
            table.cancel();
            table.close();
        }
    } closeTable{cards};
    cards.setTableName(path);
    cards.open();

    Lookups lookups(catalog, cards, catalogPath);
    NamedField nkart(cards, field::NKART), dost(cards, field::DOST), chto(cards, field::CHTO),
        nchto(cards, field::NCHTO), ocn(cards, field::OCN), ves(cards, field::VES), ei(cards, field::EI),
        nkl(cards, field::NKL), nskl(cards, field::NSKL), ost(cards, field::OST), ci(cards, field::CI),
        kzk(cards, field::KZK);

    using Outcome = BalanceSaveReport::Outcome;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const BalanceEntry& row = rows[index];
        auto refuse = [&](const QString& reason) {
            report.unsaved.push_back({row.row, row.name, reason});
            if (done)
                done(index, Outcome::Unsaved);
        };
        if (row.card.isEmpty() || row.quantity.isEmpty() || row.storekeeper.isEmpty()) {
            const QString reason = incompleteRowReason(!row.card.isEmpty(), !row.quantity.isEmpty(),
                                                       !row.storekeeper.isEmpty());
            if (!reason.isEmpty())
                refuse(reason);
            continue;
        }

        // The catalog record of the row's product, then the product's card. A
        // card is written with the catalog's values only: a product that left
        // the catalog, or one whose card is another product's, is refused.
        const qint64 product = lookups.catalogPosition(row.name);
        if (product == 0) {
            refuse(QStringLiteral("товар не найден в каталоге"));
            continue;
        }
        if (!lookups.ownsCard(row.name)) {
            refuse(QStringLiteral("наименование длиннее 50 знаков совпадает с другим товаром"));
            continue;
        }
        // The whole card file is looked at outside the lock, the first time;
        // under it only what changed since.
        lookups.takeAll();
        const QString key = tables::nameKey(row.name);
        Outcome outcome = Outcome::Held;
        try {
            // Find, compare and write under the card file's write lock, on
            // the card as the file holds it at that moment, so that no other
            // workplace comes between.
            Dataset::WriteLock held(cards, Dataset::WriteLock::Result::Extend);
            const qint64 position = lookups.cardUnderLock(held, row.name);
            const bool isNew = position == 0;
            bool already = false;
            if (!isNew) {
                // The card holds these entries already when its date,
                // storekeeper and quantity are equal; a blank stored field
                // equals nothing.
                auto equal = [&] {
                    const Field storedDate = dost();
                    if (storedDate.isNull() || storedDate.asDate() != date)
                        return false;
                    const Field storedKeeper = nkl();
                    if (storedKeeper.isNull() || storedKeeper.asString() != row.storekeeper)
                        return false;
                    const Field storedQuantity = ost();
                    return !storedQuantity.isNull() && storedQuantity.asFloat() == forms::toReal(row.quantity);
                };
                already = equal();
                if (!already)
                    cards.edit();
            } else {
                cards.insert();
            }
            if (!already) {
                nkart().setText(row.card);
                dost().setDate(date);
                chto().setValue(lookups.catalogValue(product, Lookups::Chto));
                nchto().setValue(lookups.catalogValue(product, Lookups::Nchto));
                ocn().setValue(lookups.catalogValue(product, Lookups::Ocn));
                ves().setValue(lookups.catalogValue(product, Lookups::Ves));
                ei().setValue(lookups.catalogValue(product, Lookups::Ei));
                nkl().setText(row.storekeeper);
                nskl().setText(tables::warehouseNumber);
                ost().setText(row.quantity);
                ci().setValue(lookups.catalogValue(product, Lookups::Ci));
                kzk().setValue(lookups.catalogValue(product, Lookups::Kzk));
                cards.post();
                outcome = isNew ? Outcome::Added : Outcome::Changed;
                // An appended card is taken in with the next row's catch-up.
                if (!isNew)
                    lookups.cardOverwritten(position, key);
            }
        } catch (const InvalidValueError& e) {
            // A value the card cannot take (a quantity too wide for its
            // field): the record is not posted, the save goes on.
            cards.cancel();
            refuse(asReason(e.message()));
            continue;
        } catch (const ConversionError& e) {
            // The row's quantity, or the card's own fields, read as no value.
            cards.cancel();
            refuse(asReason(e.message()));
            continue;
        }
        switch (outcome) {
        case Outcome::Added:
            ++report.added;
            break;
        case Outcome::Changed:
            ++report.changed;
            break;
        default:
            ++report.held;
            break;
        }
        if (done)
            done(index, outcome);
    }
}

}  // namespace sklad
