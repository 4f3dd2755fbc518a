#pragma once

// The main window "Ввод остатков": the entry grid filled from the catalog, the
// name search, the entry editors, saving balances, and the way to the other
// windows. It owns the data objects every window works through.

#include "ui/data_objects.h"
#include "ui/form.h"

#include <QChar>
#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QString>

#include <array>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;

namespace sklad {
class Query;
class Table;
namespace ui {
class BitBtn;
class DataSource;
class ImageButton;
class MaskEdit;
class StringGrid;
}  // namespace ui
}  // namespace sklad

class TForm1 : public sklad::ui::Form {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    void FormCreate() override;

    // Controls.
    QLabel* Label1 = nullptr;  // "Дата остатков"
    QLabel* Label2 = nullptr;  // "Поиск по наименованию"
    QLabel* Label3 = nullptr;  // column headings ...
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;                  // title
    QLabel* Label10 = nullptr;                 // the data folder in use, at the menu bar's end
    sklad::ui::MaskEdit* MaskEdit1 = nullptr;  // balance date
    QLineEdit* Edit1 = nullptr;                // card-number editor
    QLineEdit* Edit2 = nullptr;                // search box
    sklad::ui::ImageButton* Image1 = nullptr;  // magnifier
    sklad::ui::StringGrid* StringGrid1 = nullptr;
    QComboBox* ComboBox1 = nullptr;        // storekeeper editor
    sklad::ui::BitBtn* BitBtn1 = nullptr;  // "Сохранить"
    sklad::ui::BitBtn* BitBtn2 = nullptr;  // "Остатки"
    sklad::ui::BitBtn* BitBtn3 = nullptr;  // "Оглавление"
    sklad::ui::BitBtn* BitBtn4 = nullptr;  // "Все записи"
    sklad::ui::BitBtn* BitBtn5 = nullptr;  // "Выход"
    sklad::ui::BitBtn* BitBtn6 = nullptr;  // "Приход"
    sklad::ui::BitBtn* BitBtn7 = nullptr;  // "Выходные остатки"

    // Main menu.
    QMenu* N1 = nullptr;     // "Файл"
    QAction* N14 = nullptr;  // "Открыть папку данных…"
    QAction* N15 = nullptr;  // "Реквизиты…"
    QAction* N2 = nullptr;   // "Сохранить"
    QAction* N3 = nullptr;   // separator
    QAction* N4 = nullptr;   // "Выход"
    QMenu* N5 = nullptr;     // "Переход"
    QAction* N6 = nullptr;   // "Остатки"
    QAction* N7 = nullptr;   // "Оглавление"
    QAction* N13 = nullptr;  // "Приход"
    QMenu* N8 = nullptr;     // "Показать"
    QAction* N9 = nullptr;   // "Результат поиска"
    QAction* N10 = nullptr;  // "Все записи"
    QMenu* N11 = nullptr;    // "Помощь"
    QAction* N12 = nullptr;  // "О программе..."

    // Data objects shared by every window.
    sklad::Query* Query1 = nullptr;  // live
    sklad::Query* Query2 = nullptr;
    sklad::Query* Query3 = nullptr;
    sklad::Query* Query4 = nullptr;
    sklad::Table* Table1 = nullptr;
    sklad::ui::DataSource* DataSource1 = nullptr;  // bound to Query1
    // The data objects as the other windows are handed them.
    sklad::ui::DataObjects dataObjects() const { return {Query1, Query2, Query3, Query4, Table1, DataSource1}; }

    // The catalog's table name for statements: the program folder and
    // KACZCH.DBF inside single quotes, a quote of the path doubled.
    QString CatalogPath;

    // Handlers.
    void BitBtn1Click();  // save balances
    void BitBtn2Click();  // fill and show the balances list
    void BitBtn3Click();  // show the card-file index
    void BitBtn4Click();  // all records
    void BitBtn5Click();  // end the program
    void BitBtn6Click();  // open the receipt window
    void BitBtn7Click();  // build and show the movement statement
    void Image1Click();   // catalog search
    void N2Click();
    void N4Click();
    void N6Click();
    void N7Click();
    void N9Click();
    void N10Click();
    void N12Click();
    void N13Click();
    void N14Click();  // another data folder: the windows are made anew on it
    void N15Click();  // the organisation's name that heads the documents

    // Asked before typed balance rows would be lost (the program ends, another
    // data folder is opened); true lets them go.
    bool mayDiscardEntries();

    // Runs "CREATE TABLE " + name + "(" + fields + ")" on Query1; a failure
    // raises "Ошибка открытия таблицы".
    void CreateTable(const QString& name, const QString& fields);

    // Entry grid and editor events.
    bool StringGrid1SelectCell(int col, int row);                    // switches editing, lays an editor over the cell
    void StringGrid1KeyPress(QChar& key);                            // drops what a column does not take
    void StringGrid1KeyUp();                                         // keeps a quantity at six characters
    void StringGrid1KeyDown(int& key, Qt::KeyboardModifiers shift);  // Home, End; F2 on a storekeeper cell
    void Edit1KeyPress(QChar& key);                                  // card number: digits, Backspace, Enter
    void Edit1Exit();                                                // writes the card number, hides the editor
    void ComboBox1Change();                                          // writes the storekeeper number, hides the editor
    void ComboBox1Exit();                                            // the same, and empties the editor
    void Edit2KeyPress(QChar& key);                                  // Enter runs the search
    void StringGrid1TopLeftChanged();  // closes an editor the scrolled grid moved away from

    // Fills the entry grid from Query1's result, from its current record on.
    void FillFromCatalog();

protected:
    void FormResize() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What to do with typed rows that an operation would discard.
    enum class Discard { Go, GoAfterSave, Stay };
    using Entries = std::array<QString, 3>;  // card number, quantity, storekeeper number

    void placeEditor(QWidget* editor, int col, int row);
    void closeEditor(QWidget* editor, void (TForm1::*exit)());
    void commitEditors();
    bool editorKey(QWidget* editor, QKeyEvent* event);
    void openStorekeeperEditor(int col, int row);
    void openCardEditor(int col, int row);
    void runSearch(const QString& text);
    bool searchCatalog(const QString& text);
    void openCatalog();
    void writeStorekeeper();
    Entries entriesOf(int row) const;
    bool hasUnsavedEntries(int fromRow) const;
    Discard askBeforeDiscarding(int fromRow);
    void watchEntries();
    void forgetEntries(int rows);

    // The cell the open card-number or storekeeper editor was laid over.
    int m_editCol = 0;
    int m_editRow = 0;
    // Per grid row, the entries the card file holds as the last save wrote
    // or found them; a row without one holds none.
    QHash<int, Entries> m_savedEntries;
    // The rows whose entry cells were written since the catalog fill wrote
    // them: the only ones that can hold entries of their own. Every write of
    // a cell in view is seen (the grid's model reports it); the fill itself
    // is not watched.
    QSet<int> m_writtenRows;
    QMetaObject::Connection m_entriesWatch;
};

extern TForm1* Form1;
