#include "app/Unit1.h"

#include "app/Unit4.h"
#include "app/core/balance_save.h"
#include "app/startup.h"
#include "data/errors.h"
#include "data/query.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"
#include "receipts/Unit5.h"
#include "reports/Unit2.h"
#include "reports/Unit3.h"
#include "reports/Unit6.h"
#include "reports/card_window.h"
#include "reports/document_dialogs.h"
#include "reports/pending_window.h"
#include "ui/application.h"
#include "ui/datagrid.h"
#include "ui/events.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/maskedit.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

using namespace sklad;

TForm1* Form1 = nullptr;

namespace {

// Column 1 keeps at least this width when the grid gets narrower than its
// fixed columns (the rule "grid width less 395" would give a negative width).
constexpr int minNameWidth = 20;

bool isDigitOrControl(QChar ch)
{
    const char16_t c = ch.unicode();
    return c == 8 || c == 13 || (c >= u'0' && c <= u'9');
}

// Today's date in the short date form, fitted into the balance date's mask of
// two-digit day, month and year: a four-digit year keeps its last two digits.
QString balanceDateText()
{
    const QChar sep = services().regional().dateSeparator;
    QStringList parts = forms::date(services().today()).split(sep);
    if (parts.size() == 3 && parts[2].size() > 2)
        parts[2] = parts[2].right(2);
    return parts.join(sep);
}

}  // namespace

namespace {

// The list of handovers still to accept, a window of the main window's;
// Enter on a row opens the receipt window on its note.
void showPendingHandovers(TForm1& main)
{
    auto* window = main.findChild<PendingForm*>();
    if (!window) {
        window = new PendingForm([](const QString& shop, const QString& note) { Form5->ShowNote(shop, note); }, &main);
        window->centreOn(&main);
    }
    window->showPending();
}

// The movement card of a catalog product, of every storekeeper.
void showCatalogCard(TForm1& main, const QString& name)
{
    if (name.trimmed().isEmpty()) {
        ui::messages().message(QStringLiteral("Выберите строку товара, затем откройте его карточку движения."));
        return;
    }
    auto* window = main.findChild<MovementCardForm*>();
    if (!window) {
        window = new MovementCardForm(&main);
        window->centreOn(&main);
    }
    window->showCard(name, std::nullopt);
}

}  // namespace

// ------------------------------------------------------------------ layout

