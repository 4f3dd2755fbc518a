#include "app/core/balance_save.h"

#include "data/dbf_text.h"
#include "data/query.h"
#include "data/tables.h"
#include "data/value.h"

#include <QHash>

#include <utility>

namespace sklad {

namespace {

namespace field = tables::field;

// Names are equal when they are equal apart from the blanks that pad a text
// field to its width; this is the key both lookups of the save use.
QString nameKey(const QString& name)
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
// first catalog record with the row's name, and the first card with that name
// in file order (kept so as cards are appended or renamed by an overwrite).
class Lookups {
public:
    Lookups(Query& catalog, Table& cards, const QString& catalogPath)
        : m_catalog(catalog), m_cards(cards), m_catalogPath(catalogPath)
    {
    }

    // The catalog fields copied into a card, in the order of catalogFields.
    enum CatalogField { Chto, Nchto, Ocn, Ves, Ei, Ci, Kzk, CatalogFieldCount };

    // The position (1-based) of the first catalog record with the name, 0 for none.
    qint64 catalogPosition(const QString& name)
    {
        if (!m_catalogReady)
            buildCatalog();
        return m_catalogByName.value(nameKey(name), 0);
    }

    // A field of the catalog record at `position`; blank when there is no
    // record. A field the catalog lacks raises the engine's error naming it.
    Value catalogValue(qint64 position, CatalogField which)
    {
        const int index = m_cat[which];
        if (index < 0)
            m_catalog.fieldByName(catalogFields[which]);
        return position > 0 ? m_catalog.valueAt(position, index) : Value();
    }

    // The position (1-based, in file order) of the first card with the name, 0
    // for none. A card file without the name field raises the engine's error.
    qint64 cardPosition(const QString& name)
    {
        if (m_cardNchto < 0)
            m_cardNchto = tables::requiredField(m_cards, field::NCHTO);
        if (m_cardsDirty)
            buildCards();
        return m_cardByName.value(nameKey(name), 0);
    }

    // The card at `position` was written; `wasNew` when it was appended.
    void cardWritten(qint64 position, bool wasNew, const QString& previousKey)
    {
        const QString key = nameKey(forms::text(m_cards.valueAt(position, m_cardNchto)));
        if (wasNew) {
            if (!m_cardByName.contains(key))
                m_cardByName.insert(key, position);
        } else if (key != previousKey) {
            // An overwrite gave the card another name (the catalog has no record of
            // the row's name, so the name is left blank): find the first cards again.
            m_cardsDirty = true;
        }
    }

private:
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
        for (qint64 p = 1; p <= count; ++p) {
            const QString key = nameKey(forms::text(m_catalog.valueAt(p, m_cat[Nchto])));
            if (!m_catalogByName.contains(key))
                m_catalogByName.insert(key, p);
        }
        m_catalogReady = true;
    }

    void buildCards()
    {
        m_cardByName.clear();
        const qint64 count = m_cards.recordCount();
        m_cardByName.reserve(qsizetype(count));
        for (qint64 p = 1; p <= count; ++p) {
            const QString key = nameKey(forms::text(m_cards.valueAt(p, m_cardNchto)));
            if (!m_cardByName.contains(key))
                m_cardByName.insert(key, p);
        }
        m_cardsDirty = false;
    }

    static constexpr QLatin1StringView catalogFields[CatalogFieldCount] = {
        field::CHTO, field::NCHTO, field::OCN, field::VES, field::EI, field::CI, field::KZK};

    Query& m_catalog;
    Table& m_cards;
    const QString& m_catalogPath;
    bool m_catalogReady = false;
    int m_cat[CatalogFieldCount] = {};
    QHash<QString, qint64> m_catalogByName;
    int m_cardNchto = -1;
    bool m_cardsDirty = true;
    QHash<QString, qint64> m_cardByName;
};

// The message for a row that lacks some of card number, quantity and
// storekeeper; empty for a row with none of them, which is passed over
// silently.
QString incompleteRowMessage(bool card, bool quantity, bool keeper)
{
    if (card && !quantity && keeper)
        return QStringLiteral("Вы не ввели количество!");
    if (card && quantity && !keeper)
        return QStringLiteral("Вы не выбрали кладовщика!");
    if (!card && quantity && keeper)
        return QStringLiteral("Вы не ввели № карты!");
    if (card || quantity || keeper)
        return QStringLiteral("Вы не ввели некоторые поля!");
    return {};
}

} // namespace

void saveBalances(const std::vector<BalanceEntry>& rows, const QString& balanceDate, Query& catalog, Table& cards,
                  const QString& catalogPath, const QString& programFolder,
                  const std::function<void(const QString&)>& message)
{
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
    bool dateRead = false;
    QDate date;
    auto balanceDateValue = [&] {
        if (!dateRead) {
            date = forms::toDate(balanceDate);
            dateRead = true;
        }
        return date;
    };
    NamedField nkart(cards, field::NKART), dost(cards, field::DOST), chto(cards, field::CHTO),
        nchto(cards, field::NCHTO), ocn(cards, field::OCN), ves(cards, field::VES), ei(cards, field::EI),
        nkl(cards, field::NKL), nskl(cards, field::NSKL), ost(cards, field::OST), ci(cards, field::CI),
        kzk(cards, field::KZK);

    for (const BalanceEntry& row : rows) {
        if (row.card.isEmpty() || row.quantity.isEmpty() || row.storekeeper.isEmpty()) {
            const QString text =
                incompleteRowMessage(!row.card.isEmpty(), !row.quantity.isEmpty(), !row.storekeeper.isEmpty());
            if (!text.isEmpty())
                message(text);
            continue;
        }

        // The catalog record of the row's product, then the product's card.
        const qint64 product = lookups.catalogPosition(row.name);
        const qint64 position = lookups.cardPosition(row.name);
        const bool isNew = position == 0;
        if (!isNew) {
            cards.setRecNo(position);
            // The card holds these entries already when its date, storekeeper
            // and quantity are equal; a blank stored field equals nothing.
            auto equal = [&] {
                const Field storedDate = dost();
                if (storedDate.isNull() || storedDate.asDate() != balanceDateValue())
                    return false;
                const Field storedKeeper = nkl();
                if (storedKeeper.isNull() || storedKeeper.asString() != row.storekeeper)
                    return false;
                const Field storedQuantity = ost();
                return !storedQuantity.isNull() && storedQuantity.asFloat() == forms::toReal(row.quantity);
            };
            if (equal()) {
                message(QStringLiteral("Введенные данные для записи ") + row.name
                        + QStringLiteral(" имеются в базе OSGP.dbf"));
                continue;
            }
            cards.edit();
        } else {
            cards.insert();
        }
        nkart().setText(row.card);
        dost().setDate(balanceDateValue());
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
        lookups.cardWritten(isNew ? cards.recNo() : position, isNew, nameKey(row.name));
        message(QStringLiteral("Данные сохранены на диск."));
    }
}

} // namespace sklad
