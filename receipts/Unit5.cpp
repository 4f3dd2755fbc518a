#include "receipts/Unit5.h"

#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"
#include "receipts/core/receipt_index.h"
#include "receipts/core/receipts.h"
#include "reports/document_dialogs.h"
#include "ui/application.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/maskedit.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>

#include <climits>
#include <optional>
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

// Runs a statement on the query afresh; the result stands on its first record.
void runSelect(Query& query, const QString& statement)
{
    query.close();
    query.setSql(statement);
    query.open();
    query.first();
}

// The accepted view's columns as its documents show them: the date, the
// handed and accepted quantities, the receipts' value; the accepted
// quantity added up under the names.
document::ListColumns acceptedColumns()
{
    using enum document::Kind;
    std::vector<document::Kind> kinds(colReceiptSum + 1, Text);
    kinds[colDate] = Date;
    kinds[colHanded] = Quantity;
    kinds[colAccepted] = Quantity;
    kinds[colReceiptSum] = Money;
    return {std::move(kinds), colName, {colAccepted}};
}

}  // namespace

TForm5::TForm5(const ui::DataObjects& data) : m_data(data)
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
    // A wheel passing over the box chooses no storekeeper (eventFilter).
    ComboBox1->setFocusPolicy(Qt::StrongFocus);
    ComboBox1->installEventFilter(this);
    CheckBox1 = place<QCheckBox>(c, "CheckBox1", {672, 64, 249, 25}, narrow19,
                                 QStringLiteral("Принять всё сдаваемое кол-во"));
    StringGrid1 = place<ui::StringGrid>(c, "StringGrid1", {8, 96, 934, 362}, ui::parentFont);
    StringGrid1->setFixedRows(1);
    StringGrid1->setColCount(8);
    StringGrid1->setRowCount(2);
    StringGrid1->setGridLines(true);
    StringGrid1->setRangeSelect(true);
    StringGrid1->viewport()->installEventFilter(this);
    // Created after the grid, so it lies over it when shown.
    MaskEdit1 = place<ui::MaskEdit>(c, "MaskEdit1", {440, 128, 120, 21}, ui::parentFont,
                                    QStringLiteral("!99/99/0000;1;_"));
    MaskEdit1->setMaxLength(10);
    MaskEdit1->setText(QStringLiteral("  .  .    "));
    MaskEdit1->hide();
    MaskEdit1->setCheck([this](const QString& text) { return dateRefusal(StringGrid1->row(), text); });
    // Esc in the date editor cancels the date being typed (eventFilter).
    MaskEdit1->installEventFilter(this);
    BitBtn2 = place<ui::BitBtn>(c, "BitBtn2", {37, 472, 113, 33}, buttonFont, QStringLiteral("Сохранить"),
                                QStringLiteral("save"));
    BitBtn3 = place<ui::BitBtn>(c, "BitBtn3", {289, 472, 166, 33}, buttonFont, QStringLiteral("Принято"),
                                QStringLiteral("ok"));
    BitBtn4 = place<ui::BitBtn>(c, "BitBtn4", {497, 472, 169, 33}, buttonFont, QStringLiteral("Поиск по накладным"),
                                QStringLiteral("magnifier"));
    BitBtn1 = place<ui::BitBtn>(c, "BitBtn1", {813, 472, 105, 33}, buttonFont, QStringLiteral("Закрыть"),
                                QStringLiteral("close"));
    setMode(0);  // the editing switch off for the first cell, as for every other but two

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
    // Larger, or maximised, the grid shows every column at once.
    rememberGeometry();

    QWidget* order[] = {BitBtn1, BitBtn2,   ComboBox1, CheckBox1, StringGrid1, MaskEdit1,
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
    setEscapeButton(BitBtn1);
    clickOnKey(QKeySequence(Qt::CTRL | Qt::Key_S), BitBtn2);
    StringGrid1->onSelectCell = [this](int col, int row) { return StringGrid1SelectCell(col, row); };
    StringGrid1->onTopLeftChanged = [this] { StringGrid1TopLeftChanged(); };
    StringGrid1->onKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { StringGrid1KeyDown(key, shift); };
    StringGrid1->onKeyUp = [this](int& key, Qt::KeyboardModifiers shift) { StringGrid1KeyUp(key, shift); };
    StringGrid1->onKeyPress = [this](QChar& key) { StringGrid1KeyPress(key); };

    // Print and save: the accepted view, the receipts of every storekeeper.
    StringGrid1->setContextActions(ui::documentActions(this, [this]() -> std::optional<document::Document> {
        if (m_listsReceipts && m_receiptsComplete) {
            TextTable accepted = ui::gridTable(*StringGrid1);
            if (m_acceptedTotals)
                accepted.setRowCount(accepted.rowCount() - 1);  // the document adds its own totals row
            return document::acceptedReceiptsDocument(std::move(accepted), acceptedColumns());
        }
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
    followCurrentCell();
}

bool TForm5::takesTyping(int col) const
{
    // The accepted view's rows are receipts saved already: their accepted
    // cells take no typing, also after a listing that stopped on an error.
    return col == colDate || (col == colAccepted && mode() != 1 && !m_listsReceipts);
}

void TForm5::followCurrentCell()
{
    StringGrid1->setEditing(takesTyping(StringGrid1->col()));
}

bool TForm5::holdsAcceptedQuantities() const
{
    if (m_listsReceipts)
        return false;
    for (int row = 1; row < StringGrid1->rowCount(); ++row)
        if (!StringGrid1->cell(colAccepted, row).isEmpty())
            return true;
    return false;
}

bool TForm5::mayDropAcceptedQuantities() const
{
    return !holdsAcceptedQuantities()
           || ui::messages().confirm(QStringLiteral("Введённые количества будут потеряны. Продолжить?"));
}

bool TForm5::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ComboBox1 && event->type() == QEvent::Wheel && !ComboBox1->hasFocus())
        return true;
    if (watched == MaskEdit1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            ui::guard([this] { cancelDateEditor(); });
            return true;
        }
    }
    if (watched == StringGrid1->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && openedByClick(mouse->position().toPoint()))
            return true;
    }
    return ui::Form::eventFilter(watched, event);
}

