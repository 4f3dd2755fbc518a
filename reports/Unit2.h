#pragma once

// The balances list "Остатки": every card of the balances card file.

#include "ui/form.h"

class QLabel;

namespace sklad::ui {
class BitBtn;
class StringGrid;
} // namespace sklad::ui

class TForm2 : public sklad::ui::Form {
    Q_OBJECT
public:
    TForm2();
    void FormCreate() override;

    QLabel* Label1 = nullptr;
    sklad::ui::StringGrid* StringGrid1 = nullptr;
    sklad::ui::BitBtn* BitBtn1 = nullptr;  // "Закрыть"

    void BitBtn1Click();
};

extern TForm2* Form2;
