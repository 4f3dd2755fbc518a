/*
 * Shows a store of texts as a table whose current cell a handler may refuse to move and whose
 * in-place editor writes each change straight into the store. The model reads counts and texts
 * from the grid, the selection model puts each move to askSelect, and the delegate sends editor
 * keys through the same handleKeyPress that the grid uses, with navigate for keys left over. Grid
 * rows include the fixed row and model rows do not, so m_fixedRows is added or subtracted at each
 * crossing. A refusal is remembered in m_vetoed until the current key or mouse action ends.
 */
#include "ui/stringgrid.h"

#include "ui/events.h"
#include "ui/gridcopy.h"
#include "ui/guard.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

namespace sklad::ui {

// ---------------------------------------------------------------- model

// Shows the grid's text store through the counts; the fixed row is the
// horizontal header, so model row r is grid row r + fixedRows.
class StringGridModel : public QAbstractTableModel {
public:
    explicit StringGridModel(StringGrid* grid) : QAbstractTableModel(grid), m_grid(grid) {}

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // Five rows with one fixed give four model rows; a grid holding just its fixed row gives
        // an empty model. A valid parent has no children, as a table model requires.
        return parent.isValid() ? 0 : std::max(0, m_grid->m_rowCount - m_grid->m_fixedRows);
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_grid->m_colCount; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return m_grid->cell(index.column(), index.row() + m_grid->m_fixedRows);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_grid->m_fixedRows > 0)
            return m_grid->cell(section, 0);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        // The view opens an editor only on an editable item, so this flag is what lets edit() in
        // openEditor succeed.
        if (m_grid->m_editing)
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid())
            return false;
        // No dataChanged here: setCell reports the change itself through cellChanged.
        m_grid->setCell(index.column(), index.row() + m_grid->m_fixedRows, value.toString());
        return true;
    }

    void cellChanged(int col, int row)
    {
        // Takes grid coordinates and must run after the text is stored, since views read it back
        // on the signal. Cells beyond the counts are unknown to the views and send nothing. With
        // one fixed row, grid row 3 is reported as model row 2.
        const int fixed = m_grid->m_fixedRows;
        if (row < fixed) {
            if (col < m_grid->m_colCount)
                emit headerDataChanged(Qt::Horizontal, col, col);
            return;
        }
        if (row < m_grid->m_rowCount && col < m_grid->m_colCount) {
            const QModelIndex i = index(row - fixed, col);
            emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
        }
    }
    void rangeChanged(int fromCol, int fromRow, int toCol, int toRow)
    {
        // The starts must not be negative; the ends are cut to the counts. In a 5 by 5 grid with
        // one fixed row, rows 0 to 9 report the header and then model rows 0 to 3; rows 0 to 0
        // give last = -1, so just the header is reported.
        const int fixed = m_grid->m_fixedRows;
        toCol = std::min(toCol, m_grid->m_colCount - 1);
        if (fromCol > toCol)
            return;
        if (fromRow < fixed)
            emit headerDataChanged(Qt::Horizontal, fromCol, toCol);
        const int first = std::max(fromRow, fixed) - fixed;
        const int last = std::min(toRow, m_grid->m_rowCount - 1) - fixed;
        if (first <= last)
            emit dataChanged(index(first, fromCol), index(last, toCol), {Qt::DisplayRole, Qt::EditRole});
    }

    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveColumns;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveColumns;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

private:
    StringGrid* m_grid;
};

// ---------------------------------------------------------------- selection

// Sees every change of the current cell before it happens (mouse, keyboard,
// program) and lets the grid's handler refuse it. A refused move also leaves
// the selection as it was.
class StringGridSelection : public QItemSelectionModel {
public:
    StringGridSelection(QAbstractItemModel* model, StringGrid* grid) : QItemSelectionModel(model, grid), m_grid(grid) {}

