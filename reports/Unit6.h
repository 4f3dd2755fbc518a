#pragma once

// The statement window "Выходные остатки": the movement statement, its name
// search and the storekeeper statement.

#include "ui/data_objects.h"
#include "ui/form.h"

#include <QChar>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sklad::ui {
class BitBtn;
class ImageButton;
class StringGrid;
}  // namespace sklad::ui

class TForm6 : public sklad::ui::Form {
    Q_OBJECT
public:
    // `data`: the main window's data objects, whose four queries the
    // statement is built through; `allStorekeepers`: what «По всем
    // кладовщикам» runs, the main window's «Выходные остатки».
    TForm6(const sklad::ui::DataObjects& data, std::function<void()> allStorekeepers);
    void FormCreate() override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit2 = nullptr;
    sklad::ui::ImageButton* Image1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    sklad::ui::ImageButton* Image2 = nullptr;
    QPushButton* Button1 = nullptr;  // "По всем кладовщикам"
    sklad::ui::StringGrid* StringGrid1 = nullptr;
    sklad::ui::BitBtn* BitBtn1 = nullptr;  // "Закрыть"

    void BitBtn1Click();
    void Button1Click();             // builds the full statement again
    void Image1Click();              // name search in the grid
    void Image2Click();              // the storekeeper statement
    void Edit2KeyPress(QChar& key);  // Enter runs the name search

    // Builds the full statement (no storekeeper) or that of one storekeeper
    // (1..5) into the grid through the main window's four queries. On an
    // error the rows written so far stay in the grid and the error goes on.
    void BuildStatement(std::optional<int> storekeeper);

    // The movement card of the product of grid row `row`, for the
    // storekeeper whose statement the grid shows; the totals row and empty
    // rows have none.
    void OpenCard(int row);

    // The grid row of the last hit of the name search, 1 when there is none
    // to continue from. Kept for the whole run.
    static int searchPosition();

protected:
    void FormResize() override;
    void showEvent(QShowEvent* event) override;

private:
    // Makes `row` current, scrolls it into view with the row above it on top
    // and remembers it as the search position.
    void showHit(int row);

    sklad::ui::DataObjects m_data;
    std::function<void()> m_allStorekeepers;

    // Whose statement the grid shows, and whether its build ended normally:
    // only a whole statement is printed or saved.
    std::optional<int> m_shownStorekeeper;
    QStringList m_shownPrices;  // the price of each product row shown, for the documents
    bool m_shownComplete = false;
};

extern TForm6* Form6;
