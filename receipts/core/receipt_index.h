#pragma once

// Look-ups the receipt window needs on whole tables, each built by one walk of
// the table instead of one walk per grid row. Every look-up gives what a walk
// of the table from its first record would give, errors included: a field that
// cannot be read is reported when a walk would have met it.

#include <QDate>
#include <QHash>
#include <QString>

#include <exception>
#include <functional>
#include <vector>

namespace sklad {
class Dataset;
}

namespace sklad::receipts {

// The accepted quantities of the receipts table per product and delivery note,
// for the quantity still to be accepted of a handover.
class AcceptedSums {
public:
    // Walks `receipts` (an open result of the receipts table) once.
    explicit AcceptedSums(Dataset& receipts);

    // The sum of NKOL over the receipts whose NCHTO equals `name` and whose
    // NAKL read as a whole number equals `nakl`. `nakl` is asked for only when
    // a receipt of that product exists (the handover's own field may be blank).
    qint64 sum(const QString& name, const std::function<qint64()>& nakl) const;

private:
    // The receipts of one product and delivery note, in table order.
    struct Group {
        std::vector<qint64> positions;
        std::vector<qint64> running;  // running[i]: NKOL of the first i receipts
        qint64 errorAt = -1;          // the first of them whose NKOL cannot be read
        std::exception_ptr error;
    };
    struct Product {
        QHash<qint64, Group> byNakl;
        qint64 errorAt = -1;          // the first receipt whose NAKL cannot be read
        std::exception_ptr error;
    };
    QHash<QString, Product> m_byName;
    qint64 m_unreadableAt = -1;  // the first receipt whose name cannot be read
    std::exception_ptr m_unreadable;
};

// The sum of NKOL per product name over every receipt, any storekeeper, date
// or delivery note.
class ProductTotals {
public:
    explicit ProductTotals(Dataset& receipts);
    qint64 total(const QString& name) const;

private:
    struct Total {
        qint64 sum = 0;
        qint64 errorAt = -1;       // the first receipt of the product whose NKOL cannot be read
        std::exception_ptr error;
    };
    QHash<QString, Total> m_byName;
    qint64 m_unreadableAt = -1;    // the first receipt whose name cannot be read
    std::exception_ptr m_unreadable;
};

// The receipt key of a save: product name, date and storekeeper number. Gives
// the last record with that key; records written during the save are added.
class ReceiptKeys {
public:
    explicit ReceiptKeys(Dataset& receipts);

    // 1-based position of the last record with the key, 0 when there is none.
    qint64 find(const QString& name, QDate date, qint64 storekeeper) const;
    // A record written at `position` with that key (a new one, or one rewritten).
    void add(const QString& name, QDate date, qint64 storekeeper, qint64 position);

private:
    static QString keyOf(const QString& name, QDate date, qint64 storekeeper);
    QHash<QString, qint64> m_last;
    // A product with a record whose date or storekeeper cannot be read: the
    // first such error stands for the product.
    QHash<QString, std::exception_ptr> m_unreadableByName;
    std::exception_ptr m_unreadable;
};

// The first handover, in table order, whose name begins with a text, letter
// case counting (the handover of a receipt in the accepted view), with its
// quantity and price, all read in one walk of the handovers.
class FirstHandover {
public:
    explicit FirstHandover(Dataset& handovers);

    struct Found {
        qint64 position = 0;  // 1-based, 0 when no name begins with the text
        // KOL as text and OCN as a real number; a field that cannot be read
        // raises its error here.
        QString quantity() const;
        double price() const;

        QString m_quantity;
        double m_price = 0;
        std::exception_ptr m_quantityError;
        std::exception_ptr m_priceError;
    };
    Found find(const QString& prefix) const;

private:
    std::vector<QString> m_names;  // distinct names, sorted by code units
    std::vector<Found> m_first;    // the first record of each name
    std::vector<std::vector<size_t>> m_min;  // m_min[k][i]: the earliest of names i .. i + 2^k - 1
};

} // namespace sklad::receipts
