// A helper program for the crash and concurrency tests: the windows' own
// saves, run offscreen with the program's windows, so a test can kill them at
// a random moment or run two of them on one data folder at once.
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
//   After each record the save posts, "k" goes to PROGRESS.
//
//   window_saver race RACE FOLDER COUNT WRITER
//       WRITER 0 writes the tables of another system the race needs and
//       ends; WRITER 1 and 2 are the two workplaces. Each first meets the
//       other (the files "RACE-1" and "RACE-2" in FOLDER), then:
//     receipts       COUNT receipt saves of one row each: 1 unit of product
//                    0 under delivery note 7, dated 15.03.2024, storekeeper
//                    1 (handed over: 2 * COUNT);
//     new-cards      COUNT rounds of a balance save of 20 products new in
//                    round r (the products 20r .. 20r+19 of the catalog),
//                    quantity and storekeeper WRITER; the two meet again
//                    before each round;
//     removed-cards  COUNT balance saves of the products 0 .. 4, save i
//                    giving product k the quantity 5i + k + 1; then prints
//                    "k quantity" of the last save of each and leaves the
//                    file "stop" in FOLDER. (The other workplace removes
//                    cards meanwhile: table_writer remove.)
//   Every save must end with its one message: every row saved, none refused.
#include "records.h"
#include "support.h"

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

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// The windows of the program, built on the folder's tables as they are.
struct Windows {
    Windows()
    {
        addWindows(app);
        app.createWindows();
        messages.clear();  // a missing table's refusal at the start
    }
    ui::RecordingMessages messages;  // no message box waits for an answer
    ui::Application app;
};

// Fails when a save did not end with its one message saying that all of
// `rows` rows were saved and none refused, and nothing else.
bool savedEveryRow(const ui::RecordingMessages& messages, size_t rows, const char* what, int save)
{
    const std::vector<QString> shown = messages.infos();
    const QString saved = QString::fromUtf8(std::strcmp(what, "receipt") == 0 ? "Сохранено строк прихода: "
                                                                              : "Сохранено карточек: ")
                          + QString::number(rows) + QStringLiteral(" (");
    const bool ok = messages.errors().empty() && shown.size() == 1 && shown.front().startsWith(saved)
                    && shown.front().endsWith(QStringLiteral("не сохранено: 0."));
    if (!ok) {
        std::fprintf(stderr, "%s save %d did not report every row saved:\n", what, save);
        for (const auto& e : messages.entries())
            std::fprintf(stderr, "  %s\n", qPrintable(e.text));
    }
    return ok;
}

// Runs a save handler; false when an error escaped it.
bool run(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
}

// The race's entry grid rows `first` .. `first + count - 1` filled with the
// card number of the product, `quantity(k)` and storekeeper `keeper`, every
// other row emptied, and the balance date set.
void enterBalances(int first, int count, const std::function<int(int k)>& quantity, int keeper)
{
    ui::StringGrid* grid = Form1->StringGrid1;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const bool entered = row >= first && row < first + count;
        grid->setCell(0, row, entered ? expectedTexts(Kind::BalanceWindow, row)[0] : QString());
        grid->setCell(4, row, entered ? QString::number(quantity(row)) : QString());
        grid->setCell(5, row, entered ? QString::number(keeper) : QString());
    }
    Form1->MaskEdit1->setText(forms::date(QDate(2024, 3, 15)));
}

constexpr int kNewCardsPerRound = 20;
constexpr int kRemovedProducts = 5;
const QString kRaceNote = QStringLiteral("7");

