#pragma once

// The statement window "Выходные остатки": the movement statement, its name
// search and the storekeeper statement.

#include "ui/form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sklad::ui {
class BitBtn;
class ImageButton;
class StringGrid;
} // namespace sklad::ui

class TForm6 : public sklad::ui::Form {
    Q_OBJECT
public:
    TForm6();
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
};

extern TForm6* Form6;