    using QItemSelectionModel::select;

    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        // Choosing the current cell again asks nothing, but the command still reaches the
        // selection, so a click can shrink a range back to that cell.
        if (m_silent || !index.isValid() || index == currentIndex()) {
            QItemSelectionModel::setCurrentIndex(index, command);
            return;
        }
        // With range selection off this does not apply, and a drag over another cell asks the
        // handler like any other move.
        if (m_grid->m_dragging && m_grid->m_rangeSelect)
            return;  // a drag widens the range; the current cell stays
        // Once a move is refused, further moves in the same action are dropped without asking
        // again, so the handler does not repeat its message.
        if (m_grid->m_vetoed || !m_grid->askSelect(index.column(), index.row() + m_grid->m_fixedRows))
            return;
        QItemSelectionModel::setCurrentIndex(index, command);
    }

    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        // The view changes the current cell and the selection in separate calls, so the refusal
        // has to outlive setCurrentIndex to be honoured here.
        if (m_grid->m_vetoed && !m_silent)
            return;
        QItemSelectionModel::select(selection, command);
    }

    // Moves the current cell without asking (start-up, count changes).
    void setCurrentSilently(const QModelIndex& index)
    {
        // The base class calls the virtual select() for ClearAndSelect; m_silent lets that call
        // through even while an earlier refusal is still in force.
        m_silent = true;
        QItemSelectionModel::setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        m_silent = false;
    }

private:
    StringGrid* m_grid;
    bool m_silent = false;
};

// ---------------------------------------------------------------- delegate

// Makes the in-place editor and filters its keys through the grid's handlers.
class StringGridDelegate : public QStyledItemDelegate {
public:
    explicit StringGridDelegate(StringGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new QLineEdit(parent);
        editor->setFrame(false);
        const QString heading = index.model()->headerData(index.column(), Qt::Horizontal).toString();
        editor->setAccessibleName(QStringLiteral("Правка ячейки «%1»").arg(heading));
        editor->setAccessibleDescription(QStringLiteral("Enter записывает текст в ячейку, Esc отменяет правку"));
        // The grid must know the editor before the view fills it, because openEditor checks
        // m_editor as soon as edit() returns.
        m_grid->editorCreated(editor);
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* line = static_cast<QLineEdit*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // Each typed character goes to the cell, and the resulting dataChanged brings the view
        // back here. Setting the same text again would clear the line edit's undo history and move
        // its cursor.
        if (line->text() == text)
            return;
        // Reached when the cell was changed from elsewhere. The cursor keeps its place as far as
        // the new text allows: position 7 in a text of 4 characters becomes 4.
        const int cursor = line->cursorPosition();
        line->setText(text);
        line->setCursorPosition(std::min<int>(cursor, text.size()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const QString text = static_cast<QLineEdit*>(editor)->text();
        // The text is normally in the cell already, so a commit on closing usually writes nothing.
        if (index.data(Qt::EditRole).toString() != text)
            model->setData(index, text, Qt::EditRole);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QLineEdit*>(object);
        if (!editor)
            return QStyledItemDelegate::eventFilter(object, event);
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // The grid's handlers come first, and true means the key is used up, possibly with the
            // editor closed. The base delegate's own treatment of Enter, Esc and Tab is never
            // reached for a line edit.
            if (m_grid->handleKeyPress(key, true))
                return true;
            // Deliver it here, so that a key the editor does not want is not
            // handed on to the grid (and its handlers) a second time.
            key->accept();
            // Calling event() directly skips event filters, so this filter is not entered again
            // for the same key.
            static_cast<QObject*>(editor)->event(key);
            // A single-line editor ignores keys such as Up and Down; those move the grid's current
            // cell instead.
            if (!key->isAccepted())
                m_grid->navigate(key);
            key->accept();  // an ignored key would travel on to the grid
            return true;
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!m_grid->handleKeyRelease(key))
                static_cast<QObject*>(editor)->event(key);
            key->accept();
            return true;
        }
        case QEvent::FocusOut: {
            // A message box or a popup takes the focus for a while: the editor
            // stays open, as it is when the focus comes back.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Returning false still lets the line edit handle the focus loss itself; only the base
            // delegate's commit and close are skipped.
            if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
                return false;
            return QStyledItemDelegate::eventFilter(object, event);
        }
        default:
            return QStyledItemDelegate::eventFilter(object, event);
        }
    }