TForm1::TForm1()
{
    setObjectName(QStringLiteral("Form1"));
    setCaption(QStringLiteral("Ввод остатков"));
    setColor(ui::skyBlue());

    // Main menu first: the client area lies below it.
    QMenuBar& bar = *ui::named(menuBar(), "MainMenu1");
    N1 = ui::addMenu(bar, "N1", QStringLiteral("&Файл"));
    N14 = ui::addMenuItem(*N1, "N14", QStringLiteral("&Открыть папку данных…"), QStringLiteral("folder"));
    N15 = ui::addMenuItem(*N1, "N15", QStringLiteral("&Реквизиты…"), QStringLiteral("report"));
    N2 = ui::addMenuItem(*N1, "N2", QStringLiteral("&Сохранить"), QStringLiteral("save"));
    N3 = ui::addSeparator(*N1, "N3");
    N4 = ui::addMenuItem(*N1, "N4", QStringLiteral("&Выход"), QStringLiteral("exit"));
    N5 = ui::addMenu(bar, "N5", QStringLiteral("&Переход"));
    N6 = ui::addMenuItem(*N5, "N6", QStringLiteral("&Остатки"), QStringLiteral("list"));
    N7 = ui::addMenuItem(*N5, "N7", QStringLiteral("О&главление"), QStringLiteral("index"));
    N13 = ui::addMenuItem(*N5, "N13", QStringLiteral("&Приход"), QStringLiteral("receipt"));
    N8 = ui::addMenu(bar, "N8", QStringLiteral("П&оказать"));
    N9 = ui::addMenuItem(*N8, "N9", QStringLiteral("&Результат поиска"), QStringLiteral("magnifier"));
    N10 = ui::addMenuItem(*N8, "N10", QStringLiteral("&Все записи"), QStringLiteral("report"));
    N11 = ui::addMenu(bar, "N11", QStringLiteral("По&мощь"));
    N12 = ui::addMenuItem(*N11, "N12", QStringLiteral("&О программе..."), QStringLiteral("info"));
    // The desktop's keys: Ctrl+S saves, Ctrl+Q ends the program, F1 shows the
    // about box; the last two from any window that is not blocked by a modal one.
    N2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    N4->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    N12->setShortcut(QKeySequence(Qt::Key_F1));
    N4->setShortcutContext(Qt::ApplicationShortcut);
    N12->setShortcutContext(Qt::ApplicationShortcut);
    Label10 = ui::addCornerText(bar, "Label10",
                                QStringLiteral("Папка данных: ") + tables::shownFolder(services().programFolder()));

    setClientSize(761, 439);
    QWidget* c = client();
    using ui::place;
    const QFont title = ui::font(QStringLiteral("Arial"), 27, true, true);
    const QFont narrow19 = ui::font(QStringLiteral("Arial Narrow"), 19);
    const QFont buttonFont = ui::font(QStringLiteral("Arial Narrow"), 16);

    // The labels are made first, so they stack below the edits, the grid and the buttons.
    Label9 = place<QLabel>(c, "Label9", {56, 8, 639, 32}, title,
                           QStringLiteral("Ввод остатков по складу готовой продукции"));
    Label9->setAlignment(Qt::AlignCenter);
    QPalette black = Label9->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Label9->setPalette(black);
    Label1 = place<QLabel>(c, "Label1", {16, 64}, ui::font(QStringLiteral("Arial"), 16),
                           QStringLiteral("Дата остатков"));
    Label2 = place<QLabel>(c, "Label2", {315, 64}, ui::font(QStringLiteral("Arial Narrow"), 17),
                           QStringLiteral("Поиск по наименованию"));
    Label8 = place<QLabel>(c, "Label8", {10, 96}, narrow19, QStringLiteral("№ карт."));
    Label3 = place<QLabel>(c, "Label3", {75, 96}, narrow19, QStringLiteral("Черт N – Наименование"));
    Label4 = place<QLabel>(c, "Label4", {417, 96}, narrow19, QStringLiteral("Ед.изм."));
    Label5 = place<QLabel>(c, "Label5", {484, 96}, narrow19, QStringLiteral("Цена"));
    Label6 = place<QLabel>(c, "Label6", {543, 96}, narrow19, QStringLiteral("Кол-во"));
    Label7 = place<QLabel>(c, "Label7", {608, 96}, narrow19, QStringLiteral("№ кладовщика"));
    MaskEdit1 = place<ui::MaskEdit>(c, "MaskEdit1", {128, 64, 114, 21}, ui::parentFont, QStringLiteral("!99/99/00"));
    // Leaving the date box refuses what the save would refuse, in its words.
    MaskEdit1->setCheck([](const QString& text) { return balanceDateRefusal(text); });
    Edit2 = place<QLineEdit>(c, "Edit2", {481, 64, 225, 21}, ui::parentFont);
    Edit2->setMaxLength(100);
    Image1 = place<ui::ImageButton>(c, "Image1", {712, 56, 25, 33}, ui::parentFont, QStringLiteral("magnifier"),
                                    QStringLiteral("Найти"));
    StringGrid1 = place<ui::StringGrid>(c, "StringGrid1", {8, 120, 738, 217}, ui::parentFont);
    StringGrid1->setFixedRows(0);
    StringGrid1->setColCount(6);
    StringGrid1->setRowCount(1);
    StringGrid1->setDefaultColWidth(84);
    StringGrid1->setGridLines(true);
    StringGrid1->setRangeSelect(true);
    StringGrid1->setEditing(false);
    Edit1 = place<QLineEdit>(c, "Edit1", {16, 160, 121, 21}, ui::parentFont);
    Edit1->setMaxLength(4);
    // The window completes a typed text itself (ComboBox1Change).
    ComboBox1 = place<ui::ComboBox>(c, "ComboBox1", {512, 152, 145, 21}, ui::parentFont, ui::Typing::Yes,
                                    tables::storekeeperList());
    ComboBox1->setCurrentIndex(-1);
    BitBtn2 = place<ui::BitBtn>(c, "BitBtn2", {24, 352, 161, 33}, buttonFont, QStringLiteral("Остатки"),
                                QStringLiteral("list"));
    BitBtn3 = place<ui::BitBtn>(c, "BitBtn3", {208, 352, 161, 33}, buttonFont, QStringLiteral("Оглавление"),
                                QStringLiteral("index"));
    BitBtn6 = place<ui::BitBtn>(c, "BitBtn6", {392, 352, 161, 33}, buttonFont, QStringLiteral("Приход"),
                                QStringLiteral("receipt"));
    BitBtn7 = place<ui::BitBtn>(c, "BitBtn7", {576, 352, 161, 33}, buttonFont, QStringLiteral("Выходные остатки"),
                                QStringLiteral("report"));
    BitBtn1 = place<ui::BitBtn>(c, "BitBtn1", {16, 392, 121, 33}, buttonFont, QStringLiteral("Сохранить"),
                                QStringLiteral("save"));
    BitBtn4 = place<ui::BitBtn>(c, "BitBtn4", {320, 392, 121, 33}, buttonFont, QStringLiteral("Все записи"),
                                QStringLiteral("report"));
    BitBtn5 = place<ui::BitBtn>(c, "BitBtn5", {626, 392, 119, 33}, buttonFont, QStringLiteral("Выход"),
                                QStringLiteral("exit"));

    // Resize rules. A control anchored neither left nor right stays centred.
    using ui::Anchor;
    const ui::Anchors leftTop = ui::anchorsLeftTop;
    const ui::Anchors rightTop = Anchor::Right | Anchor::Top;
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, MaskEdit1, Label8, Label3})
        anchor(w, leftTop);
    anchor(Label9, Anchor::Top);
    for (QWidget* w : std::initializer_list<QWidget*>{Label2, Edit2, Image1, Label4, Label5, Label6, Label7})
        anchor(w, rightTop);
    anchor(StringGrid1, ui::anchorsAll);
    anchor(BitBtn2, Anchor::Left | Anchor::Bottom);
    anchor(BitBtn1, Anchor::Left | Anchor::Bottom);
    for (QWidget* w : std::initializer_list<QWidget*>{BitBtn3, BitBtn6, BitBtn4})
        anchor(w, Anchor::Bottom);
    anchor(BitBtn7, Anchor::Right | Anchor::Bottom);
    anchor(BitBtn5, Anchor::Right | Anchor::Bottom);

    // Focus order; hidden controls are skipped, so the search box starts with it.
    QWidget* order[] = {Edit2,   MaskEdit1, StringGrid1, ComboBox1, BitBtn2, BitBtn3,
                        BitBtn4, BitBtn5,   BitBtn6,     BitBtn1,   BitBtn7, Edit1};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    Edit2->setFocus();

    // Data objects.
    Query1 = ui::named(new Query(this), "Query1");
    Query2 = ui::named(new Query(this), "Query2");
    Query3 = ui::named(new Query(this), "Query3");
    Query4 = ui::named(new Query(this), "Query4");
    Table1 = ui::named(new Table(this), "Table1");
    DataSource1 = ui::named(new ui::DataSource(this), "DataSource1");
    DataSource1->setDataset(Query1);

    // Handlers, every one under the general error report.
    auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
        ui::connectGuarded(sender, signal, this, [this, handler] { (this->*handler)(); });
    };
    on(BitBtn1, &QPushButton::clicked, &TForm1::BitBtn1Click);
    on(BitBtn2, &QPushButton::clicked, &TForm1::BitBtn2Click);
    on(BitBtn3, &QPushButton::clicked, &TForm1::BitBtn3Click);
    on(BitBtn4, &QPushButton::clicked, &TForm1::BitBtn4Click);
    on(BitBtn5, &QPushButton::clicked, &TForm1::BitBtn5Click);
    on(BitBtn6, &QPushButton::clicked, &TForm1::BitBtn6Click);
    on(BitBtn7, &QPushButton::clicked, &TForm1::BitBtn7Click);
    on(Image1, &ui::ImageButton::clicked, &TForm1::Image1Click);
    on(N2, &QAction::triggered, &TForm1::N2Click);
    on(N4, &QAction::triggered, &TForm1::N4Click);
    on(N6, &QAction::triggered, &TForm1::N6Click);
    on(N7, &QAction::triggered, &TForm1::N7Click);
    on(N9, &QAction::triggered, &TForm1::N9Click);
    on(N10, &QAction::triggered, &TForm1::N10Click);
    on(N12, &QAction::triggered, &TForm1::N12Click);
    on(N13, &QAction::triggered, &TForm1::N13Click);
    on(N14, &QAction::triggered, &TForm1::N14Click);
    on(N15, &QAction::triggered, &TForm1::N15Click);

    // «Показать» → the handovers still to accept; the catalog grid's
    // right-click menu → the movement card of the product under it.
    QAction* n16 = ui::addMenuItem(*N8, "N16", QStringLiteral("&Сдачи, не принятые полностью"),
                                   QStringLiteral("receipt"));
    ui::connectGuarded(n16, &QAction::triggered, this, [this] { showPendingHandovers(*this); });
    auto* cardAction = ui::named(new QAction(QStringLiteral("Карточка движения…"), StringGrid1), "CardAction");
    ui::connectGuarded(cardAction, &QAction::triggered, this,
                       [this] { showCatalogCard(*this, StringGrid1->cell(1, StringGrid1->row())); });
    StringGrid1->setContextActions({cardAction});

    StringGrid1->onSelectCell = [this](int col, int row) { return StringGrid1SelectCell(col, row); };
    StringGrid1->onKeyPress = [this](QChar& ch) { StringGrid1KeyPress(ch); };
    StringGrid1->onKeyUp = [this](int&, Qt::KeyboardModifiers) { StringGrid1KeyUp(); };
    StringGrid1->onKeyDown = [this](int& key, Qt::KeyboardModifiers shift) { StringGrid1KeyDown(key, shift); };
    StringGrid1->onTopLeftChanged = [this] { StringGrid1TopLeftChanged(); };

    ui::setKeyPressHandler(Edit1, [this](QChar& ch) { Edit1KeyPress(ch); });
    ui::setExitHandler(Edit1, [this] { Edit1Exit(); });
    ui::setKeyPressHandler(Edit2, [this](QChar& ch) { Edit2KeyPress(ch); });
    ui::setExitHandler(ComboBox1, [this] { ComboBox1Exit(); });
    // Typing into the editor's text part completes it to the first entry that
    // begins with what was typed and selects that entry.
    connect(ComboBox1->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& typed) {
        int found = -1;
        if (!typed.isEmpty())
            for (int i = 0; i < ComboBox1->count() && found < 0; ++i)
                if (ComboBox1->itemText(i).startsWith(typed, Qt::CaseInsensitive))
                    found = i;
        {
            const QSignalBlocker quiet(ComboBox1);
            ComboBox1->setCurrentIndex(found);
            QLineEdit* edit = ComboBox1->lineEdit();
            if (found >= 0) {
                edit->setText(ComboBox1->itemText(found));
                edit->setSelection(int(typed.size()), int(edit->text().size() - typed.size()));
            } else {
                edit->setText(typed);
            }
        }
        ui::guard([this] { ComboBox1Change(); });
    });
    ui::connectGuarded(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });

    watchEntries();

    // The overlay editors' own keys and the wheel over them (eventFilter).
    Edit1->installEventFilter(this);
    ComboBox1->installEventFilter(this);
    ComboBox1->view()->installEventFilter(this);
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