bool TForm5::openedByClick(const QPoint& point)
{
    // A click on another cell makes it current, and the selection opens what
    // that cell takes; a click on the current cell selects nothing, so it
    // opens the editor here.
    const QModelIndex at = StringGrid1->indexAt(point);
    if (!at.isValid() || at != StringGrid1->currentIndex())
        return false;
    const int col = StringGrid1->col();
    if (col == colDate && !MaskEdit1->isVisible()) {
        showDateEditor(col, StringGrid1->row());
        return true;
    }
    if (col == colAccepted && StringGrid1->editing() && !StringGrid1->isEditorOpen()) {
        StringGrid1->openEditor();
        return StringGrid1->isEditorOpen();
    }
    return false;
}

QString TForm5::allHandovers()
{
    return QStringLiteral("Select CI, NCHTO, KOL, NAKL from 'ARA.DBF'");
}

void TForm5::FormCreate()
{
    static const int widths[] = {75, 304, 64, 102, 112, 64, 96};
    for (int col = 0; col < int(std::size(widths)); ++col) {
        StringGrid1->setColWidth(col, widths[col]);
        StringGrid1->setCell(col, 0, heading(col));
    }
    StringGrid1->setColCount(7);
}

// ---------------------------------------------------------------- loading

void TForm5::openReceiptsForLoading()
{
    // Every loading rewrites the accepted cells: the tick goes with them.
    CheckBox1->setChecked(false);
    // A new installation has no receipts table yet: the loading creates it
    // empty, so the window opens before the first save.
    tables::createIfMissing(*m_data.Query1, services().programFolder() + tables::receiptsFile,
                            tables::receiptsCreateName, tables::receiptsCreateFields);
    runSelect(*m_data.Query2, allReceipts);
}

void TForm5::openHandovers(const QString& statement)
{
    runSelect(*m_data.Query1, statement);
}

void TForm5::fillFromHandovers()
{
    Query& handovers = *m_data.Query1;
    const auto closing = qScopeGuard([&] { handovers.close(); });
    m_listsReceipts = false;
    followCurrentCell();

    // Rows are counted in full: no count wraps round, however many handovers.
    const qint64 count = handovers.recordCount();
    StringGrid1->setRowCount(int(std::min<qint64>(count + 1, INT_MAX)));
    PaintingHeld held(StringGrid1);
    listHandovers(handovers, *m_data.Query2, todayText(), cellWriter());
}

