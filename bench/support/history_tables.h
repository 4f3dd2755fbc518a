#pragma once

// The generated tables of the statement's and the lists' benchmarks: a shape
// of so many products and records of each table, written once per shape
// into $TMPDIR/sklad-bench/<name> and reused by later runs.

#include <QString>

namespace sklad::bench {

// How many products and records of each table.
struct Shape {
    QString name;  // the folder's name
    int products;
    int issues;
    int handovers;
    int cards;
    int receipts;
};

// `records` over the four tables: issues 30 %, handovers 30 %, cards 20 %,
// receipts 20 %; products a tenth of the records.
Shape spreadOver(int records);

// A plant's whole history: 100,000 products, 1,000,000 issues and as many
// handovers, 100,000 cards and 500,000 receipts.
Shape wholeHistory();

// The folder of the tables of `shape`, written when missing: names picked at
// random among its products, about one name in fifty also spelled in
// capitals; the receipts all under delivery note 12.
QString makeTables(const Shape& shape);

}  // namespace sklad::bench
