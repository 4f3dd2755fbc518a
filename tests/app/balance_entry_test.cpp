// A storekeeper typing a day's balances into the main window: names longer
// than a card holds, the date typed and refused, editors while the grid
// scrolls, the storekeeper column's keys, a product gone from the catalog,
// and the question before typed rows are thrown away. Each case drives the
// real widgets and reads OSGP.DBF back with python3-dbfread.
#include "app_fixture.h"
#include "support/wheel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>

#include <functional>

using namespace sklad;
using namespace sklad::testing;

namespace {

// The report of a save that made exactly one new card: one saved, one new, none changed, none
// already held, none unsaved. Cases that end in several cards or a refusal build their own text
// with balanceSummary.
const QString saved = balanceSummary(1, 0, 0);
const QString question = QStringLiteral("Введённые остатки не сохранены. Сохранить их?");
const QString incompleteDate = QStringLiteral("Дата введена не полностью: заполните все обязательные позиции.");

// A name of 58 characters, and one of 56 that agrees with it in the first 50.
const QString longName = QStringLiteral("ГРДЕ.301000.000 Ролик направляющий d=63 с осью, втулкой Ст3");
// The two names part at the 51st character, «у» in longName and «о» here, so they stay distinct in
// the catalog and become equal once cut to 50.
const QString twinName = longName.left(50) + QStringLiteral("ой М8");

// The catalog of every case unless it says otherwise: rows 0 to 4 are named,
// the others fill the grid beyond what it shows at once.
std::vector<Product> standardCatalog()
{
    std::vector<Product> products{product(QStringLiteral("Болт М6")), product(QStringLiteral("Гайка М6")),
                                  product(QStringLiteral("Шайба 6")), product(longName), product(twinName)};
    // The number is padded to two digits, giving «Изделие 05» to «Изделие 39» and 40 products in
    // all. The search cases rely on this: «Изделие 1» matches just 10 to 19.
    for (int i = 5; i < 40; ++i)
        products.push_back(product(QStringLiteral("Изделие %1").arg(i, 2, 10, QLatin1Char('0'))));
    return products;
}

// Drives the main window by clicks and keys, then compares two plain text lists, the messages
// shown and the cards in the file, with what a case expects. The case bodies are lambdas that
// reach the fixture through a reference, so what they use has to be public here although AppTest
// keeps it protected.
class TypedBalances : public AppTest {
public:
    // Card number, quantity and storekeeper typed into a row as a storekeeper
    // does: a click on the card cell opens the card editor, the quantity is
    // typed into its cell and ended with Enter, the storekeeper typed into
    // the storekeeper editor. Empty parts are left out.
    void typeRow(int row, const QString& card, const QString& quantity, const QString& keeper)
    {
        // An empty part leaves its cell as it is, so typeRow(0, "", "7", "") changes just the
        // quantity of a row already filled.
        if (!card.isEmpty()) {
            // Going to the name cell first makes the next click a real move onto the card cell,
            // even when that cell was already the current one.
            clickCell(1, row);
            clickCell(0, row);
            type(card);
        }
        if (!quantity.isEmpty()) {
            clickCell(4, row);
            type(quantity);
            QTest::keyClick(focused(), Qt::Key_Return);
        }
        if (!keeper.isEmpty()) {
            clickCell(5, row);
            // A storekeeper's digit chooses at once and hands the focus back to the grid, so no
            // Enter follows here as it does after the quantity.
            type(keeper);
        }
        // Leaves the cell typed last, so that no editor is open when the next step begins. Cases
        // about an open editor therefore click and type by themselves instead of calling typeRow.
        clickCell(1, row);
    }
    // The date box emptied and typed anew; the focus stays in it.
    void typeDate(const QString& text)
    {
        form->MaskEdit1->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        form->MaskEdit1->selectAll();
        QTest::keyClick(form->MaskEdit1, Qt::Key_Delete);
        // The digits fill the mask from the cursor on, so it has to stand at the day. From there
        // «22122» gives «22.12.2 », with the last place of the year still blank.
        form->MaskEdit1->setCursorPosition(0);
        type(text);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to whichever widget has the focus at that moment, an editor over the cell
        // or the grid itself, and many cases turn on which of the two it is.
        QTest::keyClick(focused(), k, modifiers);
        QApplication::processEvents();
    }
    void search(const QString& text)
    {
        // The focus leaves the grid before the search starts. The text is set in one go, and it is
        // Enter that sets the search off.
        form->Edit2->setFocus(Qt::MouseFocusReason);
        form->Edit2->setText(text);
        QTest::keyClick(form->Edit2, Qt::Key_Return);
    }
    // Runs the event loop for the act; true when the program ended by it.
    bool ends(const std::function<void()>& act)
    {
        // The act has to run inside the event loop, since a request to quit made before the loop
        // starts would have no loop to end. The zero timer calls it as soon as run() is processing
        // events.
        QTimer::singleShot(0, form, act);
        QTimer fallback;
        fallback.setSingleShot(true);
        // When the act does not end the program, as after «Отмена», this timer stops the loop with
        // 7, a code other than 0, and the result is false. The timer is local, so one that has not
        // fired cannot disturb a later loop.
        QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        fallback.start(400);
        return app->run() == 0;
    }
    // Every message in order: "info: …", "error: …", "ask: …".
    QStringList shown() const
    {
        QStringList texts;
        for (const auto& e : messages.entries()) {
            const char* kind = e.kind == ui::RecordingMessages::Kind::Error ? "error: "
                               : e.kind == ui::RecordingMessages::Kind::Ask ? "ask: "
                                                                            : "info: ";
            texts << QString::fromLatin1(kind) + e.text;
        }
        return texts;
    }
    // NKART|NCHTO|OST|NKL|DOST of every card, "no file" when there is no card file.
    QStringList cards() const
    {
        // A missing file and a file without records are different results: «no file» means that no
        // save got as far as creating it, an empty list that the file exists and holds no card.
        if (!QFile::exists(balancesPath()))
            return {QStringLiteral("no file")};
        const TableDump t = readTable(balancesPath());
        QStringList texts;
        // Records are taken in file order, so the expected lists must name the cards in the order
        // they were written.
        for (int i = 0; i < t.records.size(); ++i)
            texts << QStringList{t.value(i, "NKART"), t.value(i, "NCHTO"), t.value(i, "OST"), t.value(i, "NKL"),
                                 t.value(i, "DOST")}
                         .join(u'|');
        return texts;
    }
    std::vector<QString> column(int col) const { return AppTest::column(col); }

