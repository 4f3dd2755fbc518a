#include "app/startup.h"

#include "app/Unit1.h"
#include "app/Unit4.h"
#include "receipts/Unit5.h"
#include "reports/Unit2.h"
#include "reports/Unit3.h"
#include "reports/Unit6.h"
#include "ui/application.h"

namespace sklad {

void addWindows(ui::Application& app)
{
    app.addWindow(Form1);
    app.addWindow(Form2);
    app.addWindow(Form3);
    app.addWindow(Form4);
    app.addWindow(Form5);
    app.addWindow(Form6);
}

} // namespace sklad
