/*
 * Shows the handovers still to accept and lets the user open, print or save what is shown.
 * showPending fills the grid's data rows and then records the shop they were built for;
 * m_shownComplete is true from the end of one successful run to the start of the next list, and
 * the source given to documentActions refuses a document while it is false. Enter and double click
 * both lead to openRow, which passes shop and note to the callback from the constructor.
 */
#include "reports/pending_window.h"

#include "reports/core/pending.h"
#include "reports/document_dialogs.h"
#include "reports/report_grid.h"
#include "ui/accessible.h"
#include "ui/application.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sklad {

namespace {

// One width per column: setHeadings reads it by index up to the grid's column count, so a new
// column needs an entry here. showPending passes it again as the least widths.
const QList<int> kWidths = {120, 80, 300, 80, 80, 110, 110};

const ui::ControlDescription kControls[] = {
    {"Label1", nullptr, u"Заголовок окна"},
    {"Label2", nullptr, u"Подпись к полю цеха"},
    {"Edit1", u"Цех", u"Код цеха, сдачи которого показать; пусто — все цеха; Enter показывает"},
    {"Button1", nullptr, u"Показать сдачи, не принятые полностью, выбранного цеха или всех цехов"},
    {"StringGrid1", u"Сдачи, не принятые полностью",
     u"Сдачи цехов, которые ещё не приняты или приняты не полностью, по цехам с итогами; Enter на строке "
     u"открывает окно «Приход» на этой накладной; Ctrl+P печатает, Ctrl+Shift+S сохраняет."},
    {"BitBtn1", nullptr, u"Закрыть окно (Esc)"},
};

}  // namespace

PendingForm::PendingForm(OpenNote openNote, QWidget* parent) : ui::Form(parent), m_openNote(std::move(openNote))
{
    setObjectName(QStringLiteral("FormPending"));
    setCaption(QStringLiteral("Сдачи, не принятые полностью"));
    setClientSize(900, 480);
    setColor(ui::skyBlue());
    QWidget* c = client();
    using ui::place;

    Label1 = place<QLabel>(c, "Label1", {8, 8, 884, 32}, ui::font(QStringLiteral("Arial"), 18, true),
                           QStringLiteral("Сдачи, не принятые полностью"));
    Label2 = place<QLabel>(c, "Label2", {8, 48}, ui::parentFont, QStringLiteral("Цех"));
    Edit1 = place<QLineEdit>(c, "Edit1", {48, 46, 60, 21}, ui::parentFont);
    Edit1->setMaxLength(10);
    Button1 = place<QPushButton>(c, "Button1", {120, 42, 120, 29}, ui::parentFont, QStringLiteral("Показать"));
    StringGrid1 = place<ui::StringGrid>(c, "StringGrid1", {8, 80, 884, 344}, ui::parentFont);
    setUpReportGrid(*StringGrid1, PendingColumnCount);
    BitBtn1 = place<ui::BitBtn>(c, "BitBtn1", {787, 438, 105, 33}, ui::font(QStringLiteral("Arial Narrow"), 16),
                                QStringLiteral("Закрыть"), QStringLiteral("close"));
    anchor(Label1, ui::Anchor::Left | ui::Anchor::Top | ui::Anchor::Right);
    anchor(StringGrid1, ui::anchorsAll);
    anchor(BitBtn1, ui::Anchor::Right | ui::Anchor::Bottom);
    rememberGeometry();
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, StringGrid1);
    setTabOrder(StringGrid1, BitBtn1);

    ui::connectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
    setEscapeButton(BitBtn1);
    ui::connectGuarded(Button1, &QPushButton::clicked, this, [this] { showPending(); });
    ui::connectGuarded(Edit1, &QLineEdit::returnPressed, this, [this] { showPending(); });
    // Zeroing `key`, taken by reference, hides the Enter from whoever reads it after this handler.
    // The guard is written out because this is a plain callback, not a connectGuarded one.
    StringGrid1->onKeyDown = [this](int& key, Qt::KeyboardModifiers modifiers) {
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            key = 0;
            ui::guard([this] { openRow(StringGrid1->row()); });
        }
    };
    StringGrid1->onDblClick = [this](int, int row) { ui::guard([this, row] { openRow(row); }); };
    StringGrid1->setContextActions(ui::documentActions(this, [this]() -> std::optional<document::Document> {
        if (!m_shownComplete) {
            ui::messages().message(QStringLiteral("Список построен не полностью. Нажмите «Показать», "
                                                  "затем печатайте или сохраняйте."));
            return std::nullopt;
        }
        // The shop comes from the last run, not from Edit1, which may have been edited since the
        // rows were built.
        return document::pendingDocument(ui::gridTable(*StringGrid1), m_shownShop);
    }));
    setHeadings(*StringGrid1, kWidths, pendingHeaders());
    ui::describeControls(*this, kControls);
}

void PendingForm::showPending()
{
    const QString shop = Edit1->text().trimmed();
    // The earlier list goes first, so that a list of a million rows is not
    // held twice while the new one is computed; the new one replaces every
    // cell of the grid, also in rows a shorter list hides.
    TextTable headings(PendingColumnCount, 1);
    headings.setRow(0, pendingHeaders());
    showInGrid(std::move(headings), *StringGrid1);
    // Cleared before the computation: if buildPending throws, the grid with its headings alone is
    // not printed as a full list.
    m_shownComplete = false;
    TextTable table(PendingColumnCount, 1);
    buildPending(table, shop);
    // Must precede the move below, which gives the cells away. With digits 7 pixels wide, a figure
    // of 12 digits needs 84 + 10 = 94 and widens a column of 80; five digits need 45 and leave it
    // at 80.
    widenToFigures(table, *StringGrid1, kWidths, PendingHanded);
    showInGrid(std::move(table), *StringGrid1);
    m_shownShop = shop;
    m_shownComplete = true;
    if (StringGrid1->rowCount() > 1)
        StringGrid1->setCurrent(0, 1);
    showNonModal();
}

void PendingForm::openRow(int row)
{
    // Row 0 is the heading; with a row count of 5, rows 1 to 4 pass. A row with an empty note cell
    // has nothing to open.
    if (row < 1 || row >= StringGrid1->rowCount() || StringGrid1->cell(PendingNote, row).isEmpty())
        return;
    if (m_openNote)
        m_openNote(StringGrid1->cell(PendingShop, row), StringGrid1->cell(PendingNote, row));
}

}  // namespace sklad
