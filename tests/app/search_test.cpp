// The catalog name search and "Все записи".
#include "app_fixture.h"

#include "data/query.h"
#include "ui/widgets.h"

#include <QFile>
#include <QLineEdit>

using namespace sklad;
using namespace sklad::testing;

namespace {

// Each test drives the real main window over the same eight-product catalog: search() types into
// Edit2 and clicks Image1, and names() reads back the grid's name column. Expected lists follow
// catalog order, so reordering the products in SetUp() breaks them.
class Search : public AppTest {
protected:
    void SetUp() override
    {
        // The names are near misses of each other in letter case, digits and special characters.
        // Other tests rely on the count of eight and on row 2 being "Болт М6х16".
        catalog({product(QStringLiteral("Гайка м10")), product(QStringLiteral("ГАЙКА М16")),
                 product(QStringLiteral("Болт М6х16")), product(QStringLiteral("Шайба 50%")),
                 product(QStringLiteral("Шпилька O'Neil")), product(QStringLiteral("Шайба 500")),
                 product(QStringLiteral("Вал ГАЙКОВЁРТА")), product(QStringLiteral("Кольцо d=25"))});
        start();
    }
    std::vector<QString> names() const { return column(1); }
    void search(const QString& text)
    {
        form->Edit2->setText(text);
        form->Image1->click();
    }
};

}  // namespace

TEST_F(Search, FindsTheTextAnywhereInTheNameAsTyped)
{
    struct Case {
        QString text;
        std::vector<QString> found;
    };
    // For "гайк" no name holds the text in small letters, since "Гайка м10" begins with a capital,
    // so the upper-cased "ГАЙК" is tried and finds two. "50%" also finds "Шайба 500" because the
    // percent sign may stand for the last 0.
    const Case cases[] = {
        {"Болт", {"Болт М6х16"}},
        {"16", {"ГАЙКА М16", "Болт М6х16"}},
        // Found as typed: the upper-cased text would find more, but is never tried.
        {"Гайка", {"Гайка м10"}},
        // Only in capitals: found by the second try, Cyrillic letters upper-cased too.
        {"гайк", {"ГАЙКА М16", "Вал ГАЙКОВЁРТА"}},
        {"овёрт", {"Вал ГАЙКОВЁРТА"}},
        {"йка м16", {"ГАЙКА М16"}},
        // A quote matches itself; % and _ are wildcards of the pattern.
        {"O'Neil", {"Шпилька O'Neil"}},
        {"50%", {"Шайба 50%", "Шайба 500"}},
        {"d_2", {"Кольцо d=25"}},
        // One record found gives a grid of one row.
        {"Кольцо", {"Кольцо d=25"}},
    };
    // The window is shared by the cases, so each search must start from the whole catalog: "Гайка"
    // leaves one row, yet "гайк" after it finds two others.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        search(c.text);
        EXPECT_EQ(names(), c.found);
        EXPECT_EQ(grid()->rowCount(), int(c.found.size()));
        EXPECT_TRUE(messages.entries().empty());
    }
}

TEST_F(Search, RefillsWithEmptyEntryCellsAndKeepsWidthsAndDate)
{
    // The three values land in columns 0, 4 and 5. Row 2 is the very product searched for below,
    // so its empty cells show that entries are dropped even when the product stays listed.
    entries(2, QStringLiteral("12"), QStringLiteral("5"), QStringLiteral("3"));
    const int width1 = grid()->colWidth(1);
    // The answer has to be queued first, because the question comes up while the click in search()
    // is being handled.
    messages.queueAnswer(ui::Answer::No);  // the typed row is given up
    search(QStringLiteral("Болт"));
    EXPECT_EQ(messages.asked(), std::vector<QString>{"Введённые остатки не сохранены. Сохранить их?"});
    EXPECT_EQ(names(), (std::vector<QString>{"Болт М6х16"}));
    EXPECT_EQ(cell(0, 0), QString());
    EXPECT_EQ(cell(4, 0), QString());
    EXPECT_EQ(cell(5, 0), QString());
    EXPECT_EQ(cell(2, 0), QStringLiteral("шт"));
    EXPECT_EQ(cell(3, 0), QStringLiteral("10"));
    EXPECT_EQ(grid()->colWidth(1), width1);
    EXPECT_EQ(form->MaskEdit1->text(), QStringLiteral("15.03.24"));
}

