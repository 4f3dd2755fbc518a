// Start-up and the main window: the catalog in the entry grid, the creation
// step's failures, the layout and its resize rules, ending the program; the
// data folder chosen at start-up and switched while running.
#include "app_fixture.h"

#include "app/Unit4.h"
#include "app/core/command_line.h"
#include "app/core/data_folder.h"
#include "data/query.h"
#include "receipts/Unit5.h"
#include "reports/Unit3.h"
#include "support/settings.h"
#include "ui/folders.h"
#include "ui/layout.h"
#include "ui/maskedit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sklad;
using namespace sklad::testing;

namespace {

using MainWindow = AppTest;

// Collects the widths from left to right. Comparing the result with a list of six also checks the
// number of columns.
std::vector<int> widths(ui::StringGrid* grid)
{
    std::vector<int> w;
    for (int c = 0; c < grid->colCount(); ++c)
        w.push_back(grid->colWidth(c));
    return w;
}

}  // namespace

TEST_F(MainWindow, ListsTheCatalogOneProductARow)
{
    // This product has no unit, yet the grid is expected to show "шт" for it as for the others.
    Product blankUnit = product(QStringLiteral("Вал d=16"), 5877.16);
    blankUnit.unit = Value();
    catalog({product(QStringLiteral("Ролик d=63"), 12.5), product(QStringLiteral("Гайка М16"), 3), blankUnit});
    start(false);

    EXPECT_TRUE(messages.entries().empty());
    EXPECT_EQ(grid()->rowCount(), 3);
    EXPECT_EQ(grid()->colCount(), 6);
    EXPECT_EQ(column(1), (std::vector<QString>{"Ролик d=63", "Гайка М16", "Вал d=16"}));
    EXPECT_EQ(column(2), (std::vector<QString>{"шт", "шт", "шт"}));
    // Prices appear with a decimal comma and without padding zeros: 12.5 becomes "12,5" and 3
    // stays "3".
    EXPECT_EQ(column(3), (std::vector<QString>{"12,5", "3", "5877,16"}));
    for (int col : {0, 4, 5})
        EXPECT_EQ(column(col), (std::vector<QString>{"", "", ""})) << col;

    // The name column takes what the fixed part leaves: 738 - 395 = 343. The other five widths are
    // constants.
    EXPECT_EQ(widths(grid()), (std::vector<int>{60, 738 - 395, 60, 64, 64, 119}));
    EXPECT_EQ(grid()->defaultRowHeight(), 21);
    EXPECT_EQ(form->MaskEdit1->text(), QStringLiteral("15.03.24"));
    EXPECT_TRUE(form->ComboBox1->isHidden());
    EXPECT_TRUE(form->Edit1->isHidden());
    // The folder's blank and Cyrillic letters stand inside the quotes.
    EXPECT_EQ(form->CatalogPath, u'\'' + catalogPath() + u'\'');
    EXPECT_EQ(form->caption(), QStringLiteral("Ввод остатков"));
    EXPECT_EQ(form->clientSize(), QSize(761, 439));
}

TEST_F(MainWindow, OpensWithTheFocusInTheSearchBox)
{
    catalog({product(QStringLiteral("Ролик"))});
    start();
    EXPECT_EQ(focused(), form->Edit2);
    // Tab walks the focus order; hidden editors are skipped.
    const std::vector<QWidget*> order{form->MaskEdit1, static_cast<QWidget*>(grid()),
                                      form->BitBtn2,   form->BitBtn3,
                                      form->BitBtn4,   form->BitBtn5,
                                      form->BitBtn6,   form->BitBtn1,
                                      form->BitBtn7,   form->Edit2};
    for (QWidget* next : order) {
        // The key goes to whatever has the focus now, not to the widget expected, so the walk
        // follows the window's real focus chain.
        QTest::keyClick(focused(), Qt::Key_Tab);
        EXPECT_EQ(focused(), next) << next->objectName().toStdString();
    }
}