// ---------------------------------------------------------------- start-up

void TForm1::FormCreate()
{
    MaskEdit1->setText(balanceDateText());
    ComboBox1->hide();
    Edit1->hide();
    StringGrid1->setDefaultRowHeight(ComboBox1->height());

    // The catalog's table name: the program folder and KACZCH.DBF in single
    // quotes. Query::quoted doubles a quote inside, so a folder whose path
    // holds a quote still gives a statement that reads correctly.
    CatalogPath = Query::quoted(services().programFolder() + tables::catalogFile);

    openCatalog();

    StringGrid1->setColWidth(0, 60);
    StringGrid1->setColWidth(1, std::max(StringGrid1->width() - 395, minNameWidth));
    StringGrid1->setColWidth(2, 60);
    StringGrid1->setColWidth(3, 64);
    StringGrid1->setColWidth(4, 64);
    StringGrid1->setColWidth(5, 119);

    FillFromCatalog();
}

void TForm1::FormResize()
{
    if (StringGrid1)
        StringGrid1->setColWidth(1, std::max(StringGrid1->width() - 395, minNameWidth));
}

void TForm1::openCatalog()
{
    Query1->close();
    Query1->clearSql();
    Query1->setSql(QStringLiteral("Select * from ") + CatalogPath);
    Query1->open();
    Query1->first();
}

