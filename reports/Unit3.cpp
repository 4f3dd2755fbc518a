#include "reports/Unit3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3() = default;

void TForm3::FormCreate() {}

void TForm3::Image1Click() {}
void TForm3::BitBtn1Click() { close(); }
void TForm3::BitBtn2Click() {}
