#include "receipts/Unit5.h"

#include "app/Unit1.h"
#include "data/query.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"
#include "receipts/core/receipts.h"
#include "ui/application.h"
#include "ui/documents.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/maskedit.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScopeGuard>

#include <climits>
#include <utility>
#include <vector>

using namespace sklad;
using namespace sklad::receipts;

TForm5* Form5 = nullptr;

namespace {

// Holds the grid's painting while a filling writes many cells; the grid is
// drawn once afterwards. The cells and an open cell editor follow every write
// as usual.
class PaintingHeld {
public:
    explicit PaintingHeld(QWidget* widget) : m_widget(widget), m_was(widget->updatesEnabled())
    {
        m_widget->setUpdatesEnabled(false);
    }
    ~PaintingHeld() { m_widget->setUpdatesEnabled(m_was); }
    PaintingHeld(const PaintingHeld&) = delete;
    PaintingHeld& operator=(const PaintingHeld&) = delete;

private:
    QWidget* m_widget;
    bool m_was;
};

QString todayText()
{
    return forms::date(services().today());
}

} // namespace

TForm5::TForm5()
{
    setObjectName(QStringLiteral("Form5"));
    setCaption(QStringLiteral("Приход"));
    setClientSize(958, 519);
    setColor(ui::skyBlue());
    setDefaultFont(ui::defaultFont());
    QWidget* c = client();
    using ui::place;
    using ui::Typing;
    const QFont narrow27 = ui::font(QStringLiteral("Arial Narrow"), 27);
    const QFont narrow19 = ui::font(QStringLiteral("Arial Narrow"), 19);
    const QFont buttonFont = ui::font(QStringLiteral("Arial Narrow"), 16);

    Label2 = place<QLabel>(c, "Label2", {93, 16, 140, 31}, narrow27, QStringLiteral("Сдача цехом "));
    ComboBox2 = place<ui::ComboBox>(c, "ComboBox2", {240, 24, 41, 21}, ui::parentFont, Typing::Yes,
                                    QStringList{QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("10"),
                                                QStringLiteral("11"), QStringLiteral("16 ")});
    ComboBox2->setCurrentText(QStringLiteral("01"));
    Label3 = place<QLabel>(c, "Label3", {293, 16, 399, 31}, narrow27,
                           QStringLiteral("готовой продукции по накладной № от "));
    ComboBox3 = place<ui::ComboBox>(c, "ComboBox3", {696, 24, 57, 21}, ui::parentFont, Typing::Yes,
                                    QStringList{QStringLiteral("1 "), QStringLiteral("1000"), QStringLiteral("2000"),
                                                QStringLiteral("3000"), QStringLiteral("4000")});
    ComboBox3->setCurrentText(QStringLiteral("1"));
    Label4 = place<QLabel>(c, "Label4", {765, 16, 25, 31}, narrow27, QStringLiteral("до"));
    ComboBox4 = place<ui::ComboBox>(c, "ComboBox4", {800, 24, 57, 21}, ui::parentFont, Typing::Yes,
                                    QStringList{QStringLiteral("1000"), QStringLiteral("2000"), QStringLiteral("3000"),
                                                QStringLiteral("4000"), QStringLiteral("5000")});
    ComboBox4->setCurrentText(QStringLiteral("1000"));
    Label1 = place<QLabel>(c, "Label1", {32, 64, 142, 23}, narrow19, QStringLiteral("Выбор кладовщика"));
    ComboBox1 = place<ui::ComboBox>(c, "ComboBox1", {176, 64, 145, 21}, ui::parentFont, Typing::No,
                                    tables::storekeeperList());
    ComboBox1->setCurrentIndex(-1);
    CheckBox1 = place<QCheckBox>(c, "CheckBox1", {672, 64, 249, 25}, narrow19,
                                 QStringLiteral("Принять всё сдаваемое кол-во"));
    StringGrid1 = place<ui::StringGrid>(c, "StringGrid1", {8, 96, 934, 362}, ui::parentFont);
    StringGrid1->setFixedRows(1);
    StringGrid1->setColCount(8);
    StringGrid1->setRowCount(2);
    StringGrid1->setGridLines(true);
    StringGrid1->setRangeSelect(true);
    StringGrid1->setEditing(true);
    // Created after the grid, so it lies over it when shown.
    MaskEdit1 = place<ui::MaskEdit>(c, "MaskEdit1", {440, 128, 120, 21}, ui::parentFont,
                                    QStringLiteral("!99/99/0000;1;_"));
    MaskEdit1->setMaxLength(10);
    MaskEdit1->setText(QStringLiteral("  .  .    "));
    MaskEdit1->hide();
    BitBtn2 = place<ui::BitBtn>(c, "BitBtn2", {37, 472, 113, 33}, buttonFont, QStringLiteral("Сохранить"),
                                QStringLiteral("save"));
    BitBtn3 = place<ui::BitBtn>(c, "BitBtn3", {289, 472, 166, 33}, buttonFont, QStringLiteral("Принято"),
                                QStringLiteral("ok"));
    BitBtn4 = place<ui::BitBtn>(c, "BitBtn4", {497, 472, 169, 33}, buttonFont, QStringLiteral("Поиск по накладным"),
                                QStringLiteral("magnifier"));
    BitBtn1 = place<ui::BitBtn>(c, "BitBtn1", {813, 472, 105, 33}, buttonFont, QStringLiteral("Закрыть"),
                                QStringLiteral("close"));
    setMode(0);

    using ui::Anchor;
    for (QWidget* w : std::initializer_list<QWidget*>{Label2, ComboBox2, Label3, ComboBox3, Label4, ComboBox4})
        anchor(w, Anchor::Top);
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, ComboBox1, MaskEdit1})
        anchor(w, ui::anchorsLeftTop);
    anchor(CheckBox1, Anchor::Top | Anchor::Right);
    anchor(StringGrid1, ui::anchorsAll);
    anchor(BitBtn2, Anchor::Left | Anchor::Bottom);
    anchor(BitBtn3, Anchor::Bottom);
    anchor(BitBtn4, Anchor::Bottom);
    anchor(BitBtn1, Anchor::Right | Anchor::Bottom);

    QWidget* order[] = {BitBtn1, BitBtn2, ComboBox1, CheckBox1, StringGrid1, MaskEdit1,
                        BitBtn3, ComboBox2, ComboBox3, ComboBox4, BitBtn4};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    auto on = [this](auto* sender, auto signal, void (TForm5::*handler)()) {
        ui::connectGuarded(sender, signal, this, [this, handler] { (this->*handler)(); });
    };
    on(ComboBox1, &QComboBox::activated, &TForm5::ComboBox1Change);
    on(CheckBox1, &QCheckBox::clicked, &TForm5::CheckBox1Click);
    on(MaskEdit1, &ui::MaskEdit::exited, &TForm5::MaskEdit1Exit);
    on(BitBtn1, &QPushButton::clicked, &TForm5::BitBtn1Click);
    on(BitBtn2, &QPushButton::clicked, &TForm5::BitBtn2Click);
    on(BitBtn3, &QPushButton::clicked, &TForm5::BitBtn3Click);
    on(BitBtn4, &QPushButton::clicked, &TForm5::BitBtn4Click);
    StringGrid1->onSelectCell = [this](int col, int row) { return StringGrid1SelectCell(col, row); };
    StringGrid1->onKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { StringGrid1KeyDown(key, shift); };
    StringGrid1->onKeyUp = [this](int& key, Qt::KeyboardModifiers shift) { StringGrid1KeyUp(key, shift); };

    // Print and save: the accepted view, the receipts of every storekeeper.
    StringGrid1->setContextActions(ui::documentActions(this, [this]() -> std::optional<document::Document> {
        if (m_listsReceipts && m_receiptsComplete)
            return document::acceptedReceiptsDocument(ui::gridTable(*StringGrid1));
        ui::messages().message(QStringLiteral("Печатается и сохраняется список принятого: нажмите «Принято»."));
        return std::nullopt;
    }));
}