void TForm1::FillFromCatalog()
{
    const qint64 count = Query1->recordCount();
    StringGrid1->setRowCount(int(std::min<qint64>(count, INT_MAX)));
    if (Query1->eof())
        return;
    const int name = tables::requiredField(*Query1, tables::field::NCHTO);
    const int price = tables::requiredField(*Query1, tables::field::OCN);

    // Read the records in place, without moving the result record by record
    // (a data grid may follow Query1); a blank name or price is read through
    // the field, so that its own conversion error stops the fill there.
    auto textAt = [this](qint64 position, int field) {
        const Value v = Query1->valueAt(position, field);
        if (!v.isNull())
            return forms::text(v);
        Query1->setRecNo(position);
        return Query1->field(field).asString();
    };
    const QString unit = QStringLiteral("шт");
    int row = 0;
    // The fill's own writes are not watched; the rows it wrote hold no
    // entries any more, however it ends.
    QObject::disconnect(m_entriesWatch);
    const auto forget = qScopeGuard([&] {
        forgetEntries(row);
        watchEntries();
    });
    for (qint64 position = Query1->recNo(); position <= count && row < INT_MAX; ++position, ++row) {
        StringGrid1->setCell(0, row, QString());
        StringGrid1->setCell(1, row, textAt(position, name));
        StringGrid1->setCell(2, row, unit);
        StringGrid1->setCell(3, row, textAt(position, price));
        StringGrid1->setCell(4, row, QString());
        StringGrid1->setCell(5, row, QString());
    }
    // The walk ends past the last record.
    Query1->setRecNo(count);
    Query1->next();
}