bool TForm5::listAllHandovers()
{
    if (!mayDropAcceptedQuantities())
        return false;
    StringGrid1->setColCount(7);
    setMode(0);
    openReceiptsForLoading();
    openHandovers(allHandovers());
    fillFromHandovers();
    MaskEdit1->setText(todayText());
    return true;
}

void TForm5::ComboBox1Change()
{
    if (ComboBox1->currentIndex() >= 0 && !mayDropAcceptedQuantities()) {
        ComboBox1->setCurrentIndex(m_storekeeper);
        return;
    }
    m_storekeeper = ComboBox1->currentIndex();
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
    if (!mayDropAcceptedQuantities())
        return;
    StringGrid1->setColCount(7);
    setMode(0);
    openReceiptsForLoading();
    Query& handovers = *m_data.Query1;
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
        followCurrentCell();
        for (int col = colNakl; col <= colAccepted; ++col)
            StringGrid1->setCell(col, 1, QString());
        handovers.close();
        return;
    }
    fillFromHandovers();
}

void TForm5::ShowNote(const QString& shop, const QString& note)
{
    if (!mayDropAcceptedQuantities())
        return;
    ComboBox2->setCurrentText(shop);
    ComboBox3->setCurrentText(note);
    ComboBox4->setCurrentText(note);
    BitBtn4Click();
    MaskEdit1->setText(todayText());
    if (!isVisible())
        centreOnMainWindow();
    showNonModal();
}

void TForm5::BitBtn1Click()
{
    if (!mayDropAcceptedQuantities())
        return;
    // Rows 1 to the row count and columns 0 to the column count: one row and
    // one column past the last shown, so the hidden receipt-sum column goes too.
    StringGrid1->clearCells(0, 1, StringGrid1->colCount(), StringGrid1->rowCount());
    StringGrid1->setRowCount(3);
    StringGrid1->setColCount(7);
    setMode(0);
    m_listsReceipts = false;
    followCurrentCell();
    close();
}

// ---------------------------------------------------------------- editing

bool TForm5::StringGrid1SelectCell(int ACol, int ARow)
{
    StringGrid1->setEditing(takesTyping(ACol));
    if (ACol == colDate)
        showDateEditor(ACol, ARow);
    return true;
}

void TForm5::showDateEditor(int col, int row)
{
    StringGrid1->scrollToCell(col, row);
    StringGrid1->layOver(*MaskEdit1, col, row);
    // The cell's own date, all of it selected: typing replaces it, and
    // leaving without typing leaves the cell as it was.
    MaskEdit1->setText(StringGrid1->cell(col, row));
    MaskEdit1->show();
    MaskEdit1->raise();
    MaskEdit1->setFocus();
    MaskEdit1->selectAll();
}

// The date editor lies over its cell, not in the grid: as the grid scrolls it
// moves with the cell. Once the cell is no longer wholly in view, a date that
// leaving the editor would take goes into the cell and the editor closes, so
// that nothing typed lands in a row out of sight; a date still being typed,
// which leaving would refuse, keeps its cell in view instead.
void TForm5::StringGrid1TopLeftChanged()
{
    if (MaskEdit1->isHidden())
        return;
    const int col = StringGrid1->col();
    const int row = StringGrid1->row();
    const QRect cell = StringGrid1->cellRect(col, row);
    if (!cell.isEmpty() && StringGrid1->viewport()->geometry().contains(cell)) {
        StringGrid1->layOver(*MaskEdit1, col, row);
        return;
    }
    const bool refused = MaskEdit1->isChangedByUser()
                         && (!MaskEdit1->isComplete() || !dateRefusal(row, MaskEdit1->text()).isEmpty());
    if (refused) {
        StringGrid1->scrollToCell(col, row);  // comes back here, with the cell in view
        return;
    }
    if (MaskEdit1->isChangedByUser())
        StringGrid1->setCell(col, row, MaskEdit1->text());
    {
        // Leaving is done here: the focus change that hiding brings is no
        // second leaving.
        const QSignalBlocker quiet(MaskEdit1);
        MaskEdit1->hide();
    }
    StringGrid1->setFocus();
}

