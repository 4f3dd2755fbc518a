/*
 * Declares a form whose child widgets are public pointers, null until the constructor fills them,
 * and the click handler that closes it.
 */
#pragma once

// The about box "О программе".

#include "ui/form.h"

class QLabel;
class QPushButton;

namespace sklad::ui {
class ImageButton;
}

class TForm4 : public sklad::ui::Form {
    Q_OBJECT
public:
    TForm4();

    QLabel* Label1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Image3 = nullptr;
    QPushButton* Button1 = nullptr;  // "ОК"

    void Button1Click();
};

extern TForm4* Form4;