// ---------------------------------------------------------- typed entries

TForm1::Entries TForm1::entriesOf(int row) const
{
    return {StringGrid1->cell(0, row), StringGrid1->cell(4, row), StringGrid1->cell(5, row)};
}

void TForm1::watchEntries()
{
    m_entriesWatch = connect(StringGrid1->model(), &QAbstractItemModel::dataChanged, this,
                             [this](const QModelIndex& from, const QModelIndex& to) {
                                 // Columns 0, 4 and 5 hold the entries.
                                 if (from.column() > 5 || (from.column() > 0 && to.column() < 4))
                                     return;
                                 for (int row = from.row(); row <= to.row(); ++row)
                                     m_writtenRows.insert(row + StringGrid1->fixedRows());
                             });
}

void TForm1::forgetEntries(int rows)
{
    for (auto it = m_savedEntries.begin(); it != m_savedEntries.end();)
        it = it.key() < rows ? m_savedEntries.erase(it) : std::next(it);
    for (auto it = m_writtenRows.begin(); it != m_writtenRows.end();)
        it = *it < rows ? m_writtenRows.erase(it) : std::next(it);
}

// Whether a row from `fromRow` on holds a card number, a quantity or a
// storekeeper number that the card file does not hold as it is now.
bool TForm1::hasUnsavedEntries(int fromRow) const
{
    for (const int row : m_writtenRows) {
        if (row < fromRow || row >= StringGrid1->rowCount())
            continue;
        const Entries entries = entriesOf(row);
        if (std::all_of(entries.begin(), entries.end(), [](const QString& e) { return e.isEmpty(); }))
            continue;
        const auto saved = m_savedEntries.constFind(row);
        if (saved == m_savedEntries.constEnd() || *saved != entries)
            return true;
    }
    return false;
}

// Before an operation discards the rows from `fromRow` on: rows typed and not
// saved are saved first («Да»), given up («Нет»), or kept by staying
// («Отмена»). A save that leaves some of them unsaved (a row refused or left
// incomplete, its message shown) stays too.
TForm1::Discard TForm1::askBeforeDiscarding(int fromRow)
{
    commitEditors();
    if (!hasUnsavedEntries(fromRow))
        return Discard::Go;
    switch (ui::messages().ask(QStringLiteral("Введённые остатки не сохранены. Сохранить их?"))) {
    case ui::Answer::Yes:
        BitBtn1Click();
        return hasUnsavedEntries(fromRow) ? Discard::Stay : Discard::GoAfterSave;
    case ui::Answer::No:
        return Discard::Go;
    case ui::Answer::Cancel:
        break;
    }
    return Discard::Stay;
}

// ------------------------------------------------------------------ search

// Opens Query1 on the catalog records whose name holds the text, as typed or
// else in capitals (Cyrillic letters included); false when neither finds any.
bool TForm1::searchCatalog(const QString& text)
{
    auto openWith = [this](const QString& searched) {
        Query1->close();
        Query1->clearSql();
        Query1->setSql(QStringLiteral("Select * from ") + CatalogPath + QStringLiteral(" where NCHTO like :p"));
        Query1->setParam(QStringLiteral("p"), Value::text(u'%' + searched + u'%'));
        Query1->open();
        return Query1->recordCount() > 0;
    };
    if (openWith(text))
        return true;
    // When the text has no small letters the second try would find nothing new.
    const QString upper = text.toUpper();
    return upper != text && openWith(upper);
}

void TForm1::runSearch(const QString& text)
{
    // A search that finds nothing leaves the grid as it is, typed rows included.
    if (!searchCatalog(text))
        return;
    switch (askBeforeDiscarding(0)) {
    case Discard::Stay:
        return;
    case Discard::GoAfterSave:
        // The save looked the rows up through Query1: search again.
        if (!searchCatalog(text))
            return;
        break;
    case Discard::Go:
        break;
    }
    FillFromCatalog();
}

void TForm1::Image1Click()
{
    runSearch(Edit2->text());
}

void TForm1::N9Click()
{
    Image1Click();
}

void TForm1::Edit2KeyPress(QChar& key)
{
    if (key == QChar(13))
        Image1Click();
}

