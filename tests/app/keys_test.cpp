// The desktop's keys on the real windows: Esc on each window, Enter on a
// focused button, the menu bar from the keyboard, Ctrl+S, Ctrl+Q and F1.
#include "app_fixture.h"

#include "app/Unit4.h"
#include "data/demo.h"
#include "data/tables.h"
#include "receipts/Unit5.h"
#include "reports/Unit2.h"
#include "reports/Unit3.h"
#include "reports/Unit6.h"
#include "support/settings.h"
#include "ui/folders.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

using namespace sklad;
using namespace sklad::testing;

namespace {

// The windows on a demo data folder with both of the program's tables made.
class Keys : public AppTest {
protected:
    void SetUp() override
    {
        demo::writeDemoFolder(folder.path());
        start();
        tables::createTable(*form->Query1, tables::balancesCreateName, tables::balancesCreateFields);
        tables::createTable(*form->Query1, tables::receiptsCreateName, tables::receiptsCreateFields);
        messages.clear();
    }
    void TearDown() override
    {
        ui::Form::setModalRunner(nullptr);
        AppTest::TearDown();
    }

    // The window shown and active, as after the user brought it up.
    static void activate(QWidget* window)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // A key pressed and released where the system delivers it: to an open
    // menu, else where the focus is.
    static QWidget* keyTarget()
    {
        return QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
    }
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {})
    {
        QWidget* target = keyTarget();
        ASSERT_NE(target, nullptr);
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key(key), text, modifiers);
        QWidget* after = keyTarget();
        QTest::sendKeyEvent(QTest::Release, after ? after : target, Qt::Key(key), text, modifiers);
        QApplication::processEvents();
    }
    // Ends the program's loop from inside it: `action` runs once the loop
    // runs; a program still running after 5 s exits with 7.
    int runWith(const std::function<void()>& action)
    {
        QTimer::singleShot(0, form, action);
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        fallback.start(5000);
        return app->run();
    }
    static QString savedReceipts(int added)
    {
        return QStringLiteral("Сохранено строк прихода: %1 (новых записей %1, добавлено к записанным 0); "
                              "не сохранено: 0.")
            .arg(added);
    }

    TemporarySettings settings;
    ui::RecordingFolders folders;
};

}  // namespace

