/*
 * Lays out a modeless window with a product heading, a price line and a grid, and fills it from a
 * computed movement card. The constructor builds the controls once; showCard then refills them for
 * a product and storekeeper and shows the window. Both keep to the stored card and storekeeper:
 * the grid is filled from that card, and the document actions build their document from the same
 * pair.
 */
#include "reports/card_window.h"

#include "reports/document_dialogs.h"
#include "reports/report_grid.h"
#include "ui/accessible.h"
#include "ui/application.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QLabel>

namespace sklad {

namespace {

// setHeadings reads one width for each column the grid has, so this list must not be shorter than
// the fixed column count.
const QList<int> kWidths = {130, 60, 80, 170, 110, 70, 70, 90, 90, 80, 100};

const ui::ControlDescription kControls[] = {
    {"Label1", nullptr, u"Товар, записи которого показаны"},
    {"Label2", nullptr, u"Цена товара и запись, из которой она взята"},
    {"StringGrid1", u"Карточка движения",
     u"Цена, начальный остаток, каждая запись прихода, расхода и сдачи товара с итогами и выходной остаток; "
     u"Ctrl+P печатает, Ctrl+Shift+S сохраняет."},
    {"BitBtn1", nullptr, u"Закрыть окно (Esc)"},
};

}  // namespace

MovementCardForm::MovementCardForm(QWidget* parent) : ui::Form(parent)
{
    setObjectName(QStringLiteral("FormCard"));
    setCaption(QStringLiteral("Карточка движения"));
    setClientSize(900, 480);
    setColor(ui::skyBlue());
    QWidget* c = client();
    using ui::place;

    Label1 = place<QLabel>(c, "Label1", {8, 8, 884, 32}, ui::font(QStringLiteral("Arial"), 18, true),
                           QStringLiteral("Карточка движения"));
    Label2 = place<QLabel>(c, "Label2", {8, 44, 884, 21}, ui::parentFont, QString());
    StringGrid1 = place<ui::StringGrid>(c, "StringGrid1", {8, 72, 884, 352}, ui::parentFont);
    setUpReportGrid(*StringGrid1, CardFixedColumns);
    BitBtn1 = place<ui::BitBtn>(c, "BitBtn1", {787, 438, 105, 33}, ui::font(QStringLiteral("Arial Narrow"), 16),
                                QStringLiteral("Закрыть"), QStringLiteral("close"));
    anchor(Label1, ui::Anchor::Left | ui::Anchor::Top | ui::Anchor::Right);
    anchor(Label2, ui::Anchor::Left | ui::Anchor::Top | ui::Anchor::Right);
    anchor(StringGrid1, ui::anchorsAll);
    anchor(BitBtn1, ui::Anchor::Right | ui::Anchor::Bottom);
    rememberGeometry();

    ui::connectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    setEscapeButton(BitBtn1);
    // The lambda reads the members when it is called, so the document matches the card shown last,
    // not the empty one present during construction.
    StringGrid1->setContextActions(ui::documentActions(
        this, [this]() -> std::optional<document::Document> { return document::cardDocument(m_card, m_storekeeper); }));
    setHeadings(*StringGrid1, kWidths, cardHeaders());
    ui::describeControls(*this, kControls);
}

void MovementCardForm::showCard(const QString& name, std::optional<int> storekeeper)
{
    // Built into a local first: if this throws, the stored card, the storekeeper and the grid are
    // still those of the previous product.
    MovementCard card = buildMovementCard(name, storekeeper);
    m_card = std::move(card);
    m_storekeeper = storekeeper;
    const TextTable& table = m_card.table;
    // Clears with the old counts, before they change, because showInGrid leaves cells outside the
    // new table as they were.
    StringGrid1->clearCells(0, 1, StringGrid1->colCount() - 1, StringGrid1->rowCount() - 1);
    StringGrid1->setColCount(table.columnCount());
    // Columns past the eleven listed widths get 90 each, so a table of 13 columns adds two.
    QList<int> widths = kWidths;
    while (widths.size() < table.columnCount())
        widths << 90;
    for (int col = 0; col < table.columnCount(); ++col)
        StringGrid1->setColWidth(col, widths[col]);
    showInGrid(table, *StringGrid1);
    widenToFigures(table, *StringGrid1, widths, CardHanded);
    const QString owner = storekeeper ? document::storekeeperName(*storekeeper) : QStringLiteral("все кладовщики");
    Label1->setText(m_card.product);
    Label2->setText(m_card.priceLine() + QStringLiteral("; кладовщик: ") + owner);
    setCaption(QStringLiteral("Карточка движения — ") + m_card.product);
    StringGrid1->setCurrent(0, 1);
    showNonModal();
}

}  // namespace sklad
