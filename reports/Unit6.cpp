#include "reports/Unit6.h"

#include "data/tables.h"
#include "reports/card_window.h"
#include "reports/core/statement.h"
#include "reports/document_dialogs.h"
#include "reports/report_grid.h"
#include "ui/application.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>
#include <utility>

using namespace sklad;

TForm6* Form6 = nullptr;

namespace {

// The row of the last hit of the name search; 1 also means "nothing to
// continue from". A full int: a statement of more than 65,535 products must
// continue from the row it found, not from a wrapped-around one.
int g_searchPosition = 1;

const QList<int> kColumnWidths = {304, 110, 85, 60, 85, 60, 85, 100, 85};

}  // namespace

TForm6::TForm6(const ui::DataObjects& data, std::function<void()> allStorekeepers)
    : m_data(data),
      m_allStorekeepers(std::move(allStorekeepers))
{
    setObjectName(QStringLiteral("Form6"));
    setCaption(QStringLiteral("Выходные остатки"));
    setClientSize(744, 551);
    setColor(ui::skyBlue());
    QWidget* c = client();
    using ui::place;

    Label1 = place<QLabel>(c, "Label1", {112, 16}, ui::font(QStringLiteral("Arial Narrow"), 27),
                           QStringLiteral("Учёт движения товарной номенклатуры по складу ГП"));
    Label2 = place<QLabel>(c, "Label2", {21, 64}, ui::parentFont, QStringLiteral("Поиск по наименованию"));
    Edit2 = place<QLineEdit>(c, "Edit2", {191, 64, 225, 21}, ui::parentFont);
    Edit2->setMaxLength(100);
    Image1 = place<ui::ImageButton>(c, "Image1", {423, 56, 25, 33}, ui::parentFont, QStringLiteral("magnifier"),
                                    QStringLiteral("Найти"));
    Label3 = place<QLabel>(c, "Label3", {21, 96}, ui::parentFont, QStringLiteral("Поиск по кладовщику"));
    ComboBox1 = place<ui::ComboBox>(c, "ComboBox1", {191, 96, 225, 21}, ui::parentFont, ui::Typing::No,
                                    tables::storekeeperList());
    ComboBox1->setCurrentIndex(-1);
    Image2 = place<ui::ImageButton>(c, "Image2", {423, 88, 25, 33}, ui::parentFont, QStringLiteral("magnifier"),
                                    QStringLiteral("Найти"));
    Button1 = place<QPushButton>(c, "Button1", {536, 64, 187, 33}, ui::parentFont,
                                 QStringLiteral("По всем кладовщикам"));
    StringGrid1 = place<ui::StringGrid>(c, "StringGrid1", {8, 128, 721, 356}, ui::parentFont);
    setUpReportGrid(*StringGrid1, StatementColumnCount);
    BitBtn1 = place<ui::BitBtn>(c, "BitBtn1", {623, 510, 105, 33}, ui::font(QStringLiteral("Arial Narrow"), 16),
                                QStringLiteral("Закрыть"), QStringLiteral("close"));

    anchor(Label1, ui::Anchor::Top);
    anchor(StringGrid1, ui::anchorsAll);
    anchor(BitBtn1, ui::Anchor::Right | ui::Anchor::Bottom);
    // Larger, or maximised, the grid shows every column at once.
    rememberGeometry();

    setTabOrder(Edit2, ComboBox1);
    setTabOrder(ComboBox1, Button1);
    setTabOrder(Button1, StringGrid1);
    setTabOrder(StringGrid1, BitBtn1);

    ui::connectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    setEscapeButton(BitBtn1);
    ui::connectGuarded(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    ui::connectGuarded(Image1, &ui::ImageButton::clicked, this, [this] { Image1Click(); });
    ui::connectGuarded(Image2, &ui::ImageButton::clicked, this, [this] { Image2Click(); });
    ui::connectGuarded(Edit2, &QLineEdit::returnPressed, this, [this] {
        QChar enter(13);
        Edit2KeyPress(enter);
    });

    // A product row explains itself: Enter, a double click or the right-click
    // menu open its movement card.
    StringGrid1->onKeyDown = [this](int& key, Qt::KeyboardModifiers modifiers) {
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            key = 0;
            ui::guard([this] { OpenCard(StringGrid1->row()); });
        }
    };
    StringGrid1->onDblClick = [this](int, int row) { ui::guard([this, row] { OpenCard(row); }); };
    auto* cardAction = ui::named(new QAction(QStringLiteral("Карточка движения…"), StringGrid1), "CardAction");
    ui::connectGuarded(cardAction, &QAction::triggered, this, [this] { OpenCard(StringGrid1->row()); });

    // Print and save: the statement the grid shows, as the document to sign.
    const QList<QAction*> documentItems = ui::documentActions(this, [this]() -> std::optional<document::Document> {
        if (!m_shownComplete) {
            ui::messages().message(QStringLiteral("Ведомость построена не полностью. Постройте её заново "
                                                  "(«По всем кладовщикам» или по кладовщику), "
                                                  "затем печатайте или сохраняйте."));
            return std::nullopt;
        }
        return document::statementDocument(ui::gridTable(*StringGrid1), m_shownStorekeeper, m_shownPrices);
    });
    StringGrid1->setContextActions(QList<QAction*>{cardAction} + documentItems);
}