TEST_F(Search, NothingFoundLeavesTheGridAsItWasWithoutAMessage)
{
    search(QStringLiteral("Гайка"));
    entries(0, QStringLiteral("77"), QStringLiteral("5"), QStringLiteral("2"));
    // The quote in "x'y" must reach the query as plain text; if it ended the literal, the search
    // would report an error instead of finding nothing.
    for (const QString& text : {QStringLiteral("Нет такого"), QStringLiteral("x'y"), QStringLiteral("ГАЙКА М17"),
                                // Mixed letter case: the upper-cased "ВАЛ Г" is not stored so.
                                QStringLiteral("вал г")}) {
        search(text);
        EXPECT_EQ(grid()->rowCount(), 1);
        EXPECT_EQ(cell(1, 0), QStringLiteral("Гайка м10"));
        EXPECT_EQ(cell(0, 0), QStringLiteral("77"));
        EXPECT_EQ(cell(4, 0), QStringLiteral("5"));
        EXPECT_EQ(cell(5, 0), QStringLiteral("2"));
        EXPECT_TRUE(messages.entries().empty());
    }
}

TEST_F(Search, EnterMagnifierAndMenuItemRunTheSearchAllRecordsBringsTheCatalogBack)
{
    // Real key presses, one letter at a time, check that the box accepts Cyrillic typing before
    // Enter starts the search.
    form->Edit2->setFocus();
    for (QChar c : QStringLiteral("Шайба"))
        typeInto(form->Edit2, c);
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("Шайба"));
    QTest::keyClick(form->Edit2, Qt::Key_Return);
    EXPECT_EQ(names(), (std::vector<QString>{"Шайба 50%", "Шайба 500"}));

    // All eight rows come back while Edit2 keeps its text, which the menu item below relies on.
    form->BitBtn4->click();
    EXPECT_EQ(grid()->rowCount(), 8);

    // "Результат поиска" narrows again with the text still in the box.
    form->N9->trigger();
    EXPECT_EQ(grid()->rowCount(), 2);

    form->N10->trigger();
    EXPECT_EQ(grid()->rowCount(), 8);

    form->Edit2->setText(QStringLiteral("Болт"));
    QTest::mouseClick(form->Image1, Qt::LeftButton);
    EXPECT_EQ(names(), (std::vector<QString>{"Болт М6х16"}));

    // An empty text lists the whole catalog.
    search(QString());
    EXPECT_EQ(grid()->rowCount(), 8);
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(Search, AMissingCatalogIsReportedAndTheGridStays)
{
    entries(0, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"));
    // The file disappears while the window is open. Each attempt adds one error, and the old rows
    // stay with their typed values.
    QFile::remove(catalogPath());
    search(QStringLiteral("Болт"));
    ASSERT_EQ(messages.errors().size(), 1u);
    form->BitBtn4->click();
    EXPECT_EQ(messages.errors().size(), 2u);
    EXPECT_EQ(grid()->rowCount(), 8);
    EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
}

TEST_F(Search, AllRecordsOnAnEmptyCatalogKeepsTheOneRowAsItWas)
{
    search(QStringLiteral("Кольцо"));
    entries(0, QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("1"));
    // The catalog is replaced by a valid one without records, so loading succeeds with nothing to
    // show: no error, and the row found earlier stays.
    QFile::remove(catalogPath());
    catalog({});
    form->BitBtn4->click();
    EXPECT_TRUE(messages.entries().empty());
    EXPECT_EQ(grid()->rowCount(), 1);
    EXPECT_EQ(cell(1, 0), QStringLiteral("Кольцо d=25"));
    EXPECT_EQ(cell(0, 0), QStringLiteral("4"));
    EXPECT_EQ(cell(4, 0), QStringLiteral("5"));
    EXPECT_EQ(cell(5, 0), QStringLiteral("1"));
}