void TForm1::BitBtn4Click()
{
    openCatalog();
    // An empty catalog leaves the first row as it is and hides the others.
    const int kept = Query1->recordCount() > 0 ? 0 : 1;
    switch (askBeforeDiscarding(kept)) {
    case Discard::Stay:
        return;
    case Discard::GoAfterSave:
        openCatalog();
        break;
    case Discard::Go:
        break;
    }
    FillFromCatalog();
}

void TForm1::N10Click()
{
    BitBtn4->click();
}

// ------------------------------------------------------------ grid editors

void TForm1::placeEditor(QWidget* editor, int col, int row)
{
    // Scrolling first closes an editor still open over another cell.
    StringGrid1->scrollToCell(col, row);
    StringGrid1->layOver(*editor, col, row);
    editor->raise();
    m_editCol = col;
    m_editRow = row;
}

// Closes an overlay editor as leaving it does: its exit handler writes its
// text into its cell. An editor with the focus is left for the grid, so the
// handler runs once, from the focus change.
void TForm1::closeEditor(QWidget* editor, void (TForm1::*exit)())
{
    if (editor->isHidden())
        return;
    if (editor->hasFocus())
        StringGrid1->setFocus(Qt::OtherFocusReason);
    if (!editor->isHidden())
        (this->*exit)();
}

void TForm1::commitEditors()
{
    closeEditor(Edit1, &TForm1::Edit1Exit);
    closeEditor(ComboBox1, &TForm1::ComboBox1Exit);
}

// An editor laid over a cell does not follow it: once the grid scrolls, the
// editor's text goes into the cell it was opened on and the editor closes,
// so that nothing typed lands in a row out of sight.
void TForm1::StringGrid1TopLeftChanged()
{
    commitEditors();
}

// Lays the storekeeper editor over a cell, emptied, with the focus.
void TForm1::openStorekeeperEditor(int col, int row)
{
    placeEditor(ComboBox1, col, row);
    {
        const QSignalBlocker quiet(ComboBox1);
        ComboBox1->setCurrentIndex(-1);
        ComboBox1->setEditText(QString());
    }
    ComboBox1->show();
    ComboBox1->setFocus();
}

// Lays the card-number editor over a cell, emptied, with the focus.
void TForm1::openCardEditor(int col, int row)
{
    placeEditor(Edit1, col, row);
    Edit1->clear();
    Edit1->show();
    Edit1->setFocus();
}

// A click on a cell (or a move by the program) opens the editor of its
// column; a move by the keys of the grid opens none, so that the keys after
// it move on or type into the cell the storekeeper sees (StringGrid1KeyPress).
bool TForm1::StringGrid1SelectCell(int col, int row)
{
    StringGrid1->setEditing(col == 0 || col == 4 || col == 5);
    if (StringGrid1->isKeyboardMove())
        return true;
    if (col == 5)
        openStorekeeperEditor(col, row);
    if (col == 0)
        openCardEditor(col, row);
    return true;
}

void TForm1::StringGrid1KeyPress(QChar& key)
{
    // Esc is the grid's own: it cancels the edit of an open cell editor.
    if (key == QChar(27))
        return;
    const int col = StringGrid1->col();
    // The grid may have got the focus without a cell being selected (Tab,
    // a click on the current cell): typing goes into the current cell all the
    // same.
    StringGrid1->setEditing(col == 0 || col == 4 || col == 5);
    if (col == 5) {
        // Backspace erases the storekeeper number; a digit or Enter opens the
        // storekeeper editor over the cell, the digit choosing in it; nothing
        // else is typed here.
        const QChar typed = key;
        key = QChar();
        if (typed == QChar(8)) {
            StringGrid1->setCell(col, StringGrid1->row(), QString());
        } else if (typed == QChar(13) || (typed >= u'1' && typed <= u'5')) {
            openStorekeeperEditor(col, StringGrid1->row());
            if (typed != QChar(13)) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (typed.unicode() - u'0'), Qt::NoModifier, QString(typed));
                QApplication::sendEvent(ComboBox1->lineEdit(), &press);
            }
        }
        return;
    }
    if (!isDigitOrControl(key)) {
        key = QChar();
        return;
    }
    // A card number typed into the cell itself keeps to the four characters
    // the card file holds, as in the card-number editor; a fifth digit would
    // otherwise be cut off without a word when the card is saved.
    if (col == 0 && key != QChar(8) && key != QChar(13) && StringGrid1->isEditorOpen()) {
        const QLineEdit* editor = StringGrid1->editor();
        if (editor->text().size() - editor->selectedText().size() >= Edit1->maxLength())
            key = QChar();
    }
}