int TForm5::mode() const
{
    return BitBtn3->property("Tag").toInt();
}

void TForm5::setMode(int mode)
{
    BitBtn3->setProperty("Tag", mode);
}

QString TForm5::allHandovers()
{
    return QStringLiteral("Select CI, NCHTO, KOL, NAKL from 'ARA.DBF'");
}

void TForm5::FormCreate()
{
    struct Heading {
        int width;
        const char16_t* text;
    };
    static const Heading headings[] = {
        {75, u"№ накладной"}, {304, u"Наименование ЧТО"}, {64, u"Дата"},          {102, u"Сдаваемое кол-во"},
        {112, u"Принято"},    {64, u"Кладовщик"},         {96, u"Цех изготовитель"},
    };
    for (int col = 0; col < int(std::size(headings)); ++col) {
        StringGrid1->setColWidth(col, headings[col].width);
        StringGrid1->setCell(col, 0, QString::fromUtf16(headings[col].text));
    }
    StringGrid1->setColCount(7);
}

// ---------------------------------------------------------------- loading

void TForm5::openReceiptsForLoading()
{
    // A new installation has no receipts table yet: the loading creates it
    // empty, so the window opens before the first save.
    tables::createIfMissing(*Form1->Query1, services().programFolder() + tables::receiptsFile,
                            tables::receiptsCreateName, tables::receiptsCreateFields);
    Query& receipts = *Form1->Query2;
    receipts.close();
    receipts.setSql(allReceipts);
    receipts.open();
    receipts.first();
}