private:
    StringGrid* m_grid;
};

// ---------------------------------------------------------------- grid

StringGrid::StringGrid(QWidget* parent) : QTableView(parent)
{
    m_model = new StringGridModel(this);
    m_delegate = new StringGridDelegate(this);
    setModel(m_model);
    m_selection = new StringGridSelection(m_model, this);
    // setModel has already created a default selection model, and setSelectionModel does not
    // delete the one it replaces, so it is fetched before the swap and deleted after it.
    QItemSelectionModel* old = selectionModel();
    setSelectionModel(m_selection);
    delete old;
    setItemDelegate(m_delegate);

    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Scrolling by whole items makes the scroll bar values row and column numbers. topRow,
    // setTopRow, leftCol and setLeftCol depend on this; scrolling by pixels would break them.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setAutoScroll(true);

    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(m_rowHeight);

    QHeaderView* cols = horizontalHeader();
    cols->setMinimumSectionSize(0);
    cols->setSectionResizeMode(QHeaderView::Fixed);
    cols->setDefaultSectionSize(m_defaultColWidth);
    cols->setSectionsClickable(false);
    cols->setHighlightSections(false);
    cols->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cols->setStretchLastSection(false);
    cols->setFixedHeight(m_rowHeight);
    cols->setVisible(m_fixedRows > 0);

    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            // The in-place editor follows its cell; once the cell is out of
            // view it closes (its text is in the cell already), so that what
            // is typed next goes into a cell in view.
            if (m_editor && cellRect(m_editorCol, m_editorRow).isEmpty())
                closeEditor();
            if (onTopLeftChanged)
                guard(onTopLeftChanged);
        });

    applyWidths();
    // A new grid gets model cell (0, 0) as its current cell, which is grid row 1 with the header
    // on. No handler is asked.
    ensureCurrent();
    setUpCopying();
}

StringGrid::~StringGrid() = default;

QModelIndex StringGrid::indexOf(int col, int row) const
{
    // The fixed row has no model index, and neither do cells beyond the counts. With 5 rows and
    // one fixed, row 0 is invalid and row 4 is model row 3. setCurrent and scrollToCell do nothing
    // on an invalid index.
    if (col < 0 || col >= m_colCount || row < m_fixedRows || row >= m_rowCount)
        return {};
    return m_model->index(row - m_fixedRows, col);
}

void StringGrid::setColCount(int count)
{
    count = std::max(1, count);
    if (count == m_colCount)
        return;
    // The model reads m_colCount directly, so it may change only between the begin and end calls.
    // From 5 to 8 columns 5 to 7 are inserted; from 5 to 3 columns 3 and 4 are removed. Stored
    // texts and widths are not touched, and applyWidths gives returning columns their widths back.
    if (count > m_colCount) {
        m_model->beginInsertColumns({}, m_colCount, count - 1);
        m_colCount = count;
        m_model->endInsertColumns();
    } else {
        m_model->beginRemoveColumns({}, count, m_colCount - 1);
        m_colCount = count;
        m_model->endRemoveColumns();
    }
    applyWidths();
    ensureCurrent();
}