// Keys of the grid and its cell editor that move rather than type: Home and
// End go to the first and last cell of the row from the cell editor too (its
// text is in the cell already); F2 and Alt+Down open the storekeeper editor
// over a storekeeper cell.
void TForm1::StringGrid1KeyDown(int& key, Qt::KeyboardModifiers shift)
{
    const Qt::KeyboardModifiers modifiers = shift & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Home || key == Qt::Key_End) && StringGrid1->isEditorOpen()) {
        QKeyEvent moved(QEvent::KeyPress, key, modifiers);
        key = 0;
        StringGrid1->closeEditor();
        QApplication::sendEvent(StringGrid1, &moved);
        return;
    }
    const bool opens = (key == Qt::Key_F2 && modifiers == Qt::NoModifier)
                       || (key == Qt::Key_Down && modifiers == Qt::AltModifier);
    if (opens && StringGrid1->col() == 5 && !StringGrid1->isEditorOpen()) {
        key = 0;
        openStorekeeperEditor(5, StringGrid1->row());
        if (modifiers == Qt::AltModifier)
            ComboBox1->showPopup();
    }
}

void TForm1::StringGrid1KeyUp()
{
    if (StringGrid1->col() != 4)
        return;
    const int row = StringGrid1->row();
    QString text = StringGrid1->cell(4, row);
    if (text.size() > 6) {
        ui::messages().message(QStringLiteral("«Поле «Кол-во» не может содержать более 6 знаков"));
        text.remove(6, 1);
        StringGrid1->setCell(4, row, text);
    }
}

void TForm1::Edit1KeyPress(QChar& key)
{
    if (!isDigitOrControl(key))
        key = QChar();
}

void TForm1::Edit1Exit()
{
    const QString text = Edit1->text();
    if (!text.isEmpty() && text != QStringLiteral(" "))
        StringGrid1->setCell(m_editCol, m_editRow, text);
    Edit1->hide();
    StringGrid1->setFocus();
}

void TForm1::writeStorekeeper()
{
    const int index = ComboBox1->currentIndex();
    if (index >= 0 && !ComboBox1->currentText().isEmpty())
        StringGrid1->setCell(m_editCol, m_editRow, QString::number(index + 1));
}

void TForm1::ComboBox1Change()
{
    writeStorekeeper();
    ComboBox1->hide();
    StringGrid1->setFocus();
}

void TForm1::ComboBox1Exit()
{
    writeStorekeeper();
    ComboBox1->hide();
    {
        const QSignalBlocker quiet(ComboBox1);
        ComboBox1->setCurrentIndex(-1);
        ComboBox1->setEditText(QString());
    }
    StringGrid1->setFocus();
}

// Keys of the overlay editors that concern the grid rather than the editor:
// Up and Down, the page keys, Home and End move the current cell (the
// card-number editor's text going into its cell first, the storekeeper
// editor choosing nothing), and the move opens no editor. In the storekeeper
// editor Backspace erases the number in the cell. Esc closes either editor
// and the cell keeps what it held. True when the key was taken.
bool TForm1::editorKey(QWidget* editor, QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    auto close = [&] {
        if (editor == ComboBox1)
            closeEditor(ComboBox1, &TForm1::ComboBox1Exit);
        else
            closeEditor(Edit1, &TForm1::Edit1Exit);
    };
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (modifiers & (Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier))
            return false;  // Alt+Down opens the list
        if ((modifiers & Qt::ControlModifier) && event->key() != Qt::Key_Home && event->key() != Qt::Key_End)
            return false;
        {
            QKeyEvent moved(QEvent::KeyPress, event->key(), modifiers);
            close();
            QApplication::sendEvent(StringGrid1, &moved);
        }
        return true;
    case Qt::Key_Backspace:
        if (editor != ComboBox1)
            return false;
        StringGrid1->setCell(m_editCol, m_editRow, QString());
        close();
        return true;
    case Qt::Key_Escape:
        if (editor == Edit1)
            Edit1->clear();  // leaving an empty editor writes nothing
        close();
        return true;
    default:
        return false;
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    const bool overEditor = watched == Edit1 || watched == ComboBox1;
    if (overEditor && event->type() == QEvent::Wheel) {
        // The editors lie over the grid: the wheel scrolls the grid (which
        // closes them) and never turns the storekeeper list.
        auto* wheel = static_cast<QWheelEvent*>(event);
        QWidget* viewport = StringGrid1->viewport();
        QWheelEvent scroll(viewport->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                           wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                           wheel->phase(), wheel->inverted(), wheel->source());
        QApplication::sendEvent(viewport, &scroll);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == ComboBox1 || watched == Edit1) {
            bool taken = false;
            ui::guard([&] { taken = editorKey(static_cast<QWidget*>(watched), key); });
            return taken;
        }
        // Esc in the opened list closes it and the editor, choosing nothing.
        if (watched == ComboBox1->view() && key->key() == Qt::Key_Escape) {
            ComboBox1->hidePopup();
            ui::guard([this] { closeEditor(ComboBox1, &TForm1::ComboBox1Exit); });
            return true;
        }
    }
    return ui::Form::eventFilter(watched, event);
}

