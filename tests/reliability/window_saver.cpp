// A helper program for the crash tests: the windows' own saves of COUNT grid
// rows, run offscreen with the program's windows, so a test can kill them at
// a random moment.
//
//   window_saver crash receipt-window FOLDER COUNT PROGRESS
//       the receipt window's "Сохранить" (TForm5::BitBtn2Click): writes the
//       handovers of COUNT products (once per folder), fills the receipt grid
//       with rows k = 0 .. COUNT-1 (records.h, the storekeeper "1. ..."
//       chosen) and saves.
//   window_saver crash balance-window FOLDER COUNT PROGRESS
//       the main window's "Сохранить" (TForm1::BitBtn1Click): writes a catalog
//       of COUNT products (once per folder), enters card number, quantity and
//       storekeeper of each in the entry grid, the balance date 15.03.2024,
//       and saves.
// After each record the save posts, "k" goes to PROGRESS.
#include "records.h"

#include "app/Unit1.h"
#include "app/startup.h"
#include "data/dbf.h"
#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "receipts/Unit5.h"
#include "ui/application.h"
#include "ui/maskedit.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

using namespace sklad;
using namespace sklad::reliability;

namespace {

// A table of another system, `count` records of `fields` whose values
// `record` gives for k = 0 .. count-1, once per folder. Written under another
// name and renamed, so a kill never leaves half a table.
void writeOnce(const QString& folder, const QString& name, const std::vector<dbf::FieldDesc>& fields, int count,
               const std::function<QStringList(int k)>& record)
{
    const QString path = folder + u'/' + name;
    if (QFile::exists(path))
        return;
    const QString temp = folder + QStringLiteral("/table.tmp");
    QFile::remove(temp);
    dbf::File::create(temp, fields);
    auto file = dbf::File::open(temp, true);
    QByteArray all;
    for (int k = 0; k < count; ++k) {
        const QStringList values = record(k);
        QByteArray rec = file->blankRecord();
        for (int i = 0; i < int(values.size()); ++i)
            file->store(rec, i, Value::text(values[i]));
        all += rec;
    }
    file->appendRecords(all);
    file.reset();
    QFile::rename(temp, path);
}

dbf::FieldDesc field(const char* name, char type, int length, int decimals = 0)
{
    return dbf::FieldDesc{QString::fromLatin1(name), type, length, decimals, 0};
}

// The catalog KACZCH.DBF: product k with the code, price, weight, unit, shop
// and order of card k.
void writeCatalog(const QString& folder, int count)
{
    writeOnce(folder, QStringLiteral("KACZCH.DBF"),
              {field("CHTO", 'C', 18), field("NCHTO", 'C', 50), field("OCN", 'N', 12, 2), field("VES", 'N', 10, 3),
               field("EI", 'C', 2), field("CI", 'C', 2), field("KZK", 'C', 6)},
              count, [](int k) {
                  // NKART DOST CHTO NCHTO OCN VES NKL NSKL EI CI OST KZK
                  const QStringList card = expectedTexts(Kind::BalanceWindow, k);
                  QStringList values;
                  for (int from : {2, 3, 4, 5, 8, 9, 11})
                      values << card[from];
                  return values;
              });
}

// The handovers ARA.DBF the save checks its rows against: product k under
// the delivery note of receipt k, handed over in the quantity the grid shows.
void writeHandovers(const QString& folder, int count)
{
    writeOnce(folder, QStringLiteral("ARA.DBF"),
              {field("CI", 'C', 2), field("NCHTO", 'C', 50), field("KOL", 'N', 10), field("NAKL", 'N', 6),
               field("OCN", 'N', 12, 2)},
              count, [](int k) {
                  // NKL NAKL NCHTO DOST KOL NKOL CI
                  const QStringList receipt = expectedTexts(Kind::ReceiptWindow, k);
                  return QStringList{receipt[6], receipt[2], receipt[4], receipt[1], QStringLiteral("10")};
              });
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    Kind kind;
    if (args.size() != 6 || args[1] != u"crash" || !kindFromName(args[2], kind)
        || (kind != Kind::ReceiptWindow && kind != Kind::BalanceWindow)) {
        std::fprintf(stderr, "usage: window_saver crash receipt-window|balance-window FOLDER COUNT PROGRESS\n");
        return 1;
    }
    const QString folder = QDir(args[3]).absolutePath();
    const int count = args[4].toInt();
    const int fd = ::open(QFile::encodeName(args[5]).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("progress");
        return 1;
    }
    services().setRegional(RegionalSettings::russian());
    services().pinToday(QDate(2024, 3, 15));
    services().setProgramFolder(folder);
    QDir::setCurrent(folder);

    if (kind == Kind::BalanceWindow)
        writeCatalog(folder, count);
    else
        writeHandovers(folder, count);

    ui::RecordingMessages messages;  // no message box waits for an answer
    ui::Application app;
    addWindows(app);
    app.createWindows();
    if (!Form1 || !Form5) {
        std::fprintf(stderr, "the windows were not built\n");
        return 1;
    }
    messages.clear();  // the main window's refusal of the missing catalog

    // Runs a save handler; exit status 1 when an error ended it (an error
    // escaping it, or one the error report showed).
    auto save = [&](const std::function<void()>& handler) {
        try {
            handler();
        } catch (const Error& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
        for (const auto& e : messages.entries())
            if (e.kind == ui::RecordingMessages::Kind::Error) {
                std::fprintf(stderr, "%s\n", qPrintable(e.text));
                return 1;
            }
        ::close(fd);
        return 0;
    };

    // A post of the save's table: the change that ends an insert.
    Table* table = Form1->Table1;
    bool inserting = false;
    QObject::connect(table, &Dataset::changed, [&] {
        if (table->isEditing()) {
            inserting = true;
            return;
        }
        if (!inserting || !table->isOpen())
            return;
        inserting = false;
        const QString name = table->fieldByName(QStringLiteral("NCHTO")).asString();
        const QByteArray line = name.section(u'-', 1).section(u' ', 0, 0).toLatin1() + '\n';
        if (::write(fd, line.constData(), size_t(line.size())) != line.size())
            std::perror("progress");
    });

    if (kind == Kind::BalanceWindow) {
        // The entry grid lists the catalog in its order: card number,
        // quantity and storekeeper typed into each row.
        ui::StringGrid* grid = Form1->StringGrid1;
        if (grid->rowCount() < count || grid->cell(1, count - 1) != productName(count - 1)) {
            std::fprintf(stderr, "the entry grid does not list the catalog\n");
            return 1;
        }
        for (int k = 0; k < count; ++k) {
            const QStringList want = expectedTexts(kind, k);
            grid->setCell(0, k, want[0]);
            grid->setCell(4, k, want[10]);
            grid->setCell(5, k, want[6]);
        }
        Form1->MaskEdit1->setText(forms::date(QDate(2024, 3, 15)));
        return save([] { Form1->BitBtn1Click(); });
    }

    // The grid as the storekeeper leaves it: note, name, date, handed over,
    // accepted, shop; storekeeper 1 chosen.
    ui::StringGrid* grid = Form5->StringGrid1;
    grid->setRowCount(count + 1);
    for (int k = 0; k < count; ++k) {
        const QStringList want = expectedTexts(kind, k);  // NKL NAKL NCHTO DOST KOL NKOL CI
        const int row = k + 1;
        grid->setCell(0, row, want[1]);
        grid->setCell(1, row, want[2]);
        grid->setCell(2, row, want[3]);
        grid->setCell(3, row, want[4]);
        grid->setCell(4, row, want[5]);
        grid->setCell(6, row, want[6]);
    }
    Form5->ComboBox1->setCurrentIndex(0);
    return save([] { Form5->BitBtn2Click(); });
}