    // Runs every case on a fresh program folder.
    struct Case {
        QString what;
        // A failed ASSERT inside the act leaves just the lambda; run() still compares the messages
        // and the cards afterwards.
        std::function<void(TypedBalances&)> act;
        QStringList shown;
        QStringList cards;
        // Left out, this gives the standard catalog. An explicit {} as the last part of a case
        // means an empty catalog, which is not the same thing.
        std::vector<Product> products = standardCatalog();
    };
    void run(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what.toStdString());
            // The cases of one test share a single temporary folder. The windows of the previous
            // case go first, then its card file and catalog, so that no card carries over into the
            // next case.
            app.reset();
            QFile::remove(balancesPath());
            QFile::remove(catalogPath());
            // The names get 80 places instead of the fixture's usual 50, because the cases on long
            // names need both of them whole in the catalog.
            catalog(c.products, 80);
            start();
            // Cleared after the windows are built, so that the expected list begins with the
            // case's own first message.
            messages.clear();
            c.act(*this);
            EXPECT_EQ(shown(), c.shown);
            EXPECT_EQ(cards(), c.cards);
        }
    }

    TForm1* window() const { return form; }
    using AppTest::catalogPath;
    using AppTest::cell;
    using AppTest::clickCell;
    using AppTest::focused;
    using AppTest::grid;
    using AppTest::messages;
    using AppTest::save;
    using AppTest::type;
};

// Builds one expected line in the form cards() returns, for example «12|Гайка М6|6|2|2024-03-15».
// The default date is the one a card gets when the case types none.
QString card(const char* number, const QString& name, const char* quantity, const char* keeper,
             const char* date = "2024-03-15")
{
    return QStringList{QString::fromUtf8(number), name, QString::fromUtf8(quantity), QString::fromUtf8(keeper),
                       QString::fromUtf8(date)}
        .join(u'|');
}

}  // namespace

