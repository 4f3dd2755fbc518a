#include "reports/Unit2.h"

#include "app/Unit1.h"

TForm2* Form2 = nullptr;

TForm2::TForm2() = default;

void TForm2::FormCreate() {}

void TForm2::BitBtn1Click() { close(); }

void TForm1::BitBtn2Click() {}