int runRace(const QString& name, const QString& folder, int count, int writer)
{
    if (writer == 0) {
        if (name == u"receipts")
            writeOnce(folder, QStringLiteral("ARA.DBF"),
                      {field("CI", 'C', 2), field("NCHTO", 'C', 50), field("KOL", 'N', 10), field("NAKL", 'N', 6),
                       field("OCN", 'N', 12, 2)},
                      1, [&](int) {
                          return QStringList{QStringLiteral("16"), productName(0), QString::number(2 * count),
                                             kRaceNote, QStringLiteral("10")};
                      });
        else
            writeCatalog(folder, name == u"new-cards" ? count * kNewCardsPerRound : kRemovedProducts);
        return 0;
    }
    Windows windows;
    auto meet = [&](const QString& step) {
        if (sklad::reliability::meet(folder, step + u'-' + QString::number(writer),
                                     step + u'-' + QString::number(3 - writer)))
            return true;
        std::fprintf(stderr, "the other workplace never came to %s\n", qPrintable(step));
        return false;
    };
    if (!meet(name))
        return 1;

    if (name == u"receipts") {
        ui::StringGrid* grid = Form5->StringGrid1;
        Form5->ComboBox1->setCurrentIndex(0);
        for (int i = 0; i < count; ++i) {
            grid->setRowCount(2);
            const QString cells[] = {
                kRaceNote,           productName(0), QStringLiteral("15.03.2024"), QString::number(2 * count),
                QStringLiteral("1"), QString(),      QStringLiteral("16")};
            for (int col = 0; col < 7; ++col)
                grid->setCell(col, 1, cells[col]);
            windows.messages.clear();
            if (!run([] { Form5->BitBtn2Click(); }) || !savedEveryRow(windows.messages, 1, "receipt", i))
                return 1;
        }
        return 0;
    }

    if (name == u"new-cards") {
        if (Form1->StringGrid1->rowCount() < count * kNewCardsPerRound) {
            std::fprintf(stderr, "the entry grid does not list the catalog\n");
            return 1;
        }
        for (int round = 0; round < count; ++round) {
            if (round > 0 && !meet(QStringLiteral("round%1").arg(round)))
                return 1;
            enterBalances(
                round * kNewCardsPerRound, kNewCardsPerRound, [&](int) { return writer; }, writer);
            windows.messages.clear();
            if (!run([] { Form1->BitBtn1Click(); })
                || !savedEveryRow(windows.messages, kNewCardsPerRound, "balance", round))
                return 1;
        }
        return 0;
    }

    if (name == u"removed-cards") {
        for (int i = 0; i < count; ++i) {
            enterBalances(
                0, kRemovedProducts, [&](int k) { return kRemovedProducts * i + k + 1; }, 1);
            windows.messages.clear();
            if (!run([] { Form1->BitBtn1Click(); }) || !savedEveryRow(windows.messages, kRemovedProducts, "balance", i))
                return 1;
        }
        for (int k = 0; k < kRemovedProducts; ++k)
            std::printf("%d %d\n", k, kRemovedProducts * (count - 1) + k + 1);
        QFile(folder + QStringLiteral("/stop")).open(QIODevice::WriteOnly);
        return 0;
    }
    std::fprintf(stderr, "no race %s\n", qPrintable(name));
    return 1;
}

// A workplace that fails leaves the file "failed", so the other does not
// wait for it.
int race(const QString& name, const QString& folder, int count, int writer)
{
    const int status = runRace(name, folder, count, writer);
    if (status != 0)
        QFile(folder + QStringLiteral("/failed")).open(QIODevice::WriteOnly);
    return status;
}

int crash(Kind kind, const QString& folder, int count, const QString& progress)
{
    const int fd = ::open(QFile::encodeName(progress).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("progress");
        return 1;
    }
    if (kind == Kind::BalanceWindow)
        writeCatalog(folder, count);
    else
        writeHandovers(folder, count);

    Windows windows;
    ui::RecordingMessages& messages = windows.messages;
    if (!Form1 || !Form5) {
        std::fprintf(stderr, "the windows were not built\n");
        return 1;
    }
    // Runs a save handler; exit status 1 when an error ended it (an error
    // escaping it, or one the error report showed).
    auto save = [&](const std::function<void()>& handler) {
        if (!run(handler))
            return 1;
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

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    Kind kind;
    const bool crashing = args.size() == 6 && args[1] == u"crash" && kindFromName(args[2], kind)
                          && (kind == Kind::ReceiptWindow || kind == Kind::BalanceWindow);
    const bool racing = args.size() == 6 && args[1] == u"race";
    if (!crashing && !racing) {
        std::fprintf(stderr, "usage: window_saver crash receipt-window|balance-window FOLDER COUNT PROGRESS\n"
                             "       window_saver race receipts|new-cards|removed-cards FOLDER COUNT WRITER\n");
        return 1;
    }
    const QString folder = QDir(args[3]).absolutePath();
    const int count = args[4].toInt();
    services().setRegional(RegionalSettings::russian());
    services().pinToday(QDate(2024, 3, 15));
    services().setProgramFolder(folder);
    QDir::setCurrent(folder);
    return crashing ? crash(kind, folder, count, args[5]) : race(args[2], folder, count, args[5].toInt());
}