// ---------------------------------------------------------------- saving

void TForm1::CreateTable(const QString& name, const QString& fields)
{
    tables::createTable(*Query1, name, fields);
}

// "Сохранить": hands the entry grid's rows to the save, which writes nothing
// back into the grid. An editor still open (the menu command does not leave
// it) gives its text to its cell first. The save passes over a row with none
// of card number, quantity and storekeeper silently: only the others are
// handed in, so a long catalog costs no copies. It goes through every row and
// one box at the end tells what it did, the rows it could not save with
// their reasons; those stay typed, and count as not saved.
void TForm1::BitBtn1Click()
{
    commitEditors();
    std::vector<BalanceEntry> rows;
    std::vector<int> gridRows;
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
        BalanceEntry entry{StringGrid1->cell(0, row), QString(), StringGrid1->cell(4, row), StringGrid1->cell(5, row),
                           row + 1};
        if (entry.card.isEmpty() && entry.quantity.isEmpty() && entry.storekeeper.isEmpty())
            continue;
        entry.name = StringGrid1->cell(1, row);
        rows.push_back(std::move(entry));
        gridRows.push_back(row);
    }
    BalanceSaveReport report;
    try {
        saveBalances(rows, MaskEdit1->text(), *Query1, *Table1, CatalogPath, services().programFolder(), report,
                     [&](std::size_t index, BalanceSaveReport::Outcome outcome) {
                         if (outcome == BalanceSaveReport::Outcome::Unsaved)
                             return;
                         const BalanceEntry& saved = rows[index];
                         m_savedEntries.insert(gridRows[index], {saved.card, saved.quantity, saved.storekeeper});
                     });
    } catch (const Error& e) {
        // An error of the tables ends the save: the one box says it and what
        // was done before it.
        if (report.empty())
            throw;
        ui::messages().error(ui::withFullStop(e.message()) + QStringLiteral(" Сохранение прервано. ")
                             + report.summary());
        return;
    }
    if (!report.empty())
        ui::messages().message(report.summary());
}

// The menu item and Ctrl+S: the save takes an editor's text into its cell
// first, so a card number still being typed is saved with its row.
void TForm1::N2Click()
{
    BitBtn1->click();
}

// ---------------------------------------------------------- other windows

// "Остатки": every card of the balances card file, then the list window,
// modally. An error leaves the list window unshown.
void TForm1::BitBtn2Click()
{
    Form2->FillCards(*Query1, std::nullopt);
    Form2->showModal();
}

void TForm1::BitBtn3Click()
{
    Query1->close();
    if (Form3)
        Form3->showModal();
}

// "Приход": the receipt window listing every handover, not modally.
void TForm1::BitBtn6Click()
{
    if (!Form5->listAllHandovers())
        return;
    if (!Form5->isVisible())
        Form5->centreOn(this);
    Form5->showNonModal();
}

// "Выходные остатки": the full statement, then the statement window, not
// modally. On an error the window is not shown by this build; if it is
// already shown it shows the partial statement.
void TForm1::BitBtn7Click()
{
    Form6->BuildStatement(std::nullopt);
    Form6->showNonModal();
}

bool TForm1::mayDiscardEntries()
{
    return askBeforeDiscarding(0) != Discard::Stay && (!Form5 || Form5->mayDropAcceptedQuantities());
}

void TForm1::BitBtn5Click()
{
    if (mayDiscardEntries())
        ui::Application::terminate();
}

void TForm1::N4Click()
{
    BitBtn5->click();
}

void TForm1::N14Click()
{
    if (mayDiscardEntries())
        openDataFolder();
}
void TForm1::N15Click()
{
    ui::editOrganisation(this);
}
void TForm1::N6Click()
{
    BitBtn2->click();
}
void TForm1::N7Click()
{
    BitBtn3->click();
}
void TForm1::N13Click()
{
    BitBtn6->click();
}

void TForm1::N12Click()
{
    if (Form4)
        Form4->showModal();
}

// Closing the main window by its title bar ends the program: typed rows are
// asked about first, and «Отмена» keeps the window open.
void TForm1::closeEvent(QCloseEvent* event)
{
    bool go = false;
    ui::guard([&] { go = mayDiscardEntries(); });
    if (!go) {
        event->ignore();
        return;
    }
    ui::Form::closeEvent(event);
}