// Esc in the date editor: the date typed is dropped, the cell keeps the date
// it had, and the editor closes; the window stays.
void TForm5::cancelDateEditor()
{
    MaskEdit1->setText(StringGrid1->cell(StringGrid1->col(), StringGrid1->row()));
    {
        // Leaving is done here: the focus change that hiding brings is no
        // second leaving.
        const QSignalBlocker quiet(MaskEdit1);
        MaskEdit1->hide();
    }
    StringGrid1->setFocus();
}

void TForm5::MaskEdit1Exit()
{
    if (MaskEdit1->isChangedByUser())
        StringGrid1->setCell(StringGrid1->col(), StringGrid1->row(), MaskEdit1->text());
    MaskEdit1->hide();
    StringGrid1->setFocus();
}

void TForm5::CheckBox1Click()
{
    // The accepted view's totals row is no receipt.
    const int rows = StringGrid1->rowCount() - (m_listsReceipts && m_acceptedTotals ? 1 : 0);
    if (!CheckBox1->isChecked()) {
        for (int row = 1; row < rows; ++row)
            StringGrid1->setCell(colAccepted, row, QString());
        return;
    }
    // Only what can be accepted in full: a whole quantity above 0. A row whose
    // remaining quantity is not whole keeps its accepted cell for the
    // storekeeper to type, and the rows so left are told once, after the
    // others are filled.
    std::vector<int> skipped;
    for (int row = 1; row < rows; ++row) {
        const std::optional<QString> accepted = acceptAllText(StringGrid1->cell(colHanded, row));
        if (accepted)
            StringGrid1->setCell(colAccepted, row, *accepted);
        else
            skipped.push_back(row);
    }
    if (!skipped.empty())
        ui::messages().message(acceptAllSkipped(skipped));
}

namespace {

// A modifier key on its own, or a key with Ctrl (copy, select all, print):
// no typing into the grid, so the checks of typed quantities do not run.
bool isCommandKey(int key, Qt::KeyboardModifiers shift)
{
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return true;
    default:
        return shift.testFlag(Qt::ControlModifier);
    }
}

}  // namespace

void TForm5::StringGrid1KeyDown(int& Key, Qt::KeyboardModifiers Shift)
{
    if (isCommandKey(Key, Shift))
        return;
    m_keysDown.insert(Key);
    if (mode() == 1) {
        Key = 0;
        return;
    }
    const int row = StringGrid1->row();
    const QString before = StringGrid1->cell(colAccepted, row);
    m_rowBeforeKey = row;
    m_acceptedBeforeKey = before;
    if (Key == Qt::Key_F2 && StringGrid1->col() == colDate) {
        Key = 0;
        showDateEditor(colDate, row);
        return;
    }
    if (ComboBox1->currentText().isEmpty()) {
        // The key comes up in the message box.
        m_keysDown.clear();
        ui::messages().message(QStringLiteral("Вы не можете принимать товар без выбора кладовщика!"));
        StringGrid1->setCell(colAccepted, row, before);
    }
}

void TForm5::StringGrid1KeyUp(int& Key, Qt::KeyboardModifiers Shift)
{
    if (isCommandKey(Key, Shift))
        return;
    // A key that did not go down in the grid closed a message box: its
    // release brings no check, or the box would come back at once.
    if (!m_keysDown.remove(Key) || mode() == 1) {
        Key = 0;
        return;
    }
    const int row = StringGrid1->row();
    const QString refusal = typedRefusal(row, StringGrid1->cell(colNakl, row), StringGrid1->cell(colName, row),
                                         StringGrid1->cell(colHanded, row), StringGrid1->cell(colAccepted, row));
    if (refusal.isEmpty())
        return;
    // The cell goes back to what it held before its typing began (the cell
    // editor opened), never to the digits typed before the refused key; a
    // text that would be refused itself gives way to an empty cell.
    QString restored = StringGrid1->isEditorOpen() ? StringGrid1->editorStartText()
                       : m_rowBeforeKey == row     ? m_acceptedBeforeKey
                                                   : QString();
    if (!typedRefusal(row, StringGrid1->cell(colNakl, row), StringGrid1->cell(colName, row),
                      StringGrid1->cell(colHanded, row), restored)
             .isEmpty())
        restored.clear();
    StringGrid1->closeEditor();
    StringGrid1->setCell(colAccepted, row, restored);
    // The key comes up in the message box.
    m_keysDown.clear();
    ui::messages().message(refusal);
}