TEST_F(MainWindow, AnEmptyCatalogGivesOneEmptyRow)
{
    catalog({});
    start(false);
    EXPECT_TRUE(messages.entries().empty());
    // A catalog without records is no error. The grid still keeps one row, and the column widths
    // are set just as for a filled catalog.
    EXPECT_EQ(grid()->rowCount(), 1);
    for (int col = 0; col < 6; ++col)
        EXPECT_EQ(cell(col, 0), QString()) << col;
    EXPECT_EQ(widths(grid()), (std::vector<int>{60, 343, 60, 64, 64, 119}));
}

TEST_F(MainWindow, AMissingOrDamagedCatalogIsReportedAndLeavesOneEmptyRow)
{
    struct Case {
        const char* name;
        QByteArray bytes;  // empty: no file at all
    };
    // The last case passes its length because the data holds zero bytes; without it QByteArray
    // would stop at the first zero and keep five bytes instead of ten.
    const Case cases[] = {
        {"missing", {}},
        {"not a table", QByteArray("this is not a table at all, just some text")},
        {"cut header", QByteArray("\x03\x7c\x03\x0f\x05\x00\x00\x00\xa1\x00", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the previous case has to go, or a case with no bytes would find a catalog
        // after all.
        QFile::remove(catalogPath());
        if (!c.bytes.isEmpty()) {
            // The file object lives in this block alone, so its destructor flushes and closes the
            // file before start() reads it.
            QFile f(catalogPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        // Clearing the messages makes the first error below belong to this case and not to an
        // earlier one.
        messages.clear();
        start(false);
        ASSERT_FALSE(messages.errors().empty());
        EXPECT_TRUE(messages.errors().front().contains(QStringLiteral("KACZCH")))
            << messages.errors().front().toStdString();
        EXPECT_EQ(grid()->rowCount(), 1);
        // All six columns still have the same width of 84. The 60/343/60 layout is applied once
        // the catalog has been opened, so these widths show that the step stopped there.
        EXPECT_EQ(widths(grid()), (std::vector<int>{84, 84, 84, 84, 84, 84}));
        // What came before the catalog is done.
        EXPECT_EQ(form->MaskEdit1->text(), QStringLiteral("15.03.24"));
        EXPECT_TRUE(form->ComboBox1->isHidden());
        EXPECT_TRUE(form->Edit1->isHidden());
        EXPECT_EQ(grid()->defaultRowHeight(), 21);
        EXPECT_EQ(form->CatalogPath, u'\'' + catalogPath() + u'\'');
        // The other windows were created all the same.
        EXPECT_EQ(app->windows().size(), 6u);
        // The windows of this case are destroyed before the next start() makes new ones; `form`
        // must not be used in between.
        app.reset();
    }

    // Once the catalog is there, "Все записи" fills the grid.
    QFile::remove(catalogPath());
    start(false);
    catalog({product(QStringLiteral("Ролик")), product(QStringLiteral("Вал"))});
    // The start without a catalog has already reported an error, so it is cleared to show that the
    // button itself reports none.
    messages.clear();
    form->BitBtn4->click();
    EXPECT_TRUE(messages.entries().empty());
    EXPECT_EQ(column(1), (std::vector<QString>{"Ролик", "Вал"}));
}

TEST_F(MainWindow, ABlankNameStopsTheFillAtThatRecord)
{
    // Nothing but the price is set, so the name stays blank. It is placed third to leave good
    // records on both sides of it.
    Product blank;
    blank.price = Value::number(1);
    catalog({product(QStringLiteral("Первый")), product(QStringLiteral("Второй")), blank,
             product(QStringLiteral("Четвёртый"))});
    start(false);
    ASSERT_EQ(messages.errors().size(), 1u);
    // The row count covers all four records although the fill stops at the third. Rows 2 and 3
    // stay empty, and "Четвёртый" is not reached even though its record is good.
    EXPECT_EQ(grid()->rowCount(), 4);
    EXPECT_EQ(column(1), (std::vector<QString>{"Первый", "Второй", "", ""}));
    // cell() takes the column first, then the row: this is the unit of "Второй", the last row
    // filled, and the next check is the unit of the blank record.
    EXPECT_EQ(cell(2, 1), QStringLiteral("шт"));
    EXPECT_EQ(cell(2, 3), QString());
}

TEST(MainWindowFolder, AFolderWithAQuoteInItsPathWorks)
{
    // The folder's name holds a single quote, which would end the quoted path early if it were
    // written as it is.
    DataFolder folder(QStringLiteral("Склад O'Brien"));
    writeCatalog(folder.file(QStringLiteral("KACZCH.DBF")), {product(QStringLiteral("Ролик"))});
    ui::RecordingMessages messages;
    {
        ui::Application app;
        addWindows(app);
        app.createWindows();
        EXPECT_TRUE(messages.errors().empty())
            << (messages.errors().empty() ? "" : messages.errors().front().toStdString());
        EXPECT_EQ(Form1->StringGrid1->cell(1, 0), QStringLiteral("Ролик"));
        // Inside the quoted path the quote is doubled, so O'Brien is stored as O''Brien.
        EXPECT_TRUE(Form1->CatalogPath.contains(QStringLiteral("O''Brien")));
    }
}

TEST_F(MainWindow, TheTablesAreThoseOfTheProgramFolderWhateverTheWorkingDirectory)
{
    catalog({product(QStringLiteral("Ролик")), product(QStringLiteral("Вал"))});
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    // A decoy catalog with another product lies in the working directory. A relative path anywhere
    // in loading would list "Чужой" instead of the two real products.
    writeCatalog(elsewhere.filePath(QStringLiteral("KACZCH.DBF")), {product(QStringLiteral("Чужой"))});
    start(false);
    entries(1, QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("2"));
    save();
    // The working directory belongs to the whole process, so it is put back before the checks and
    // before the temporary folder is deleted. The file paths checked below do not depend on it.
    QDir::setCurrent(previous);

    EXPECT_TRUE(messages.errors().empty());
    EXPECT_EQ(column(1), (std::vector<QString>{"Ролик", "Вал"}));
    EXPECT_EQ(messages.infos(), std::vector<QString>{balanceSummary(1, 0, 0)});
    EXPECT_TRUE(QFile::exists(balancesPath()));
    EXPECT_FALSE(QFile::exists(elsewhere.filePath(QStringLiteral("OSGP.DBF"))));
    // Row 1 of the grid was filled in, the second product, so the first record of the new table
    // must be "Вал".
    EXPECT_EQ(readTable(balancesPath()).value(0, "NCHTO"), QStringLiteral("Вал"));
}

TEST_F(MainWindow, WideningTheWindowWidensTheNameColumnOnly)
{
    catalog({product(QStringLiteral("Ролик"))});
    start();
    // The positions are taken before resizing and compared as differences, so the test does not
    // depend on where the layout puts each control.
    const QPoint label4 = form->Label4->pos();
    const QPoint label9 = form->Label9->pos();
    const QPoint label1 = form->Label1->pos();
    const QPoint edit2 = form->Edit2->pos();
    const QPoint bitBtn3 = form->BitBtn3->pos();
    const QPoint bitBtn5 = form->BitBtn5->pos();
    const QPoint bitBtn1 = form->BitBtn1->pos();
    const QSize gridSize = grid()->size();

    form->resize(form->width() + 100, form->height() + 40);
    // The resize reaches the layout through events, so they are processed before anything is
    // measured.
    QApplication::processEvents();

    // The whole 100 goes to the name column, from 343 to 443, and the five other widths stay as
    // they were.
    EXPECT_EQ(widths(grid()), (std::vector<int>{60, 738 + 100 - 395, 60, 64, 64, 119}));
    EXPECT_EQ(grid()->size(), gridSize + QSize(100, 40));
    EXPECT_EQ(form->Label4->pos(), label4 + QPoint(100, 0));
    EXPECT_EQ(form->Edit2->pos(), edit2 + QPoint(100, 0));
    // Controls follow the edges in different ways: Label9 and BitBtn3 move by half the added
    // width, Edit2 and BitBtn5 by all of it, Label1 and BitBtn1 not at all sideways. The bottom
    // buttons also go down by the added 40.
    EXPECT_EQ(form->Label9->pos(), label9 + QPoint(50, 0));
    EXPECT_EQ(form->Label1->pos(), label1);
    EXPECT_EQ(form->BitBtn3->pos(), bitBtn3 + QPoint(50, 40));
    EXPECT_EQ(form->BitBtn5->pos(), bitBtn5 + QPoint(100, 40));
    EXPECT_EQ(form->BitBtn1->pos(), bitBtn1 + QPoint(0, 40));

    // Narrower than the fixed columns: the name column keeps a small width.
    form->resize(300, form->height());
    QApplication::processEvents();
    EXPECT_GT(grid()->colWidth(1), 0);
    EXPECT_LT(grid()->colWidth(1), 60);
}

TEST_F(MainWindow, ButtonsAndMenuItemsCarryPictures)
{
    catalog({});
    start(false);
    for (auto* b :
         {form->BitBtn1, form->BitBtn2, form->BitBtn3, form->BitBtn4, form->BitBtn5, form->BitBtn6, form->BitBtn7})
        EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
    // N1 is a menu and N3 a separator, so neither is in this list of items with pictures; both are
    // checked separately below.
    for (QAction* a : {form->N2, form->N4, form->N6, form->N7, form->N9, form->N10, form->N12, form->N13, form->N14})
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
    EXPECT_TRUE(form->N3->isSeparator());
    EXPECT_EQ(ui::shownCaption(form->N1->title()), QStringLiteral("Файл"));
    EXPECT_EQ(ui::shownCaption(form->N12->text()), QStringLiteral("О программе..."));
}

TEST_F(MainWindow, ExitButtonMenuItemAndCloseBoxEachEndTheProgram)
{
    catalog({});
    struct Case {
        const char* name;
        // The action gets the window as an argument because each case starts the program anew and
        // the window differs every time.
        std::function<void(TForm1*)> act;
    };
    const Case cases[] = {
        {"button", [](TForm1* f) { f->BitBtn5->click(); }},
        {"menu", [](TForm1* f) { f->N4->trigger(); }},
        {"close box", [](TForm1* f) { f->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(false);
        // A zero timer fires once the event loop runs. Acting before run() would be too early,
        // since a request to quit has no effect on a loop that has not started.
        QTimer::singleShot(0, form, [this, &c] { c.act(form); });
        QTimer fallback;
        fallback.setSingleShot(true);
        // If the action does not end the program, the loop is left after five seconds with code 7.
        // The test then fails on the comparison with 0 instead of hanging.
        QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        fallback.start(5000);
        EXPECT_EQ(app->run(), 0);
        app.reset();
    }
}

TEST_F(MainWindow, AboutBoxShowsModallyAndClosesOnOk)
{
    catalog({});
    start();
    bool shown = false;
    // The runner stands in for the blocking modal loop, so the checks run while the box is open.
    // It has to be set before the menu item is triggered.
    ui::Form::setModalRunner([&](ui::Form* window) {
        shown = window == Form4 && window->isVisible();
        EXPECT_EQ(Form4->caption(), QStringLiteral("О программе"));
        EXPECT_EQ(Form4->clientSize(), QSize(313, 281));
        EXPECT_EQ(Form4->pos(), QPoint(457, 322));
        // The version is the build's (CMake's project version).
        EXPECT_TRUE(Form4->Image1->text().contains(QStringLiteral("Версия ") + programVersion()));
        EXPECT_TRUE(Form4->Image1->text().contains(QStringLiteral("Склад готовой продукции")));
        // The button is clicked inside the runner, and the window must already be hidden when the
        // click returns.
        Form4->Button1->click();
        EXPECT_FALSE(window->isVisible());
    });
    form->N12->trigger();
    // The flag was set during the trigger. Without this check the test would pass even if the box
    // had not been opened, as the checks inside the runner would not have run.
    EXPECT_TRUE(shown);
}

TEST_F(MainWindow, CardIndexButtonClosesQuery1AndShowsTheIndexModally)
{
    catalog({product(QStringLiteral("Ролик"))});
    start(false);
    // The query has to be open beforehand, or finding it closed later would prove nothing.
    ASSERT_TRUE(form->Query1->isOpen());
    ui::Form* shown = nullptr;
    bool queryClosed = false;
    ui::Form::setModalRunner([&](ui::Form* window) {
        shown = window;
        // The state is read while the index is shown, because the query might be open again once
        // the modal window has closed.
        queryClosed = !form->Query1->isOpen();
        window->close();
    });
    form->N7->trigger();
    ASSERT_NE(Form3, nullptr);
    EXPECT_EQ(shown, static_cast<ui::Form*>(Form3));
    EXPECT_TRUE(queryClosed);
}

// ------------------------------------------------------------- data folder

namespace {

// Start-up as the program runs it: the command line, the data folder and the
// windows, with the user's settings in a temporary folder and the message
// boxes and the folder dialog answered by the test.
class StartUp : public ::testing::Test {
protected:
    // The windows are destroyed first, while the folders they work on still exist: m_root is
    // declared after `app` and would otherwise be deleted before it. The program folder is shared
    // by the whole test process, so the old one is put back for the tests that follow.
    ~StartUp() override
    {
        app.reset();
        services().setProgramFolder(m_previousFolder);
    }

    // A folder under the test's own one, holding a catalog of these products
    // unless `products` is empty.
    QString folder(const QString& name, const QStringList& products = {})
    {
        // The path is created if needed and an existing one is accepted, so a test may ask for the
        // same name again, as the loop over settings files does. Without products the folder holds
        // no catalog at all, which differs from a catalog with no records.
        const QString path = m_root.filePath(name);
        QDir().mkpath(path);
        std::vector<Product> rows;
        for (const QString& p : products)
            rows.push_back(product(p));
        if (!products.isEmpty())
            writeCatalog(path + QStringLiteral("/KACZCH.DBF"), rows);
        return path;
    }

    // An empty result means that the windows are open and the program may run. A number is the
    // exit code of a start that ended early: 0 after a cancelled question or --help, 2 after a
    // wrong command line. The program's name is put in front, as in a real argument list.
    std::optional<int> start(const QStringList& args, const QString& programFolder)
    {
        app = std::make_unique<ui::Application>();
        return startUp(*app, QStringList{QStringLiteral("sklad")} + args, programFolder);
    }

    // The products the main window lists.
    QStringList listed() const
    {
        QStringList names;
        for (int r = 0; r < Form1->StringGrid1->rowCount(); ++r)
            names << Form1->StringGrid1->cell(1, r);
        return names;
    }

    // The windows are open on `path`: it is the program folder, the menu bar shows it.
    void expectOpenOn(const QString& path)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the calling test
        // goes on with its own checks.
        ASSERT_NE(app, nullptr);
        ASSERT_EQ(app->windows().size(), 6u);
        ASSERT_NE(Form1, nullptr);
        // The service keeps the folder with a slash at the end, while the tool tip shows it
        // without one.
        EXPECT_EQ(services().programFolder(), path + u'/');
        EXPECT_EQ(Form1->Label10->toolTip(), QStringLiteral("Папка данных: ") + path);
        EXPECT_EQ(Form1->CatalogPath, Query::quoted(path + QStringLiteral("/KACZCH.DBF")));
    }

    // These come before `app`, so they are in place before a start and are still there when the
    // windows are destroyed.
    TemporarySettings settings;
    ui::RecordingMessages messages;
    ui::RecordingFolders folders;
    std::unique_ptr<ui::Application> app;

private:
    QTemporaryDir m_root;
    // Read while the fixture is being built, before any start can change the program folder.
    QString m_previousFolder = services().programFolder();
};

}  // namespace

TEST_F(StartUp, AFolderNamedOnTheCommandLineIsUsedAndRemembered)
{
    // All three folders hold a usable catalog with a product of its own, so the name listed tells
    // which one was taken. The argument wins over both the program folder and the remembered one.
    const QString given = folder(QStringLiteral("данные склада"), {"Ролик"});
    const QString program = folder(QStringLiteral("программа"), {"Чужой"});
    datafolder::remember(folder(QStringLiteral("прошлая"), {"Прошлый"}));

    EXPECT_EQ(start({given}, program), std::nullopt);
    expectOpenOn(given);
    EXPECT_EQ(listed(), QStringList{"Ролик"});
    EXPECT_EQ(datafolder::remembered(), given);
    EXPECT_TRUE(folders.questions().empty());
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(StartUp, WithoutAnArgumentTheProgramFolderWithTheCatalogComesFirstAndIsNotRemembered)
{
    const QString program = folder(QStringLiteral("программа"), {"Свой"});
    const QString last = folder(QStringLiteral("прошлая"), {"Прошлый"});
    datafolder::remember(last);

    EXPECT_EQ(start({}, program), std::nullopt);
    expectOpenOn(program);
    EXPECT_EQ(listed(), QStringList{"Свой"});
    // Using the program folder leaves the setting alone: the earlier folder is still remembered.
    EXPECT_EQ(datafolder::remembered(), last);
    EXPECT_TRUE(folders.questions().empty());
}

TEST_F(StartUp, ThenTheFolderRememberedLast)
{
    const QString last = folder(QStringLiteral("прошлая"), {"Прошлый", "Второй"});
    datafolder::remember(last);

    // The program folder exists but has no catalog, so the choice passes on to the remembered
    // folder without a question or a message.
    EXPECT_EQ(start({}, folder(QStringLiteral("программа"))), std::nullopt);
    expectOpenOn(last);
    EXPECT_EQ(listed(), (QStringList{"Прошлый", "Второй"}));
    EXPECT_TRUE(folders.questions().empty());
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(StartUp, OtherwiseTheUserChoosesAFolderBeforeAnyWindowExists)
{
    const QString chosen = folder(QStringLiteral("выбранная"), {"Выбранный"});
    // It starts as true, so the check fails as well if the dialog is not asked at all.
    bool windowsBefore = true;
    // This object is created after the fixture's `folders` and receives the question in its place.
    // It looks at the program's state at the very moment of asking and leaves recording and
    // answering to the base class.
    struct Answer : ui::RecordingFolders {
        std::function<void()> seen;
        QString chooseFolder(const QString& title, const QString& start) override
        {
            seen();
            return ui::RecordingFolders::chooseFolder(title, start);
        }
    } answer;
    answer.seen = [&] { windowsBefore = Form1 != nullptr || !app->windows().empty(); };
    answer.queueAnswer(chosen);

    EXPECT_EQ(start({}, folder(QStringLiteral("программа"))), std::nullopt);
    ASSERT_EQ(answer.questions().size(), 1u);
    EXPECT_EQ(answer.questions()[0].title, QStringLiteral("Выберите папку с таблицами склада"));
    // With no folder remembered, the dialog opens in the user's home folder.
    EXPECT_EQ(answer.questions()[0].start, QDir::homePath());
    EXPECT_FALSE(windowsBefore);
    expectOpenOn(chosen);
    EXPECT_EQ(listed(), QStringList{"Выбранный"});
    EXPECT_EQ(datafolder::remembered(), chosen);
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(StartUp, CancellingTheQuestionEndsTheProgramQuietly)
{
    // No answer is queued, which counts as cancelling. The result is 0, an ordinary end and not an
    // error, and nothing is remembered.
    EXPECT_EQ(start({}, folder(QStringLiteral("программа"))), 0);
    EXPECT_EQ(folders.questions().size(), 1u);
    EXPECT_TRUE(app->windows().empty());
    EXPECT_EQ(Form1, nullptr);
    EXPECT_TRUE(messages.entries().empty());
    EXPECT_EQ(datafolder::remembered(), QString());
}

TEST_F(StartUp, ARememberedFolderThatIsGoneIsSaidAndAnotherIsAskedFor)
{
    const QString parent = folder(QStringLiteral("сеть"));
    // Only the parent is created; the remembered folder itself does not exist. The dialog is then
    // expected to open in that parent, close to where the folder used to be.
    const QString gone = parent + QStringLiteral("/склад");
    datafolder::remember(gone);
    const QString chosen = folder(QStringLiteral("новая"), {"Новый"});
    folders.queueAnswer(chosen);

    EXPECT_EQ(start({}, folder(QStringLiteral("программа"))), std::nullopt);
    EXPECT_EQ(messages.infos(),
              std::vector<QString>{QStringLiteral("Папка данных %1, открытая в прошлый раз, не найдена.\n"
                                                  "Выберите папку с таблицами склада.")
                                       .arg(gone)});
    ASSERT_EQ(folders.questions().size(), 1u);
    EXPECT_EQ(folders.questions()[0].start, parent);
    expectOpenOn(chosen);
    EXPECT_EQ(datafolder::remembered(), chosen);
}

// A settings file that is no regular file is left alone before Qt opens it:
// a FIFO would block the start for good, /dev/zero would be read without end.
TEST_F(StartUp, ASettingsFileThatIsNoFileIsLeftAloneAndTheFolderIsAskedFor)
{
    const QString chosen = folder(QStringLiteral("выбранная"), {"Выбранный"});
    const QString path = settings.file();
    // The three kinds give two different reasons: a folder gets a wording of its own, while the
    // FIFO and the device behind the link share one.
    const struct {
        const char* what;
        std::function<bool()> make;
        QString reason;
    } cases[] = {
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
         QStringLiteral("это не обычный файл")},
        {"a folder", [&] { return QDir().mkpath(path); }, QStringLiteral("это папка, а не файл")},
        {"/dev/zero through a link", [&] { return QFile::link(QStringLiteral("/dev/zero"), path); },
         QStringLiteral("это не обычный файл")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Whatever the previous case left at this path is removed: the first call takes a folder
        // with its contents, the second a FIFO or the link itself, not its target. The parent
        // folder is then made again, as the new entry needs it.
        QDir(path).removeRecursively();
        QFile::remove(path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(c.make());
        // Should anything open the FIFO, a writer comes after ten seconds
        // and lets it go on, and the test fails.
        std::atomic<bool> started{true};
        std::atomic<bool> blocked{false};
        std::thread watchdog([&] {
            // A thousand waits of 10 ms make the ten seconds, and a start that returns in time
            // ends the loop within one wait.
            for (int i = 0; i < 1000 && started; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (started) {
                blocked = true;
                // With O_NONBLOCK the open fails at once when nobody is reading, so the watchdog
                // cannot get stuck itself. If a reader is waiting, opening releases it and closing
                // gives it the end of the file.
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        messages.clear();
        folders.queueAnswer(chosen);
        // The recorded questions add up over the cases, so the number before the start is kept and
        // exactly one more is expected.
        const size_t asked = folders.questions().size();
        const std::optional<int> code = start({}, folder(QStringLiteral("программа")));
        // The flag is cleared before joining so that the watchdog stops soon. The join must come
        // before the end of this pass, because destroying a running std::thread ends the whole
        // process.
        started = false;
        watchdog.join();
        EXPECT_FALSE(blocked);
        EXPECT_EQ(code, std::nullopt);
        EXPECT_EQ(
            messages.infos(),
            std::vector<QString>{QStringLiteral("Файл настроек %1 не прочитан (%2): программа работает без него "
                                                "и не запоминает папку данных. Удалите или переименуйте его, и при "
                                                "следующем запуске программа создаст новый.")
                                     .arg(path, c.reason)});
        ASSERT_EQ(folders.questions().size(), asked + 1);
        expectOpenOn(chosen);
        // The chosen folder is used for this run but not stored, since there is no settings file
        // to write to.
        EXPECT_EQ(datafolder::remembered(), QString());
        app.reset();
    }
    EXPECT_EQ(folders.questions().size(), 3u);
}

TEST_F(StartUp, AChosenFolderWithoutTheCatalogSaysWhoMakesItAndWhereItWasSought)
{
    const QString empty = folder(QStringLiteral("пустая"));
    folders.queueAnswer(empty);
    // A folder without the catalog is still accepted: the windows open on it and the start counts
    // as successful, with the error reported beside them.
    EXPECT_EQ(start({}, folder(QStringLiteral("программа"))), std::nullopt);
    expectOpenOn(empty);
    EXPECT_EQ(messages.errors(),
              std::vector<QString>{QStringLiteral("Файл %1/KACZCH.DBF: таблица не найдена.\n"
                                                  "Это каталог продукции, его выгружает заводская система "
                                                  "ведения номенклатуры. Таблицу искали в папке %1.")
                                       .arg(empty)});
}

TEST_F(StartUp, AWrongCommandLineOpensNoWindow)
{
    const QString program = folder(QStringLiteral("программа"), {"Свой"});
    const QString missing = program + QStringLiteral("/нет такой");
    // Wrong arguments end with 2, and --help and --version with 0. A message box is expected just
    // for the missing folder; an unknown option and a second folder give none.
    const struct {
        QStringList args;
        int code;
        std::vector<QString> errors;
    } cases[] = {
        {{missing}, 2, {QStringLiteral("Папка данных не найдена: %1.").arg(missing)}},
        {{QStringLiteral("--bogus")}, 2, {}},
        {{program, program}, 2, {}},
        {{QStringLiteral("--help")}, 0, {}},
        {{QStringLiteral("--version")}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        messages.clear();
        EXPECT_EQ(start(c.args, program), c.code);
        EXPECT_TRUE(app->windows().empty());
        EXPECT_EQ(messages.errors(), c.errors);
        // The program folder has a usable catalog, yet a start that ends early must not store any
        // folder.
        EXPECT_EQ(datafolder::remembered(), QString());
    }
}

TEST_F(StartUp, AnotherDataFolderMakesTheWindowsAnewOnIt)
{
    const QString first = folder(QStringLiteral("первая"), {"Первый"});
    const QString second = folder(QStringLiteral("вторая"), {"Второй", "Третий"});
    ASSERT_EQ(start({first}, folder(QStringLiteral("программа"))), std::nullopt);
    Form1->show();
    // The window is moved to a place of the test's own choosing, so a new window opening at its
    // default position would not pass the comparison below.
    Form1->move(40, 30);
    QApplication::processEvents();
    const QRect place = Form1->geometry();
    // A QPointer becomes null when its object is deleted, so it shows that the old window is gone
    // even if the new one gets the same address.
    QPointer<TForm1> old = Form1;
    QPointer<TForm5> receipts = Form5;
    // Form5 is made visible so that the later visibility check means something: its successor must
    // be hidden, as only the main window is shown again.
    Form5->show();

    // Cancelled: nothing changes.
    Form1->N14->trigger();
    QApplication::processEvents();
    ASSERT_EQ(folders.questions().size(), 1u);
    EXPECT_EQ(folders.questions()[0].title, QStringLiteral("Выберите папку с таблицами склада"));
    EXPECT_EQ(folders.questions()[0].start, first + u'/');
    EXPECT_EQ(Form1, old.data());
    EXPECT_EQ(datafolder::remembered(), first);

    folders.queueAnswer(second);
    // The menu item belongs to the window that is about to be replaced. Events are therefore
    // processed before checking that the old windows are gone and the new ones in place.
    Form1->N14->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(receipts.isNull());
    expectOpenOn(second);
    EXPECT_EQ(listed(), (QStringList{"Второй", "Третий"}));
    EXPECT_EQ(datafolder::remembered(), second);
    // Every window's creation step ran again; the main window stays where it was.
    for (ui::Form* window : app->windows())
        EXPECT_EQ(window->isVisible(), window == Form1) << window->objectName().toStdString();
    EXPECT_EQ(Form1->geometry(), place);
    EXPECT_EQ(Form1->MaskEdit1->text(), QStringLiteral("15.03.24"));
    // Column 0 has a width of 60 once the catalog has been loaded and 84 without one, so this
    // shows that the new window read its catalog.
    EXPECT_EQ(Form1->StringGrid1->colWidth(0), 60);
    EXPECT_TRUE(messages.entries().empty());
}