void TForm5::openHandovers(const QString& statement)
{
    Query& handovers = *Form1->Query1;
    handovers.close();
    handovers.setSql(statement);
    handovers.open();
    handovers.first();
}

void TForm5::fillFromHandovers()
{
    Query& handovers = *Form1->Query1;
    const auto closing = qScopeGuard([&] { handovers.close(); });
    m_listsReceipts = false;

    // Rows are counted in full: no count wraps round, however many handovers.
    const qint64 count = handovers.recordCount();
    StringGrid1->setRowCount(int(std::min<qint64>(count + 1, INT_MAX)));
    PaintingHeld held(StringGrid1);
    listHandovers(handovers, *Form1->Query2, todayText(), cellWriter());
}

void TForm1::BitBtn6Click()
{
    Form5->StringGrid1->setColCount(7);
    Form5->openReceiptsForLoading();
    Form5->openHandovers(TForm5::allHandovers());
    Form5->fillFromHandovers();
    Form5->MaskEdit1->setText(todayText());
    if (!Form5->isVisible())
        Form5->centreOn(this);
    Form5->showNonModal();
}

void TForm5::ComboBox1Change()
{
    StringGrid1->setColCount(7);
    setMode(0);
    if (ComboBox1->currentText().isEmpty()) {
        ui::messages().message(QStringLiteral("Выберите сначала кладовщика"));
        return;
    }
    openReceiptsForLoading();
    openHandovers(allHandovers());
    fillFromHandovers();
    MaskEdit1->setText(todayText());
}

void TForm5::BitBtn4Click()
{
    StringGrid1->setColCount(7);
    setMode(0);
    openReceiptsForLoading();
    Query& handovers = *Form1->Query1;
    handovers.close();
    handovers.setSql(QStringLiteral(
        "Select NCHTO, KOL, NAKL, CI from 'ARA.DBF' where CI = :CI and NAKL >= :NAKL1 and NAKL <= :NAKL2"));
    handovers.setParam(QStringLiteral("CI"), Value::text(ComboBox2->currentText()));
    handovers.setParam(QStringLiteral("NAKL1"), Value::number(double(forms::toWhole(ComboBox3->currentText()))));
    handovers.setParam(QStringLiteral("NAKL2"), Value::number(double(forms::toWhole(ComboBox4->currentText()))));
    handovers.open();
    handovers.first();
    if (handovers.recordCount() == 0) {
        StringGrid1->setRowCount(2);
        m_listsReceipts = false;
        for (int col = colNakl; col <= colAccepted; ++col)
            StringGrid1->setCell(col, 1, QString());
        handovers.close();
        return;
    }
    fillFromHandovers();
}

void TForm5::BitBtn1Click()
{
    // Rows 1 to the row count and columns 0 to the column count: one row and
    // one column past the last shown, so the hidden receipt-sum column goes too.
    StringGrid1->clearCells(0, 1, StringGrid1->colCount(), StringGrid1->rowCount());
    StringGrid1->setRowCount(3);
    StringGrid1->setColCount(7);
    setMode(0);
    m_listsReceipts = false;
    close();
}

// ---------------------------------------------------------------- editing

bool TForm5::StringGrid1SelectCell(int ACol, int ARow)
{
    StringGrid1->setEditing(ACol == colDate || (ACol == colAccepted && mode() != 1));
    if (ACol == colDate) {
        StringGrid1->scrollToCell(ACol, ARow);
        const QRect cell = StringGrid1->cellRect(ACol, ARow).translated(StringGrid1->pos());
        MaskEdit1->setGeometry(cell.left() + 1, cell.top() + 1, cell.width() + 1, cell.height() + 1);
        MaskEdit1->show();
        MaskEdit1->raise();
        MaskEdit1->setFocus();
    }
    return true;
}

void TForm5::MaskEdit1Exit()
{
    StringGrid1->setCell(StringGrid1->col(), StringGrid1->row(), MaskEdit1->text());
    MaskEdit1->hide();
    StringGrid1->setFocus();
}

