// «Склад»: the finished-goods warehouse program.
//
// Usage: sklad [DATA_FOLDER]
// The tables live in the program folder, the folder of the executable. On an
// installed system the data folder may be given instead; it then stands for
// the program folder everywhere.

#include "app/startup.h"
#include "data/services.h"
#include "ui/application.h"
#include "ui/messages.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication qt(argc, argv);  // takes Qt's own options out of argv
    sklad::services().setRegional(sklad::RegionalSettings::fromEnvironment());

    sklad::ui::Application app;
    if (argc > 2) {
        std::fprintf(stderr, "Использование: sklad [папка данных]\n");
        return 2;
    }
    if (argc == 2) {
        const QString folder = QString::fromLocal8Bit(argv[1]);
        if (!QFileInfo(folder).isDir()) {
            sklad::ui::messages().error(QStringLiteral("Папка данных не найдена: %1").arg(QDir::toNativeSeparators(folder)));
            return 2;
        }
        sklad::services().setProgramFolder(folder);
    }

    sklad::addWindows(app);
    app.createWindows();
    return app.run();
}
