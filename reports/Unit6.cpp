#include "reports/Unit6.h"

#include "app/Unit1.h"

TForm6* Form6 = nullptr;

TForm6::TForm6() = default;

void TForm6::FormCreate() {}

void TForm1::BitBtn7Click() {}
