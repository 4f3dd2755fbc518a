#pragma once

// The receipt window "Приход": accepting what the shops hand over.

#include "ui/form.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace sklad::ui {
class BitBtn;
class MaskEdit;
class StringGrid;
} // namespace sklad::ui

class TForm5 : public sklad::ui::Form {
    Q_OBJECT
public:
    TForm5();
    void FormCreate() override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // storekeeper
    QComboBox* ComboBox2 = nullptr;  // shop
    QComboBox* ComboBox3 = nullptr;  // from delivery note
    QComboBox* ComboBox4 = nullptr;  // to delivery note
    QCheckBox* CheckBox1 = nullptr;
    sklad::ui::StringGrid* StringGrid1 = nullptr;
    sklad::ui::MaskEdit* MaskEdit1 = nullptr;
    sklad::ui::BitBtn* BitBtn1 = nullptr;  // "Закрыть"
    sklad::ui::BitBtn* BitBtn2 = nullptr;  // "Сохранить"
    sklad::ui::BitBtn* BitBtn3 = nullptr;  // "Принято"; its tag is the mode flag
    sklad::ui::BitBtn* BitBtn4 = nullptr;  // "Поиск по накладным"
};

extern TForm5* Form5;