void StringGrid::setRowCount(int count)
{
    count = std::max(1, count);
    if (count == m_rowCount)
        return;
    // Room for the cells within the counts, so that filling the rows does
    // not move the stored texts again and again.
    if (count > m_cells.rowCount() || m_colCount > m_cells.columnCount()) {
        // The store only grows here: max() keeps rows and columns that a smaller count has hidden.
        m_cells.setColumnCount(std::max(m_colCount, m_cells.columnCount()));
        m_cells.setRowCount(std::max(count, m_cells.rowCount()));
    }
    // The signals count model rows. With one fixed row, going from 5 to 8 rows means 4 to 7 in the
    // model, so rows 4 to 6 are inserted; going down to 1 removes model rows 0 to 3 and leaves the
    // model empty.
    const int oldRows = std::max(0, m_rowCount - m_fixedRows);
    const int newRows = std::max(0, count - m_fixedRows);
    if (newRows > oldRows) {
        m_model->beginInsertRows({}, oldRows, newRows - 1);
        m_rowCount = count;
        m_model->endInsertRows();
    } else if (newRows < oldRows) {
        m_model->beginRemoveRows({}, newRows, oldRows - 1);
        m_rowCount = count;
        m_model->endRemoveRows();
    } else {
        m_rowCount = count;
    }
    ensureCurrent();
}

void StringGrid::setFixedRows(int rows)
{
    rows = std::clamp(rows, 0, 1);
    if (rows == m_fixedRows)
        return;
    // The editor remembers a grid row, which would stand for a different model row after the
    // switch, so it closes first. The reset also drops the current cell, and ensureCurrent then
    // picks the first model row again.
    closeEditor();
    m_model->beginResetModel();
    m_fixedRows = rows;
    m_model->endResetModel();
    horizontalHeader()->setVisible(m_fixedRows > 0);
    applyWidths();
    ensureCurrent();
}

QString StringGrid::cell(int col, int row) const
{
    return m_cells.cell(col, row);
}

void StringGrid::setCell(int col, int row, const QString& text)
{
    if (col < 0 || row < 0)
        return;
    // This check also ends the circle between editor and cell: the editor writes here, the view
    // refreshes the editor, and an equal text stops there.
    if (m_cells.cell(col, row) == text)
        return;
    m_cells.setCell(col, row, text);
    m_model->cellChanged(col, row);
}

void StringGrid::clearCells(int fromCol, int fromRow, int toCol, int toRow)
{
    fromCol = std::max(0, fromCol);
    fromRow = std::max(0, fromRow);
    m_cells.clearCells(fromCol, fromRow, toCol, toRow);
    m_model->rangeChanged(fromCol, fromRow, toCol, toRow);
}

void StringGrid::takeCells(TextTable&& cells)
{
    // The row count is read before the move empties `cells`. The new texts are in place before
    // setRowCount, so inserted rows show them at once; when the count is unchanged it returns
    // early, and rangeChanged is what refreshes the view. An empty table still leaves one row.
    const int rows = cells.rowCount();
    m_cells = std::move(cells);
    setRowCount(rows);
    m_model->rangeChanged(0, 0, m_colCount - 1, m_rowCount - 1);
}

int StringGrid::colWidth(int col) const
{
    if (col < 0)
        return 0;
    if (col < static_cast<int>(m_colWidths.size()) && m_colWidths[static_cast<size_t>(col)] > 0)
        return m_colWidths[static_cast<size_t>(col)];
    return m_defaultColWidth;
}

void StringGrid::setColWidth(int col, int width)
{
    if (col < 0)
        return;
    // In the list 0 means no width of its own, so a real width of 0 is stored as -1. Setting
    // column 2 to 0 in an empty list gives {0, 0, -1}: the first two columns follow the default
    // and the third is drawn with no width.
    if (col >= static_cast<int>(m_colWidths.size()))
        m_colWidths.resize(static_cast<size_t>(col) + 1, 0);
    // A width below 0 (a window narrower than its fixed columns) draws as 0.
    m_colWidths[static_cast<size_t>(col)] = std::max(width, 0) == 0 ? -1 : width;
    if (col < m_colCount)
        horizontalHeader()->resizeSection(col, std::max(width, 0));
}

void StringGrid::setDefaultColWidth(int width)
{
    m_defaultColWidth = std::max(0, width);
    horizontalHeader()->setDefaultSectionSize(m_defaultColWidth);
    // Changing the header's default size resizes all its sections, so columns with their own width
    // need it put back.
    applyWidths();
}

