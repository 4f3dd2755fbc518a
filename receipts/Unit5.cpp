#include "receipts/Unit5.h"

#include "app/Unit1.h"

TForm5* Form5 = nullptr;

TForm5::TForm5() = default;

void TForm5::FormCreate() {}

void TForm1::BitBtn6Click() {}