void TForm5::StringGrid1KeyPress(QChar& Key)
{
    // A date cell is typed into through the date editor only: the key opens
    // it over the cell, and a digit goes on into it.
    if (StringGrid1->col() != colDate || MaskEdit1->isVisible())
        return;
    const QChar typed = Key;
    Key = QChar();
    showDateEditor(colDate, StringGrid1->row());
    if (typed.unicode() >= u'0' && typed.unicode() <= u'9') {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (typed.unicode() - u'0'), Qt::NoModifier, QString(typed));
        QCoreApplication::sendEvent(MaskEdit1, &press);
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
    if (m_listsReceipts) {
        ui::messages().message(QStringLiteral("В списке «Принято» нечего сохранять: он показывает уже сохранённый "
                                              "приход. Чтобы принять товар, выберите кладовщика или нажмите «Поиск "
                                              "по накладным»."));
        return;
    }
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
    if (rows.empty()) {
        ui::messages().message(QStringLiteral("Нет принятого количества для сохранения."));
        return;
    }
    // Each row written has its accepted cell emptied and its handed-over cell
    // lowered, so a second press writes nothing more; a refused row keeps its
    // cells. One box at the end tells what the save did.
    ReceiptSaveReport report;
    try {
        saveReceipts(rows, ComboBox1->currentIndex() + 1, *m_data.Query1, *m_data.Table1, services().programFolder(),
                     cellWriter(), report);
    } catch (const Error& e) {
        if (report.added + report.updated == 0 && report.unsaved.empty())
            throw;
        ui::messages().error(ui::withFullStop(e.message()) + QStringLiteral(" Сохранение прервано. ")
                             + report.summary());
        return;
    }
    ui::messages().message(report.summary());
}

void TForm5::BitBtn3Click()
{
    if (!mayDropAcceptedQuantities())
        return;
    StringGrid1->setColCount(8);
    StringGrid1->setColWidth(colReceiptSum, 84);
    StringGrid1->setCell(colReceiptSum, 0, heading(colReceiptSum));
    setMode(1);
    CheckBox1->setChecked(false);

    Query& totalsCursor = *m_data.Query2;
    Query& receipts = *m_data.Query1;
    Table& handovers = *m_data.Table1;
    const auto closing = qScopeGuard([&] {
        receipts.close();
        handovers.close();
    });
    runSelect(totalsCursor, allReceipts);
    handovers.close();
    handovers.setTableName(services().programFolder() + tables::handoversFile);
    handovers.open();
    runSelect(receipts, allReceipts);

    // From here on the grid lists receipts, not handovers.
    m_listsReceipts = true;
    m_receiptsComplete = false;
    m_acceptedTotals = false;
    const qint64 count = receipts.recordCount();
    StringGrid1->setRowCount(int(std::min<qint64>(count + 1, INT_MAX)));
    PaintingHeld held(StringGrid1);
    listReceipts(receipts, totalsCursor, handovers, cellWriter());
    m_receiptsComplete = true;
    if (count < 1 || count >= INT_MAX - 1)
        return;
    // The totals row, as the document has it: the records and the accepted quantity.
    const document::Document doc = document::acceptedReceiptsDocument(ui::gridTable(*StringGrid1), acceptedColumns());
    const int sums = doc.table.rowCount() - 1;
    const int row = StringGrid1->rowCount();
    StringGrid1->setRowCount(row + 1);
    StringGrid1->clearCells(0, row, StringGrid1->colCount() - 1, row);
    StringGrid1->setCell(colName, row, QStringLiteral("Итого: записей %1").arg(count));
    StringGrid1->setCell(colAccepted, row, doc.table.cell(colAccepted, sums));
    m_acceptedTotals = true;
}

receipts::SetCell TForm5::cellWriter()
{
    return [grid = StringGrid1](int col, int row, const QString& text) { grid->setCell(col, row, text); };
}
