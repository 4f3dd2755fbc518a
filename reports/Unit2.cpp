#include "reports/Unit2.h"

#include "data/services.h"
#include "reports/core/balances.h"
#include "reports/core/decimal.h"
#include "reports/document_dialogs.h"
#include "reports/report_grid.h"
#include "ui/application.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QShowEvent>

using namespace sklad;

TForm2* Form2 = nullptr;

TForm2::TForm2()
{
    setObjectName(QStringLiteral("Form2"));
    setCaption(QStringLiteral("Остатки"));
    setClientSize(799, 449);
    setColor(ui::skyBlue());
    QWidget* c = client();
    using ui::place;

    Label1 = place<QLabel>(c, "Label1", {0, 16}, ui::font(QStringLiteral("Arial"), 27, true),
                           QStringLiteral("Остатки по складу готовой продукции"));
    Label1->move((clientSize().width() - Label1->width()) / 2, 16);  // centred in the window
    StringGrid1 = place<ui::StringGrid>(c, "StringGrid1", {8, 64, 777, 329}, ui::parentFont);
    setUpReportGrid(*StringGrid1, BalancesColumnCount);
    BitBtn1 = place<ui::BitBtn>(c, "BitBtn1", {672, 408, 105, 33}, ui::font(QStringLiteral("Arial Narrow"), 16),
                                QStringLiteral("Закрыть"), QStringLiteral("close"));

    anchor(Label1, ui::Anchor::Top);
    anchor(StringGrid1, ui::anchorsAll);
    anchor(BitBtn1, ui::Anchor::Bottom);
    // Larger, or maximised, the grid shows every column at once.
    rememberGeometry();

    ui::connectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    setEscapeButton(BitBtn1);

    // Print and save: the cards the grid lists. The window shows only a
    // whole list (a filling that fails leaves it unshown).
    StringGrid1->setContextActions(ui::documentActions(this, [this]() -> std::optional<document::Document> {
        TextTable cards = ui::gridTable(*StringGrid1);
        if (m_totalsShown)
            cards.setRowCount(cards.rowCount() - 1);  // the document adds its own totals row
        return document::balancesDocument(std::move(cards), m_shownStorekeeper);
    }));
}

void TForm2::FormCreate()
{
    setHeadings(*StringGrid1, balancesColumnWidths(), balancesHeaders());
}

void TForm2::BitBtn1Click()
{
    close();
}

void TForm2::FillCards(Query& query, std::optional<int> storekeeper)
{
    TextTable table(BalancesColumnCount, 1);
    m_totalsShown = false;
    try {
        fillBalances(table, query, storekeeper);
    } catch (...) {
        // A table that could not be opened leaves the grid as it was; a card
        // that could not be read leaves the rows written before it.
        if (table.rowCount() > 1)
            showInGrid(table, *StringGrid1);
        throw;
    }
    showInGrid(table, *StringGrid1);
    m_shownStorekeeper = storekeeper;
    if (table.rowCount() < 2)
        return;
    // The totals row, as the document has it: the cards, their quantity and
    // their value.
    const int cards = table.rowCount() - 1;
    const document::Document doc = document::balancesDocument(table, storekeeper);
    const int sums = doc.table.rowCount() - 1;
    const int row = StringGrid1->rowCount();
    StringGrid1->setRowCount(row + 1);
    StringGrid1->clearCells(0, row, StringGrid1->colCount() - 1, row);
    StringGrid1->setCell(BalancesName, row,
                         QStringLiteral("Итого: карточек %1 на сумму %2")
                             .arg(cards)
                             .arg(document::groupedNumber(*Decimal::parse(doc.table.cell(BalancesColumnCount, sums),
                                                                          services().regional().decimalSeparator),
                                                          2)));
    StringGrid1->setCell(BalancesQuantity, row, doc.table.cell(BalancesQuantity, sums));
    m_totalsShown = true;
}

void TForm2::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        centreOnMainWindow();
    ui::Form::showEvent(event);
}