// Each case starts from new windows and files and lists every message and every card it expects,
// so an extra box or a stray card fails it as surely as a missing one. Cases written out by hand
// come first, then those generated from the ways of discarding typed rows.
TEST_F(TypedBalances, WhatTheStorekeeperTypesIsWhatTheCardFileHolds)
{
    const QString held = longName.left(50);  // what a card holds of the long name
    std::vector<Case> cases{
        {"a product of 58 characters saved twice keeps one card",
         [](TypedBalances& t) {
             t.typeRow(3, "11", "5", "2");
             t.save();
             // The second save has to recognise the card although it holds just the first 50
             // characters of the name. It then counts as one already held, and no second card
             // appears.
             t.save();
         },
         {"info: " + saved, "info: " + balanceSummary(0, 0, 1)},
         {card("11", held, "5", "2")}},
        {"of two products agreeing in 50 characters the second is refused, the rows around it saved",
         [](TypedBalances& t) {
             t.typeRow(0, "1", "5", "1");
             t.typeRow(3, "2", "6", "1");
             // Grid rows count from 0 and messages from 1, so this row 4 is «строка 5» in the
             // report. It collides with row 3 once both names are cut, and the refusal must not
             // stop row 5 from being saved.
             t.typeRow(4, "3", "7", "1");
             t.typeRow(5, "4", "8", "1");
             t.save();
         },
         {"info: "
          + balanceSummary(3, 0, 0,
                           {"строка 5 «" + twinName + "»: наименование длиннее 50 знаков совпадает с другим товаром"})},
         {card("1", "Болт М6", "5", "1"), card("2", held, "6", "1"), card("4", "Изделие 05", "8", "1")}},
        {"the menu save with a year of one digit refuses the date and writes nothing",
         [](TypedBalances& t) {
             t.typeRow(0, "1", "5", "1");
             t.typeDate("22122");
             EXPECT_EQ(t.window()->MaskEdit1->text(), QStringLiteral("22.12.2 "));
             // Choosing the menu action does not take the focus from the date box, so the check
             // made on leaving the box does not run. The save has to refuse the date itself,
             // before it creates the file.
             t.window()->N2->trigger();  // the date box keeps the focus
             EXPECT_EQ(t.focused(), t.window()->MaskEdit1);
         },
         {"error: " + incompleteDate},
         {"no file"}},
        {"the menu save takes the number still in the card editor",
         [](TypedBalances& t) {
             t.typeRow(0, "", "5", "3");
             t.clickCell(0, 0);
             t.type("77");
             // The number is still in Edit1 when the save begins. It has to be put into the cell
             // first, or the row would be refused for want of a card number.
             t.window()->N2->trigger();
             EXPECT_TRUE(t.window()->Edit1->isHidden());
             EXPECT_EQ(t.cell(0, 0), QStringLiteral("77"));
         },
         {"info: " + saved},
         {card("77", "Болт М6", "5", "3")}},
        {"a wheel turn with the card editor open puts the number into its own row",
         [](TypedBalances& t) {
             t.typeRow(0, "", "5", "3");
             t.clickCell(0, 0);
             t.type("5");
             turnWheel(t.grid()->viewport(), 3);
             // Row 0 is now out of view while Edit1 was open over it. The number must land in the
             // row it was typed for, not in the row that has scrolled to its place.
             EXPECT_GT(t.grid()->topRow(), 0);
             EXPECT_TRUE(t.window()->Edit1->isHidden());
             EXPECT_EQ(t.cell(0, 0), QStringLiteral("5"));
             // What is typed next goes into the current cell, brought back into view.
             t.type("8");
             EXPECT_EQ(t.grid()->topRow(), 0);
             ASSERT_TRUE(t.grid()->isEditorOpen());
             EXPECT_EQ(t.cell(0, 0), QStringLiteral("8"));
             QTest::keyClick(t.focused(), Qt::Key_Return);
             // No other row may have caught a digit while the grid moved under the editor.
             for (int row = 1; row < t.grid()->rowCount(); ++row)
                 EXPECT_EQ(t.cell(0, row), QString()) << row;
             t.save();
         },
         {"info: " + saved},
         {card("8", "Болт М6", "5", "3")}},
        {"a wheel turn that takes the quantity being typed out of view ends its typing",
         [](TypedBalances& t) {
             t.typeRow(0, "4", "", "1");
             t.clickCell(4, 0);
             t.type("5");
             turnWheel(t.grid()->viewport(), 3);
             EXPECT_FALSE(t.grid()->isEditorOpen());
             // Scrolling ends the typing as Enter would, keeping the 5. The 7 typed later replaces
             // it, so the card holds 7 and not 57.
             EXPECT_EQ(t.cell(4, 0), QStringLiteral("5"));
             t.type("7");  // into the cell brought back into view, as typed anew
             EXPECT_EQ(t.grid()->topRow(), 0);
             QTest::keyClick(t.focused(), Qt::Key_Return);
             t.save();
         },
         {"info: " + saved},
         {card("4", "Болт М6", "7", "1")}},
        {"a wheel turn over the card editor scrolls the grid and closes the editor",
         [](TypedBalances& t) {
             t.typeRow(1, "", "6", "2");
             t.clickCell(0, 1);
             t.type("12");
             // The wheel event goes to the editor lying over the cell, not to the grid's viewport,
             // and the grid has to scroll all the same.
             turnWheel(t.window()->Edit1, 2);
             EXPECT_GT(t.grid()->topRow(), 0);
             EXPECT_TRUE(t.window()->Edit1->isHidden());
             EXPECT_EQ(t.cell(0, 1), QStringLiteral("12"));
             t.save();
         },
         {"info: " + saved},
         {card("12", "Гайка М6", "6", "2")}},
        {"a wheel turn over the storekeeper editor chooses nothing and closes it; a digit typed then chooses in "
         "the current cell, brought back into view",
         [](TypedBalances& t) {
             t.typeRow(1, "9", "6", "2");
             t.clickCell(5, 1);
             ASSERT_TRUE(t.window()->ComboBox1->isVisible());
             // A QComboBox normally steps its choice on a wheel turn, which here would change the
             // storekeeper unnoticed. The cell has to keep its 2.
             turnWheel(t.window()->ComboBox1, 2);
             EXPECT_GT(t.grid()->topRow(), 0);
             EXPECT_TRUE(t.window()->ComboBox1->isHidden());
             EXPECT_EQ(t.cell(5, 1), QStringLiteral("2"));
             t.type("3");
             // The grid scrolls back just far enough to show the current cell, so row 1 becomes
             // the top row rather than row 0.
             EXPECT_EQ(t.grid()->topRow(), 1);
             const std::vector<QString> keepers = t.column(5);
             for (int row = 0; row < int(keepers.size()); ++row)
                 EXPECT_EQ(keepers[size_t(row)], row == 1 ? QStringLiteral("3") : QString()) << row;
             t.save();
         },
         {"info: " + saved},
         {card("9", "Гайка М6", "6", "3")}},
        {"the scroll bar moved with the storekeeper editor open closes it",
         [](TypedBalances& t) {
             t.typeRow(1, "9", "6", "2");
             t.clickCell(5, 1);
             // Moving the scroll bar from code sends no wheel or key event to the editor, so its
             // closing has to follow from the scrolling itself.
             t.grid()->verticalScrollBar()->setValue(5);
             QApplication::processEvents();
             EXPECT_TRUE(t.window()->ComboBox1->isHidden());
             EXPECT_EQ(t.focused(), t.grid());
             EXPECT_EQ(t.cell(5, 1), QStringLiteral("2"));
         },
         {},
         {"no file"}},
        {"Down through the storekeeper column moves, opens no editor and writes nothing",
         [](TypedBalances& t) {
             t.clickCell(5, 0);
             // The first Down reaches the storekeeper editor opened by the click, where a combo
             // box would normally step its choice. Six moves down and one up from row 0 end in row
             // 5.
             for (int i = 0; i < 6; ++i)
                 t.key(Qt::Key_Down);
             t.key(Qt::Key_Up);
             EXPECT_EQ(t.grid()->row(), 5);
             EXPECT_EQ(t.grid()->col(), 5);
             EXPECT_TRUE(t.window()->ComboBox1->isHidden());
             EXPECT_EQ(t.focused(), t.grid());
             for (const QString& keeper : t.column(5))
                 EXPECT_EQ(keeper, QString());
             // With nothing typed the save shows no box, yet it leaves a card file without
             // records, hence the empty list instead of «no file».
             t.save();
         },
         {},
         {}},
        {"Backspace clears a chosen storekeeper, in the grid and in the editor",
         [](TypedBalances& t) {
             t.typeRow(0, "1", "5", "3");
             t.clickCell(5, 0);
             t.key(Qt::Key_Backspace);  // the editor over the cell
             EXPECT_EQ(t.cell(5, 0), QString());
             EXPECT_TRUE(t.window()->ComboBox1->isHidden());
             EXPECT_EQ(t.focused(), t.grid());
             t.typeRow(1, "2", "6", "4");
             t.clickCell(5, 1);
             // This is the second way to Backspace: the choice has closed the editor, so the key
             // goes to the grid and not to the combo box.
             t.type("4");  // chosen: the grid has the focus on the cell
             ASSERT_EQ(t.focused(), t.grid());
             t.key(Qt::Key_Backspace);
             EXPECT_EQ(t.cell(5, 1), QString());
             t.save();
         },
         {"info: "
          + balanceSummary(
              0, 0, 0,
              {"строка 1 «Болт М6»: вы не выбрали кладовщика", "строка 2 «Гайка М6»: вы не выбрали кладовщика"})},
         {}},
        {"Esc closes the storekeeper list and the editor without a choice",
         [](TypedBalances& t) {
             t.typeRow(0, "1", "5", "2");
             t.clickCell(5, 0);
             t.key(Qt::Key_Down, Qt::AltModifier);
             QAbstractItemView* list = t.window()->ComboBox1->view();
             ASSERT_TRUE(list->isVisible());
             // The open list takes its own keys. Down merely moves the highlight to another
             // storekeeper, and the one Esc after it must drop that and close both the list and
             // the editor.
             QTest::keyClick(list, Qt::Key_Down);
             QTest::keyClick(list, Qt::Key_Escape);
             QApplication::processEvents();
             EXPECT_FALSE(list->isVisible());
             EXPECT_TRUE(t.window()->ComboBox1->isHidden());
             EXPECT_EQ(t.cell(5, 0), QStringLiteral("2"));
             t.clickCell(5, 0);
             t.key(Qt::Key_Escape);  // the list closed
             EXPECT_TRUE(t.window()->ComboBox1->isHidden());
             EXPECT_EQ(t.focused(), t.grid());
             EXPECT_EQ(t.cell(5, 0), QStringLiteral("2"));
             t.save();
         },
         {"info: " + saved},
         {card("1", "Болт М6", "5", "2")}},
        {"a row whose product left the catalog is refused, the rows before and after it saved",
         [](TypedBalances& t) {
             t.typeRow(0, "1", "5", "1");
             t.typeRow(2, "2", "6", "1");
             t.typeRow(5, "3", "7", "1");
             // The catalog file is replaced while the window still shows the old rows. The product
             // at index 2 is gone from the file, so the save has to look it up there and cannot
             // rely on the grid.
             std::vector<Product> without = standardCatalog();
             without.erase(without.begin() + 2);
             QFile::remove(t.catalogPath());
             writeCatalog(t.catalogPath(), without, 80);
             t.save();
         },
         {"info: " + balanceSummary(2, 0, 0, {"строка 3 «Шайба 6»: товар не найден в каталоге"})},
         {card("1", "Болт М6", "5", "1"), card("3", "Изделие 05", "7", "1")}},
        {"a row typed into the one row of an empty catalog is refused",
         [](TypedBalances& t) {
             // With no products the grid still has one row, and its name is empty; that is why the
             // refusal reads «строка 1 «»».
             t.typeRow(0, "1", "5", "1");
             t.save();
         },
         {"info: " + balanceSummary(0, 0, 0, {"строка 1 «»: товар не найден в каталоге"})},
         {},
         {}},
        {"a date typed with full stops: «3.1.27»",
         [](TypedBalances& t) {
             // A full stop moves on to the next part of the date, and a single digit is padded
             // with a space before it. The click in typeRow then leaves the box, so the padded
             // date has to pass that check too; it is stored as 2027-01-03.
             t.typeDate("3.1.27");
             EXPECT_EQ(t.window()->MaskEdit1->text(), QStringLiteral(" 3. 1.27"));
             t.typeRow(0, "1", "5", "1");
             t.save();
         },
         {"info: " + saved},
         {card("1", "Болт М6", "5", "1", "2027-01-03")}},
        {"a date that does not exist is refused on leaving the box and by the menu save",
         [](TypedBalances& t) {
             // The row is typed before the date, because a wrong date would keep the focus in its
             // box and the clicks of typeRow could not leave it.
             t.typeRow(0, "1", "5", "1");
             t.typeDate("310226");
             t.clickCell(1, 1);  // leaving the box is refused
             QApplication::processEvents();
             EXPECT_EQ(t.focused(), t.window()->MaskEdit1);
             // The refused click gave the first message and this save gives the second, which is
             // why the same text is expected twice.
             t.window()->N2->trigger();
         },
         {"error: Дата «31.02.26» не существует.", "error: Дата «31.02.26» не существует."},
         {"no file"}},
        {"rows saved and unchanged since are not asked about; a changed one is",
         [](TypedBalances& t) {
             t.typeRow(0, "1", "5", "1");
             t.save();
             // The row just saved is not pending any more, so this search goes through without a
             // question and leaves one row in the grid.
             t.search("Гайка");
             EXPECT_EQ(t.column(1), std::vector<QString>{"Гайка М6"});
             t.typeRow(0, "2", "6", "2");
             t.save();
             t.typeRow(0, "", "7", "");
             t.messages.queueAnswer(ui::Answer::Cancel);
             t.search("Болт");
             EXPECT_EQ(t.column(1), std::vector<QString>{"Гайка М6"});
             // What counts is the difference from the saved values, not that something was typed:
             // 6 changed to 7 is asked about, and 7 put back to 6 is not.
             t.typeRow(0, "", "6", "");  // back to what was saved
             t.search("Болт");
             EXPECT_EQ(t.column(1), std::vector<QString>{"Болт М6"});
         },
         {"info: " + saved, "info: " + saved, "ask: " + question},
         {card("1", "Болт М6", "5", "1"), card("2", "Гайка М6", "6", "2")}},
        {"«Да» on a save that leaves a row incomplete stays",
         [](TypedBalances& t) {
             t.typeRow(0, "1", "5", "1");
             t.typeRow(1, "2", "", "1");
             t.messages.queueAnswer(ui::Answer::Yes);
             t.search("Шайба");
             // The save wrote row 0 but left row 1 without a quantity. Going on would lose that
             // row, so the search is given up and the full grid of 40 rows stays.
             EXPECT_EQ(t.grid()->rowCount(), 40);
             EXPECT_EQ(t.cell(0, 1), QStringLiteral("2"));
         },
         {"ask: " + question, "info: " + balanceSummary(1, 0, 0, {"строка 2 «Гайка М6»: вы не ввели количество"})},
         {card("1", "Болт М6", "5", "1")}},
        {"Tab, Tab into the grid and typing: the card number lands in the current cell, the row by keys alone",
         [](TypedBalances& t) {
             t.window()->Edit2->setFocus(Qt::TabFocusReason);
             t.key(Qt::Key_Tab);
             t.key(Qt::Key_Tab);
             ASSERT_EQ(t.focused(), t.grid());
             t.type("57");
             EXPECT_EQ(t.cell(0, 0), QStringLiteral("57"));
             t.key(Qt::Key_Return);
             // Enter ends the editing without moving the current cell, so four steps to the right
             // lead from column 0 to the quantity in column 4.
             for (int i = 0; i < 4; ++i)
                 t.key(Qt::Key_Right);
             t.type("12");
             t.key(Qt::Key_Return);
             t.key(Qt::Key_Right);
             EXPECT_TRUE(t.window()->ComboBox1->isHidden());  // a move by the keys opens no editor
             t.type("2");
             EXPECT_EQ(t.focused(), t.grid());
             t.save();
         },
         {"info: " + saved},
         {card("57", "Болт М6", "12", "2")}},
        {"a storekeeper chosen, then Down, Home and «11»: the card number goes into the next row's card cell",
         [](TypedBalances& t) {
             t.typeRow(0, "1", "5", "");
             t.clickCell(5, 0);
             t.type("2");
             ASSERT_EQ(t.focused(), t.grid());
             t.key(Qt::Key_Down);
             EXPECT_TRUE(t.window()->ComboBox1->isHidden());
             EXPECT_EQ(t.grid()->row(), 1);
             t.key(Qt::Key_Home);
             EXPECT_EQ(t.grid()->col(), 0);
             // The first digit opens the cell's editor and the second has to go into it, so that
             // the cell ends with «11» and not with the last digit alone.
             t.type("11");
             t.key(Qt::Key_Return);
             EXPECT_EQ(t.cell(0, 1), QStringLiteral("11"));
             EXPECT_EQ(t.cell(5, 1), QString());
             EXPECT_EQ(t.cell(5, 0), QStringLiteral("2"));
             // The row is completed from its other end: the storekeeper in column 5 first, then
             // one step left to the quantity.
             t.key(Qt::Key_End);
             EXPECT_EQ(t.grid()->col(), 5);
             t.type("3");
             t.key(Qt::Key_Left);
             t.type("6");
             t.key(Qt::Key_Return);
             t.save();
         },
         {"info: " + balanceSummary(2, 0, 0)},
         {card("1", "Болт М6", "5", "2"), card("11", "Гайка М6", "6", "3")}},
        {"Home and End in an editor move to the first and last cell of the row, its text kept",
         [](TypedBalances& t) {
             t.clickCell(0, 2);
             t.type("7");
             // In a line edit End normally moves the text cursor. Here it leaves the cell, keeps
             // the 7 and goes to the storekeeper column without opening the editor there.
             t.key(Qt::Key_End);  // from the card-number editor
             EXPECT_TRUE(t.window()->Edit1->isHidden());
             EXPECT_TRUE(t.window()->ComboBox1->isHidden());
             EXPECT_EQ(t.cell(0, 2), QStringLiteral("7"));
             EXPECT_EQ(t.grid()->col(), 5);
             t.key(Qt::Key_Left);
             t.type("9");
             ASSERT_TRUE(t.grid()->isEditorOpen());
             t.key(Qt::Key_Home);  // from the quantity's cell editor
             EXPECT_FALSE(t.grid()->isEditorOpen());
             EXPECT_EQ(t.cell(4, 2), QStringLiteral("9"));
             EXPECT_EQ(t.grid()->col(), 0);
             EXPECT_TRUE(t.window()->Edit1->isHidden());
             t.clickCell(5, 2);
             // The row now has a card number and a quantity but no storekeeper, and the save at
             // the end refuses it for that reason alone.
             t.key(Qt::Key_Home);  // from the storekeeper editor, choosing nothing
             EXPECT_TRUE(t.window()->ComboBox1->isHidden());
             EXPECT_EQ(t.grid()->col(), 0);
             EXPECT_EQ(t.grid()->row(), 2);
             t.save();
         },
         {"info: " + balanceSummary(0, 0, 0, {"строка 3 «Шайба 6»: вы не выбрали кладовщика"})},
         {}},
        {"Esc in each editor cancels its edit, the cell keeping its text, and the window stays",
         [](TypedBalances& t) {
             t.typeRow(0, "12", "5", "2");
             t.clickCell(0, 0);
             t.type("77");
             t.key(Qt::Key_Escape);
             EXPECT_TRUE(t.window()->Edit1->isHidden());
             EXPECT_EQ(t.focused(), t.grid());
             EXPECT_EQ(t.cell(0, 0), QStringLiteral("12"));
             t.clickCell(4, 0);
             t.type("9");
             ASSERT_TRUE(t.grid()->isEditorOpen());
             // The cell's text follows the typing while the grid's editor is open, so Esc has to
             // put the earlier 5 back and not merely close the editor.
             t.key(Qt::Key_Escape);
             EXPECT_FALSE(t.grid()->isEditorOpen());
             EXPECT_EQ(t.cell(4, 0), QStringLiteral("5"));
             t.clickCell(5, 0);
             t.key(Qt::Key_Escape);
             EXPECT_TRUE(t.window()->ComboBox1->isHidden());
             EXPECT_EQ(t.cell(5, 0), QStringLiteral("2"));
             EXPECT_TRUE(t.window()->isVisible());
             t.save();
         },
         {"info: " + saved},
         {card("12", "Болт М6", "5", "2")}},
        {"a save of four rows with the second refused saves the others and names row 2 in its one box; the "
         "refused row counts as not saved",
         [](TypedBalances& t) {
             t.typeRow(0, "1", "5", "1");
             t.typeRow(1, "2", "6", "1");
             t.typeRow(2, "3", "7", "1");
             t.typeRow(3, "4", "8", "1");
             std::vector<Product> without = standardCatalog();
             without.erase(without.begin() + 1);
             QFile::remove(t.catalogPath());
             writeCatalog(t.catalogPath(), without, 80);
             t.save();
             EXPECT_EQ(t.cell(0, 1), QStringLiteral("2"));  // stays typed
             // The refused row is still typed and unsaved, so the search has to ask about it
             // although the other three rows are already in the file.
             t.messages.queueAnswer(ui::Answer::Cancel);
             t.search("Болт");
             EXPECT_EQ(t.grid()->rowCount(), 40);
         },
         {"info: " + balanceSummary(3, 0, 0, {"строка 2 «Гайка М6»: товар не найден в каталоге"}), "ask: " + question},
         {card("1", "Болт М6", "5", "1"), card("3", "Шайба 6", "7", "1"), card("4", longName.left(50), "8", "1")}},
        {"a search that finds nothing discards nothing and asks nothing",
         [](TypedBalances& t) {
             t.typeRow(0, "1", "5", "1");
             // No answer is queued, because no question is expected: the search has to find
             // something before typed rows are at stake.
             t.search("Нет такого");
             EXPECT_EQ(t.cell(0, 0), QStringLiteral("1"));
         },
         {},
         {"no file"}},
    };

    // The question before a search, "Все записи" and the ways to end the
    // program, with each answer.
    struct Discarding {
        const char* what;
        std::function<bool(TypedBalances&)> act;  // true when it went on
    };
    const Discarding ways[] = {
        {"the search",
         [](TypedBalances& t) {
             t.search("Изделие 1");
             // The ten rows «Изделие 10» to «Изделие 19» show that the search was carried out; a
             // search held back leaves 40.
             return t.grid()->rowCount() == 10;
         }},
        {"«Все записи»",
         [](TypedBalances& t) {
             t.window()->BitBtn4->click();
             // The full list has 40 rows before and after, so the row count would tell nothing
             // here. The emptied card cell shows that the grid was loaded anew.
             return t.cell(0, 0).isEmpty();
         }},
        {"the menu's «Все записи»",
         [](TypedBalances& t) {
             t.window()->N10->trigger();
             return t.cell(0, 0).isEmpty();
         }},
        {"«Выход»", [](TypedBalances& t) { return t.ends([&t] { t.window()->BitBtn5->click(); }); }},
        {"the menu's «Выход»", [](TypedBalances& t) { return t.ends([&t] { t.window()->N4->trigger(); }); }},
        {"the close box", [](TypedBalances& t) { return t.ends([&t] { t.window()->close(); }); }},
    };
    const struct {
        ui::Answer answer;
        const char* name;
    } answers[] = {{ui::Answer::Yes, "Да"}, {ui::Answer::No, "Нет"}, {ui::Answer::Cancel, "Отмена"}};
    // Six ways with three answers each make 18 cases. «Да» saves both rows and goes on, «Нет» goes
    // on and writes no file, «Отмена» stays and writes no file.
    for (const Discarding& way : ways) {
        for (const auto& a : answers) {
            const bool yes = a.answer == ui::Answer::Yes;
            cases.push_back({QStringLiteral("%1 with typed rows, answered «%2»")
                                 .arg(QString::fromUtf8(way.what), QString::fromUtf8(a.name)),
                             [&way, a](TypedBalances& t) {
                                 // The lambda runs later, in run(), and holds way by reference;
                                 // the array ways lives until the end of the test, so the
                                 // reference stays valid. The answer is copied.
                                 t.typeRow(0, "1", "5", "1");
                                 t.typeRow(2, "3", "7", "3");
                                 t.messages.queueAnswer(a.answer);
                                 EXPECT_EQ(way.act(t), a.answer != ui::Answer::Cancel);
                                 if (a.answer == ui::Answer::Cancel) {
                                     // After «Отмена» the typed rows must still be in the grid,
                                     // not just be absent from the file.
                                     EXPECT_EQ(t.cell(0, 2), QStringLiteral("3"));
                                 }
                             },
                             yes ? QStringList{"ask: " + question, "info: " + balanceSummary(2, 0, 0)}
                                 : QStringList{"ask: " + question},
                             yes ? QStringList{card("1", "Болт М6", "5", "1"), card("3", "Шайба 6", "7", "3")}
                                 : QStringList{"no file"}});
        }
    }
    run(cases);
}

