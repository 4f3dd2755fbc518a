// The main of the tests whose libraries link no widgets: a QCoreApplication,
// the Russian regional settings and a fixed today, so no test depends on the
// machine's locale or the calendar.
#include "support/testing.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The windowed programs that a test starts run offscreen.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    const sklad::testing::OwnSettingsHome settings;
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    sklad::testing::pinRussianSettings();
    return RUN_ALL_TESTS();
}