void StringGrid::applyWidths()
{
    QHeaderView* cols = horizontalHeader();
    for (int c = 0; c < m_colCount; ++c) {
        // With a default of 64, the list {0, 80, -1} gives widths 64, 80 and 0, and columns past
        // its end get 64.
        int w = m_defaultColWidth;
        if (c < static_cast<int>(m_colWidths.size()) && m_colWidths[static_cast<size_t>(c)] != 0)
            w = std::max(0, m_colWidths[static_cast<size_t>(c)]);
        if (cols->sectionSize(c) != w)
            cols->resizeSection(c, w);
    }
}

void StringGrid::setDefaultRowHeight(int height)
{
    m_rowHeight = std::max(1, height);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    horizontalHeader()->setFixedHeight(m_rowHeight);
}

void StringGrid::setEditing(bool on)
{
    if (m_editing == on)
        return;
    m_editing = on;
    if (!on)
        closeEditor();
}

int StringGrid::col() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 0;
}

int StringGrid::row() const
{
    const QModelIndex i = currentIndex();
    // Without a current cell this is the number of the first row below the header, which exists
    // only if the grid has more than its fixed rows.
    return i.isValid() ? i.row() + m_fixedRows : m_fixedRows;
}

void StringGrid::setCurrent(int col, int row)
{
    const QModelIndex i = indexOf(col, row);
    if (!i.isValid())
        return;
    // Cleared before, so that an earlier refusal in the same event does not block this move, and
    // after, so that a refusal here does not block the next one. A refused move leaves the view
    // unscrolled.
    m_vetoed = false;
    m_selection->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    m_vetoed = false;
    if (currentIndex() == i)
        scrollTo(i);
}

void StringGrid::ensureCurrent()
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() < m_model->rowCount() && current.column() < m_colCount)
        return;
    // With just the fixed row there is no cell that could be current.
    if (m_model->rowCount() == 0 || m_colCount == 0)
        return;
    // Keeps the nearest remaining cell: a current model row 9 in a model cut to 4 rows becomes row
    // 3.
    const int r = current.isValid() ? std::min(current.row(), m_model->rowCount() - 1) : 0;
    const int c = current.isValid() ? std::min(current.column(), m_colCount - 1) : 0;
    m_selection->setCurrentSilently(m_model->index(r, c));
}

QRect StringGrid::cellRect(int col, int row) const
{
    if (col < 0 || col >= m_colCount || row < 0 || row >= m_rowCount)
        return {};
    if (row < m_fixedRows) {
        const QHeaderView* header = horizontalHeader();
        if (!header->isVisible() && !isVisible())
            return {};
        const QRect r(header->x() + header->sectionViewportPosition(col), header->y(), header->sectionSize(col),
                      header->height());
        return r.intersects(header->geometry()) ? r : QRect();
    }
    // A cell partly in view gives its whole rectangle, not the visible part. visualRect counts
    // from the viewport, so the viewport's origin is added: y 48 in a viewport that starts at 25
    // becomes 73.
    const QRect inViewport = visualRect(indexOf(col, row));
    if (!inViewport.isValid() || !inViewport.intersects(viewport()->rect()))
        return {};
    return inViewport.translated(viewport()->geometry().topLeft());
}

void StringGrid::layOver(QWidget& editor, int col, int row) const
{
    // Adding pos() gives coordinates of the grid's parent, so the editor must be a child of that
    // same parent, and the cell must be in view. A 64 by 24 cell at (10, 30) puts the editor at
    // (11, 31) with size 65 by 25.
    const QRect cell = cellRect(col, row).translated(pos());
    editor.setGeometry(cell.left() + 1, cell.top() + 1, cell.width() + 1, cell.height() + 1);
}

void StringGrid::scrollToCell(int col, int row)
{
    const QModelIndex i = indexOf(col, row);
    if (i.isValid()) {
        updateGeometries();
        scrollTo(i);
    }
}

int StringGrid::topRow() const
{
    return verticalScrollBar()->value() + m_fixedRows;
}