void TForm5::CheckBox1Click()
{
    const bool all = CheckBox1->isChecked();
    for (int row = 1; row < StringGrid1->rowCount(); ++row)
        StringGrid1->setCell(colAccepted, row, all ? StringGrid1->cell(colHanded, row) : QString());
}

void TForm5::StringGrid1KeyDown(int& Key, Qt::KeyboardModifiers)
{
    if (mode() == 1) {
        Key = 0;
        return;
    }
    const int row = StringGrid1->row();
    const QString before = StringGrid1->cell(colAccepted, row);
    if (ComboBox1->currentText().isEmpty()) {
        ui::messages().message(QStringLiteral("Вы не можете принимать товар без выбора кладовщика!"));
        StringGrid1->setCell(colAccepted, row, before);
    }
}

void TForm5::StringGrid1KeyUp(int& Key, Qt::KeyboardModifiers)
{
    if (mode() == 1) {
        Key = 0;
        return;
    }
    const int row = StringGrid1->row();
    const QString acceptedText = StringGrid1->cell(colAccepted, row);
    // Nothing accepted yet in this row: nothing to check. A text that is not
    // a whole number still gives the conversion error.
    if (acceptedText.isEmpty())
        return;
    const qint64 accepted = forms::toWhole(acceptedText);
    const qint64 handed = forms::toWhole(StringGrid1->cell(colHanded, row));
    if (handed < accepted) {
        ui::messages().message(QStringLiteral("Вы не можете принимать больше сдаваемого кол-ва"));
        StringGrid1->setCell(colAccepted, row, StringGrid1->cell(colStorekeeper, row));
    }
}

// ---------------------------------------------------------------- saving

void TForm5::BitBtn2Click()
{
    // The accepted view lists receipts already saved: saving them again would
    // add every one once more under the storekeeper chosen now. Nothing is
    // written and the view stays as it is. That holds as long as the receipts
    // are listed, also after a search or storekeeper change that stopped on an
    // error before it listed the handovers.
    if (m_listsReceipts)
        return;
    StringGrid1->setColCount(7);
    setMode(0);
    if (ComboBox1->currentText().isEmpty()) {
        ui::messages().message(QStringLiteral("Выбирете сначала кладовщика"));
        return;
    }
    // The save passes over a row without an accepted quantity: only the others
    // are handed in, so a long list of handovers costs no copies.
    std::vector<ReceiptEntry> rows;
    for (int row = 1; row < StringGrid1->rowCount(); ++row) {
        QString accepted = StringGrid1->cell(colAccepted, row);
        if (!accepted.isEmpty())
            rows.push_back({row, StringGrid1->cell(colNakl, row), StringGrid1->cell(colName, row),
                            StringGrid1->cell(colDate, row), StringGrid1->cell(colHanded, row), std::move(accepted),
                            StringGrid1->cell(colShop, row)});
    }
    saveReceipts(rows, ComboBox1->currentIndex() + 1, *Form1->Query1, *Form1->Table1, services().programFolder(),
                 cellWriter());
    ui::messages().message(QStringLiteral("Данные сохранены на диск."));
}

void TForm5::BitBtn3Click()
{
    StringGrid1->setColCount(8);
    StringGrid1->setColWidth(colReceiptSum, 84);
    StringGrid1->setCell(colReceiptSum, 0, QStringLiteral("Сумма прихода"));
    setMode(1);

    Query& totalsCursor = *Form1->Query2;
    Query& receipts = *Form1->Query1;
    Table& handovers = *Form1->Table1;
    const auto closing = qScopeGuard([&] {
        receipts.close();
        handovers.close();
    });
    totalsCursor.close();
    totalsCursor.setSql(allReceipts);
    totalsCursor.open();
    totalsCursor.first();
    handovers.close();
    handovers.setTableName(services().programFolder() + tables::handoversFile);
    handovers.open();
    receipts.close();
    receipts.setSql(allReceipts);
    receipts.open();
    receipts.first();

    // From here on the grid lists receipts, not handovers.
    m_listsReceipts = true;
    m_receiptsComplete = false;
    const qint64 count = receipts.recordCount();
    StringGrid1->setRowCount(int(std::min<qint64>(count + 1, INT_MAX)));
    PaintingHeld held(StringGrid1);
    listReceipts(receipts, totalsCursor, handovers, cellWriter());
    m_receiptsComplete = true;
}

receipts::SetCell TForm5::cellWriter()
{
    return [grid = StringGrid1](int col, int row, const QString& text) { grid->setCell(col, row, text); };
}