void TForm6::FormCreate()
{
    setHeadings(*StringGrid1, kColumnWidths, statementHeaders());
    g_searchPosition = 1;
}

// The grid and the buttons follow the window through their anchors.
void TForm6::FormResize() {}

void TForm6::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        centreOnMainWindow();
    ui::Form::showEvent(event);
}

void TForm6::BitBtn1Click()
{
    close();
}

void TForm6::Button1Click()
{
    if (m_allStorekeepers)
        m_allStorekeepers();
}

void TForm6::Edit2KeyPress(QChar& key)
{
    if (key == QChar(13))
        Image1Click();
}

int TForm6::searchPosition()
{
    return g_searchPosition;
}

void TForm6::BuildStatement(std::optional<int> storekeeper)
{
    // No text of the earlier statement may remain, also not in rows a shorter
    // statement hides.
    StringGrid1->clearCells(0, 1, StringGrid1->colCount() - 1, StringGrid1->rowCount() - 1);
    // The table starts as large as the grid, so a build that fails before it
    // sets its own row count leaves the grid's rows in place, emptied.
    TextTable table(StatementColumnCount, StringGrid1->rowCount());
    m_shownComplete = false;
    m_shownStorekeeper = storekeeper;
    m_shownPrices.clear();
    try {
        buildStatement(table, *m_data.Query1, *m_data.Query2, *m_data.Query3, *m_data.Query4, storekeeper,
                       m_shownPrices);
    } catch (...) {
        showInGrid(table, *StringGrid1);
        throw;
    }
    showInGrid(table, *StringGrid1);
    widenToFigures(table, *StringGrid1, kColumnWidths, StatementOpening);
    m_shownComplete = true;
}

void TForm6::OpenCard(int row)
{
    if (row < 1 || row >= StringGrid1->rowCount())
        return;
    const QString name = StringGrid1->cell(StatementName, row);
    if (name.isEmpty() || (row == StringGrid1->rowCount() - 1 && name == u"Итого:"))
        return;
    auto* window = findChild<MovementCardForm*>();
    if (!window) {
        window = new MovementCardForm(this);
        window->centreOn(this);
    }
    window->showCard(name, m_shownStorekeeper);
}

void TForm6::showHit(int row)
{
    StringGrid1->setCurrent(std::max(0, StringGrid1->col()), row);
    StringGrid1->setTopRow(row > 1 ? row - 1 : 1);
    StringGrid1->setLeftCol(0);
    g_searchPosition = row;
}

// The name search: walks the name column from the start row down to the
// totals row L (never a hit) with the text in capitals, then once more from
// row 1 with the text as typed.
void TForm6::Image1Click()
{
    const QString typed = Edit2->text();
    if (typed.isEmpty())
        return;
    const int last = std::max(1, StringGrid1->rowCount() - 1);

    int start = 1;
    if (g_searchPosition > 1 && g_searchPosition < last) {
        if (ui::messages().confirm(QStringLiteral("Продолжить поиск \"OK\", начать новый \"Cancel\"")))
            start = g_searchPosition + 1;
    }

    const auto firstHit = [this, last](int from, const QString& text) {
        int row = from;
        while (row < last && !StringGrid1->cell(0, row).contains(text))
            ++row;
        return std::min(row, last);
    };

    const int hit = firstHit(start, typed.toUpper());
    showHit(hit);
    if (hit < last)
        return;

    const int second = firstHit(1, typed);
    if (second < last) {
        showHit(second);
        return;
    }
    StringGrid1->setTopRow(1);
    g_searchPosition = 1;
    ui::messages().message(QStringLiteral("Поиск не дал результата."));
}

// The statement of the storekeeper chosen beside the picture; nothing while
// none is chosen.
void TForm6::Image2Click()
{
    const int index = ComboBox1->currentIndex();
    if (index < 0)
        return;
    BuildStatement(index + 1);
}
