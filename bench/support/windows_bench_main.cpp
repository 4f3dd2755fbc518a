// The main of a benchmark on the program's windows: widgets on the offscreen
// platform unless another is asked for, Russian regional settings and today
// pinned to 15.03.2024, as the tests have them.
#include "data/services.h"

#include <QApplication>
#include <QDate>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qt(argc, argv);
    sklad::services().setRegional(sklad::RegionalSettings::russian());
    sklad::services().pinToday(QDate(2024, 3, 15));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
