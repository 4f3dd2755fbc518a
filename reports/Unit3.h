#pragma once

// The card-file index "Оглавление": a storekeeper's cards by card number or
// product name, all cards of a storekeeper, removing a card.

#include "ui/data_objects.h"
#include "ui/form.h"

#include <QChar>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace sklad::ui {
class BitBtn;
class DataGrid;
class ImageButton;
}  // namespace sklad::ui

class TForm3 : public sklad::ui::Form {
    Q_OBJECT
public:
    // `data`: the main window's data objects, which the index searches
    // through (Query1) and shows (DataSource1).
    explicit TForm3(const sklad::ui::DataObjects& data);
    void FormCreate() override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    sklad::ui::ImageButton* Image1 = nullptr;
    sklad::ui::BitBtn* BitBtn1 = nullptr;  // "Закрыть"
    sklad::ui::BitBtn* BitBtn2 = nullptr;  // "Вся номенклатура ТП"
    sklad::ui::DataGrid* DBGrid1 = nullptr;

    void Image1Click();              // the search by card number or name
    void Edit1KeyPress(QChar& key);  // Enter runs the search
    void BitBtn1Click();
    void BitBtn2Click();  // all cards of the storekeeper into the balances list

protected:
    void FormResize() override;
    void showEvent(QShowEvent* event) override;

private:
    sklad::ui::DataObjects m_data;
};

extern TForm3* Form3;
