// The main of the tests of widgets (and of the libraries that link them): a
// QApplication on the offscreen platform, the Russian regional settings and a
// fixed today, so no test depends on the machine's locale or the calendar.
// The tests of libraries without widgets have core_test_main.cpp.
#include "support/testing.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    const sklad::testing::OwnSettingsHome settings;
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    sklad::testing::pinRussianSettings();
    return RUN_ALL_TESTS();
}
