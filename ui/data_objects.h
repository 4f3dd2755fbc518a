#pragma once

// The data objects the windows work through: the main window's four queries,
// its table and the data source its data grids show. The main window owns
// them, as the program's design has it, and every other window that uses
// them is handed them when the windows are created.

namespace sklad {

class Query;
class Table;

namespace ui {

class DataSource;

struct DataObjects {
    Query* Query1 = nullptr;
    Query* Query2 = nullptr;
    Query* Query3 = nullptr;
    Query* Query4 = nullptr;
    Table* Table1 = nullptr;
    DataSource* DataSource1 = nullptr;  // bound to Query1
};

}  // namespace ui
}  // namespace sklad
