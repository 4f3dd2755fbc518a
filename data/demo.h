#pragma once

#include <QString>

#include <vector>

namespace sklad::demo {

// One product of the demo catalog.
struct Product {
    QString name;       // "Черт N – Наименование": drawing number and name, at most 50 characters
    double price = 0;   // with kopecks
    QString code;       // CHTO
    double weight = 0;  // VES, kg
    QString unit;       // EI
    QString shop;       // CI
    QString order;      // KZK
};

// `count` distinct products, the same for the same seed on every machine.
std::vector<Product> products(int count, quint64 seed = 1);

// Writes a catalog table (the fields of KACZCH.DBF) of `count` products at
// `path`, which must not exist yet. Bulk writes: a million products take a
// few seconds.
void writeCatalog(const QString& path, int count, quint64 seed = 1);

// Writes a demo data folder: KACZCH.DBF (about 200 products), the shop
// handovers ARA.DBF and the issues RAS.dbf, all in Windows-1251. A folder
// that already holds any of the five tables is refused (EngineError naming
// them) and left as it is; a missing folder is made.
void writeDemoFolder(const QString& folder);

}  // namespace sklad::demo