void StringGrid::setTopRow(int row)
{
    // Brings the scroll range up to date first; right after a count change the old maximum could
    // cut the new value short.
    updateGeometries();
    verticalScrollBar()->setValue(std::max(0, row - m_fixedRows));
}

int StringGrid::leftCol() const
{
    return horizontalScrollBar()->value();
}

void StringGrid::setLeftCol(int col)
{
    updateGeometries();
    horizontalScrollBar()->setValue(std::max(0, col));
}

void StringGrid::setRangeSelect(bool on)
{
    m_rangeSelect = on;
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void StringGrid::openEditor(const QString* initial)
{
    if (!m_editing)
        return;
    if (!m_editor) {
        const QModelIndex i = currentIndex();
        if (!i.isValid())
            return;
        scrollTo(i);
        // These must be set before edit(): filling the new editor fires textChanged, and
        // editorTextChanged writes to this column and row. The start text is saved here too,
        // before any typing replaces it.
        m_editorCol = i.column();
        m_editorRow = i.row() + m_fixedRows;
        m_editorStartText = cell(m_editorCol, m_editorRow);
        edit(i);
        // edit() creates the editor at once, through editorCreated; a null pointer here means the
        // view refused to open one.
        if (!m_editor)
            return;
        if (!initial)
            m_editor->selectAll();
    }
    // Also applies to an editor that is already open. setText fires textChanged, so the cell takes
    // the new text immediately, while m_editorStartText still holds the old one for Esc.
    if (initial) {
        m_editor->setText(*initial);
        m_editor->setCursorPosition(static_cast<int>(initial->size()));
    }
}

void StringGrid::closeEditor()
{
    if (m_editor)
        closeEditor(m_editor, QAbstractItemDelegate::NoHint);
}

void StringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // The view also closes editors through this override, for example when the current cell moves.
    // The pointer is cleared first, so that anything the base call sets off already finds the
    // editor closed.
    if (editor == m_editor)
        m_editor = nullptr;
    QTableView::closeEditor(editor, hint);
}

void StringGrid::editorCreated(QLineEdit* editor)
{
    m_editor = editor;
    connect(editor, &QLineEdit::textChanged, this, &StringGrid::editorTextChanged);
}

void StringGrid::editorTextChanged(const QString& text)
{
    // An editor that has been closed may live on until its deferred deletion; its late changes
    // must not reach a cell.
    if (sender() != m_editor || m_editorRow < 0)
        return;
    setCell(m_editorCol, m_editorRow, text);
}

bool StringGrid::askSelect(int col, int row)
{
    if (!onSelectCell)
        return true;
    bool allowed = true;
    // An error in the handler counts as a refusal, whatever value it had set.
    if (!guard([&] { allowed = onSelectCell(col, row); }))
        allowed = false;
    if (!allowed)
        m_vetoed = true;
    return allowed;
}