// However many rows a save takes, it reports them in one message. The catalog and the expected
// cards are built side by side from the same index.
TEST_F(TypedBalances, AHundredRowsSavedBringOneBoxEachSave)
{
    std::vector<Product> products;
    QStringList wanted;
    for (int i = 0; i < 100; ++i) {
        products.push_back(product(QStringLiteral("Изделие %1").arg(i, 3, 10, QLatin1Char('0'))));
        // Row 0 gives card 1 with quantity 5 and storekeeper 1, row 99 gives card 100 with
        // quantity 104 and storekeeper 5. card() copies its text, so the temporary byte arrays
        // need to last no longer than the call.
        wanted << card(QByteArray::number(i + 1).constData(),
                       QStringLiteral("Изделие %1").arg(i, 3, 10, QLatin1Char('0')),
                       QByteArray::number(i + 5).constData(), QByteArray::number(1 + i % 5).constData());
    }
    run({{"a hundred rows, saved twice",
          [](TypedBalances& t) {
              for (int row = 0; row < 100; ++row) {
                  // The cells are written directly instead of typed, as this case is about the
                  // save and not the editors. The formulas must match those that built the
                  // expected cards.
                  t.grid()->setCell(0, row, QString::number(row + 1));
                  t.grid()->setCell(4, row, QString::number(row + 5));
                  t.grid()->setCell(5, row, QString::number(1 + row % 5));
              }
              t.save();
              // Nothing has changed since the first save, so all hundred rows count as already
              // held and the file keeps its hundred cards.
              t.save();
          },
          {"info: " + balanceSummary(100, 0, 0), "info: " + balanceSummary(0, 0, 100)},
          wanted,
          products}});
}