TEST_F(Keys, EscClosesEachModalWindowAsItsCloseButtonDoes)
{
    const struct {
        const char* name;
        QAction* item;
        ui::Form* window;
    } cases[] = {
        {"balances list", form->N6, Form2},
        {"card-file index", form->N7, Form3},
        {"about box", form->N12, Form4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool shown = false;
        bool closed = false;
        ui::Form::setModalRunner([&](ui::Form* window) {
            shown = window == c.window;
            activate(window);
            press(Qt::Key_Escape);
            closed = !window->isVisible();
        });
        c.item->trigger();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(closed);
    }
    EXPECT_TRUE(messages.entries().empty());
}

TEST_F(Keys, EscClosesTheReceiptAndStatementWindowsAsTheirCloseButtonsDo)
{
    // The receipt window: "Закрыть" empties its grid; an open cell editor
    // takes the first Esc for itself.
    form->BitBtn6->click();
    ASSERT_TRUE(Form5->isVisible());
    activate(Form5);
    Form5->ComboBox1->setCurrentIndex(0);
    emit Form5->ComboBox1->activated(0);
    ui::StringGrid* grid = Form5->StringGrid1;
    ASSERT_GT(grid->rowCount(), 3);
    grid->setFocus();
    grid->setCurrent(4, 1);
    press(Qt::Key_5, Qt::NoModifier, QStringLiteral("5"));
    ASSERT_TRUE(grid->isEditorOpen());
    press(Qt::Key_Escape);
    EXPECT_FALSE(grid->isEditorOpen());
    EXPECT_TRUE(Form5->isVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(Form5->isVisible());
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->cell(1, 1), QString());

    // The statement window, with the focus in its search box.
    form->BitBtn7->click();
    ASSERT_TRUE(Form6->isVisible());
    activate(Form6);
    Form6->Edit2->setFocus();
    press(Qt::Key_Escape);
    EXPECT_FALSE(Form6->isVisible());
    // The main window has no Esc of its own.
    activate(form);
    press(Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(messages.entries().empty()) << messages.entries().front().text.toStdString();
}

TEST_F(Keys, EnterClicksTheFocusedButtonOnceAsSpaceDoes)
{
    const int all = grid()->rowCount();
    form->Edit2->setText(QStringLiteral("ЖДКТ"));
    form->Image1->click();
    ASSERT_LT(grid()->rowCount(), all);
    form->BitBtn4->setFocus();  // "Все записи"
    press(Qt::Key_Return);
    EXPECT_EQ(grid()->rowCount(), all);

    // A held-down Enter repeats its press: the button is not clicked again and again.
    int clicks = 0;
    QObject::connect(form->BitBtn4, &QPushButton::clicked, [&] { ++clicks; });
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(form->BitBtn4, &repeated);
    EXPECT_EQ(clicks, 0);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks, 1);

    // "Остатки" with the focus: Enter opens the balances list.
    ui::Form* shown = nullptr;
    ui::Form::setModalRunner([&](ui::Form* window) { shown = window; });
    form->BitBtn2->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(shown, static_cast<ui::Form*>(Form2));
}

TEST_F(Keys, AltAndF10OpenTheMenuAndTheAcceleratorLettersChooseInIt)
{
    // The menu that a key opens in the main window, its focus in the search box.
    auto openedBy = [this](int key, Qt::KeyboardModifiers modifiers, const QString& text) {
        while (QApplication::activePopupWidget())
            press(Qt::Key_Escape);
        activate(form);
        form->Edit2->setFocus();
        press(key, modifiers, text);
        return QApplication::activePopupWidget();
    };

    // Alt alone takes the keyboard into the menu bar; Down opens "Файл".
    form->Edit2->setFocus();
    QTest::keyPress(form->Edit2, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(form->Edit2, Qt::Key_Alt, Qt::NoModifier);
    QApplication::processEvents();
    EXPECT_EQ(form->menuBar()->activeAction(), form->N1->menuAction());
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::activePopupWidget(), form->N1);

    EXPECT_EQ(openedBy(Qt::Key_F10, Qt::NoModifier, {}), form->N1);
    EXPECT_EQ(openedBy(0x41F, Qt::AltModifier, QStringLiteral("п")), form->N5);  // Alt+П: "Переход"
    // Alt+Ф: "Файл", and there "О" is "Открыть папку данных…".
    ASSERT_EQ(openedBy(0x424, Qt::AltModifier, QStringLiteral("ф")), form->N1);
    press(0x41E, Qt::NoModifier, QStringLiteral("о"));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(folders.questions().size(), 1u);  // answered with "Отмена": nothing changes
}

TEST_F(Keys, TheMenuLettersWorkWithTheUsLayoutOnTheKeysOfTheRussianLetters)
{
    auto closeMenus = [] {
        while (QApplication::activePopupWidget())
            press(Qt::Key_Escape);
    };
    // With the US layout the key of «Ф» gives Alt+A: "Файл" opens, its first
    // item chosen; the key of «О» then opens "Открыть папку данных…".
    activate(form);
    form->Edit2->setFocus();
    press(Qt::Key_A, Qt::AltModifier, QStringLiteral("a"));
    ASSERT_EQ(QApplication::activePopupWidget(), form->N1);
    EXPECT_EQ(form->N1->activeAction(), form->N14);
    EXPECT_TRUE(form->Edit2->text().isEmpty());  // nothing typed into the search box
    press(Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(folders.questions().size(), 1u);

    // Each menu by the key of its letter: П (g), о (j), м (v).
    const struct {
        int key;
        QMenu* menu;
    } menus[] = {{Qt::Key_G, form->N5}, {Qt::Key_J, form->N8}, {Qt::Key_V, form->N11}};
    for (const auto& m : menus) {
        closeMenus();
        activate(form);
        form->Edit2->setFocus();
        press(m.key, Qt::AltModifier, QString(QChar(m.key).toLower()));
        EXPECT_EQ(QApplication::activePopupWidget(), m.menu) << m.menu->title().toStdString();
    }
    // In the open "Помощь", the key of «О» shows the about box.
    ui::Form* shown = nullptr;
    ui::Form::setModalRunner([&](ui::Form* window) { shown = window; });
    press(Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));
    EXPECT_EQ(shown, static_cast<ui::Form*>(Form4));

    // F10 takes the menu bar; there the key of «П» opens "Переход".
    closeMenus();
    activate(form);
    form->Edit2->setFocus();
    press(Qt::Key_F10);
    closeMenus();
    EXPECT_EQ(QApplication::focusWidget(), form->menuBar());
    press(Qt::Key_G, Qt::NoModifier, QStringLiteral("g"));
    EXPECT_EQ(QApplication::activePopupWidget(), form->N5);
    closeMenus();
    // A window without a menu bar takes Alt+A for nothing.
    form->BitBtn7->click();
    activate(Form6);
    Form6->Edit2->setFocus();
    press(Qt::Key_A, Qt::AltModifier, QStringLiteral("a"));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(Form6->isVisible());
}

TEST_F(Keys, CtrlSSavesInTheMainWindowWithTheCardStillInItsEditor)
{
    clickCell(1, 0);
    clickCell(0, 0);
    ASSERT_EQ(focused(), form->Edit1);
    type(QStringLiteral("57"));
    grid()->setCell(4, 0, QStringLiteral("12"));
    grid()->setCell(5, 0, QStringLiteral("2"));
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(messages.infos(), std::vector<QString>{balanceSummary(1, 0, 0)});
    const TableDump cards = readTable(balancesPath());
    ASSERT_EQ(cards.records.size(), 1);
    EXPECT_EQ(cards.value(0, "NKART"), QStringLiteral("57"));
    EXPECT_EQ(cards.value(0, "OST"), QStringLiteral("12"));
}

TEST_F(Keys, CtrlSSavesInTheReceiptWindowOnly)
{
    form->BitBtn6->click();
    activate(Form5);
    Form5->ComboBox1->setCurrentIndex(0);
    emit Form5->ComboBox1->activated(0);
    Form5->StringGrid1->setCell(4, 1, QStringLiteral("1"));
    Form5->StringGrid1->setFocus();
    press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(messages.infos(), std::vector<QString>{savedReceipts(1)});
    EXPECT_EQ(readTable(folder.file(QStringLiteral("Prin.dbf"))).records.size(), 1);
    EXPECT_FALSE(QFile::exists(balancesPath()) && readTable(balancesPath()).records.size() > 0);
}

TEST_F(Keys, CtrlQEndsTheProgramFromTheMainOrTheReceiptWindow)
{
    EXPECT_EQ(runWith([this] {
                  activate(form);
                  form->Edit2->setFocus();
                  press(Qt::Key_Q, Qt::ControlModifier);
              }),
              0);
    form->BitBtn6->click();
    EXPECT_EQ(runWith([] {
                  activate(Form5);
                  Form5->StringGrid1->setFocus();
                  press(Qt::Key_Q, Qt::ControlModifier);
              }),
              0);
}

TEST_F(Keys, F1ShowsTheAboutBoxFromTheMainOrTheStatementWindow)
{
    std::vector<ui::Form*> shown;
    ui::Form::setModalRunner([&](ui::Form* window) {
        shown.push_back(window);
        window->close();
    });
    form->Edit2->setFocus();
    press(Qt::Key_F1);
    form->BitBtn7->click();
    ASSERT_TRUE(Form6->isVisible()) << (messages.entries().empty() ? ""
                                                                   : messages.entries().front().text.toStdString());
    activate(Form6);
    Form6->Edit2->setFocus();
    press(Qt::Key_F1);
    EXPECT_EQ(shown, (std::vector<ui::Form*>{Form4, Form4}));
}