bool StringGrid::handleKeyPress(QKeyEvent* event, bool inEditor)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (onKeyDown) {
        // The handler gets a copy and can only discard the key by setting it to 0; any other value
        // is ignored, as the code below reads event->key() again.
        int key = event->key();
        if (!guard([&] { onKeyDown(key, modifiers); }) || key == 0)
            return true;
    }
    const QChar typed = typedChar(event);
    if (!typed.isNull()) {
        QChar ch = typed;
        if (onKeyPress && (!guard([&] { onKeyPress(ch); }) || ch.isNull()))
            return true;
        // Tests the character after the handler, so a replacement is treated as if it had been
        // typed. Closing on Enter needs no commit, since the text is already in the cell.
        if (ch == QChar(13)) {
            if (inEditor)
                closeEditor();
            else
                openEditor();
            return true;
        }
        if (ch == QChar(27)) {
            if (inEditor) {
                // The old text goes back while the editor is still open, so a commit made during
                // closing finds nothing to change.
                setCell(m_editorCol, m_editorRow, m_editorStartText);
                closeEditor();
                return true;
            }
            return false;
        }
        if (inEditor) {
            // Only a replaced character is inserted by hand: if the handler turns ',' into '.',
            // the editor gets '.' and never sees the original key.
            if (ch == typed)
                return false;  // the editor types it
            if (ch == QChar(8))
                m_editor->backspace();
            else
                m_editor->insert(QString(ch));
            return true;
        }
        // In the grid: a character opens the editor with that character; with
        // editing off it changes nothing.
        if (ch != QChar(8) && m_editing) {
            const QString first(ch);
            openEditor(&first);
        }
        // Consumed even when nothing changed, otherwise the view's keyboard search could move the
        // current cell to a row starting with that letter.
        return true;
    }
    // Only keys without a typed character get this far, as every path above returns.
    switch (event->key()) {
    case Qt::Key_F2:
        if (!inEditor)
            openEditor();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (inEditor)
            closeEditor();
        // Shift+Tab normally arrives as Key_Backtab; a Tab that still carries Shift also goes
        // backwards. The editor closes first, so focus moves on from the grid.
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        return true;
    default:
        return false;
    }
}

bool StringGrid::handleKeyRelease(QKeyEvent* event)
{
    if (event->isAutoRepeat() || !onKeyUp)
        return false;
    int key = event->key();
    return !guard([&] { onKeyUp(key, event->modifiers()); }) || key == 0;
}

void StringGrid::navigate(QKeyEvent* event)
{
    // Each key starts without a refusal, so one refused arrow does not block the next.
    // m_keyboardMove is set only around the base call, the time in which onSelectCell can be asked
    // about this move.
    m_vetoed = false;
    m_keyboardMove = true;
    // A move of the current cell closes an open editor (currentChanged).
    QTableView::keyPressEvent(event);
    m_keyboardMove = false;
    m_vetoed = false;
}

void StringGrid::keyPressEvent(QKeyEvent* event)
{
    if (handleKeyPress(event, false))
        return;
    navigate(event);
}

void StringGrid::keyReleaseEvent(QKeyEvent* event)
{
    if (handleKeyRelease(event))
        return;
    QTableView::keyReleaseEvent(event);
}

void StringGrid::mousePressEvent(QMouseEvent* event)
{
    // A right click opens the menu over the selection as it is.
    if (event->button() == Qt::RightButton)
        return;
    m_vetoed = false;
    QTableView::mousePressEvent(event);
    // m_vetoed stays set until the button is released, so a drag after a
    // refused click selects nothing either.
}

void StringGrid::mouseMoveEvent(QMouseEvent* event)
{
    // Set only while a button is held, so plain hovering is no drag, and cleared right after, so
    // that later moves by the program are put to the handler again.
    m_dragging = event->buttons() != Qt::NoButton;
    QTableView::mouseMoveEvent(event);
    m_dragging = false;
}

void StringGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // The view may still change the selection on release, so the refusal is lifted only
    // afterwards.
    QTableView::mouseReleaseEvent(event);
    m_vetoed = false;
}

void StringGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_vetoed = false;
    QTableView::mouseDoubleClickEvent(event);
    // The cell under the pointer must really have become current; after a refused move or a click
    // on empty space no editor opens.
    if (!m_vetoed && event->button() == Qt::LeftButton && indexAt(event->position().toPoint()) == currentIndex()) {
        openEditor();
        if (onDblClick)
            onDblClick(currentIndex().column(), currentIndex().row());
    }
    m_vetoed = false;
}

void StringGrid::setUpCopying()
{
    // A shortcut of the grid itself: it comes before the key handlers, and the
    // in-place editor, when open, copies its own text instead.
    auto* copy = new QAction(this);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the grid itself has the focus, not a child such as the open
    // editor.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, [this] { copySelection(*this); });
    addAction(copy);
}

void StringGrid::contextMenuEvent(QContextMenuEvent* event)
{
    showGridMenu(*this, m_contextActions, event->globalPos());
}

}  // namespace sklad::ui
