/*
 * Shows a dataset's records in a read-only grid and lets the user copy cells, drag column borders
 * and delete the current record. A DataSource tells the grid when its dataset is replaced, and the
 * grid then hands the new one to its model. The model caches cell texts by blocks, and the
 * dataset's changed() signal schedules one reset of that cache. Rows and columns are 0-based here
 * while the dataset's record numbers start at 1, so calls into the dataset pass row + 1. Deletion
 * compares the record with the shown texts under a write lock before removing it.
 */
#include "ui/datagrid.h"

#include "data/errors.h"
#include "data/query.h"
#include "ui/gridcopy.h"
#include "ui/guard.h"
#include "ui/messages.h"

#include <QAbstractTableModel>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>

namespace sklad::ui {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

// Setting the same dataset again emits nothing, so it does not make the grids read again.
void DataSource::setDataset(Dataset* dataset)
{
    if (m_dataset == dataset)
        return;
    m_dataset = dataset;
    emit datasetChanged();
}

// Reads the records of the dataset a block at a time and keeps their texts
// until the dataset changes.
class DataGridModel : public QAbstractTableModel {
public:
    explicit DataGridModel(QObject* parent) : QAbstractTableModel(parent) {}

    void setDataset(Dataset* dataset)
    {
        // The old dataset is disconnected first, or its changes would go on resetting a grid that
        // no longer shows it.
        if (m_connection)
            QObject::disconnect(m_connection);
        m_dataset = dataset;
        if (dataset)
            m_connection = QObject::connect(dataset, &Dataset::changed, this, [this] { datasetChanged(); });
        refresh();
    }
    Dataset* dataset() const { return m_dataset; }

    void setColumns(const std::vector<DataGrid::Column>& columns)
    {
        beginResetModel();
        m_columns = columns;
        // Field positions depend on the columns, so the cache is rebuilt inside the same reset;
        // views see the new columns and rows together.
        resetCache();
        endResetModel();
    }
    const std::vector<DataGrid::Column>& columns() const { return m_columns; }

    // Reads the count and the field positions again and forgets the texts.
    void refresh()
    {
        // Clearing the flag makes a refresh already queued by datasetChanged() do nothing when its
        // timer fires.
        m_refreshPending = false;
        beginResetModel();
        resetCache();
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return text(index.row(), index.column());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // Reads lazily: the first request for a row that is not loaded fetches its block, later ones
    // come from the cache. Positions outside the grid give an empty string.
    QString text(int row, int col) const
    {
        if (row < 0 || row >= m_count || col < 0 || col >= static_cast<int>(m_columns.size()))
            return {};
        if (!m_loaded[static_cast<size_t>(row)])
            load(row);
        const QStringList& texts = m_rows[static_cast<size_t>(row)];
        return texts.value(col);
    }

private:
    static constexpr int Block = 64;

    void datasetChanged()
    {
        // A handler walking the dataset makes it change at every step: the grid
        // reads it again once, when the handler is over.
        if (!m_refreshPending) {
            m_refreshPending = true;
            // The zero timer fires from the event loop, so 500 changes in one handler cost one
            // refresh. The flag is tested again because a direct refresh() may have run meanwhile.
            // With `this` as context, the timer does not call into a destroyed model.
            QTimer::singleShot(0, this, [this] {
                if (m_refreshPending)
                    refresh();
            });
        }
    }

    void resetCache()
    {
        m_count = 0;
        m_fields.clear();
        m_rows.clear();
        m_loaded.clear();
        if (!m_dataset || !m_dataset->isOpen())
            return;
        try {
            // The clamp keeps the count within int and turns a negative one into 0. If the count
            // or a field lookup throws, the grid shows no rows.
            m_count = static_cast<int>(std::clamp<qint64>(m_dataset->recordCount(), 0, 100'000'000));
            for (const DataGrid::Column& c : m_columns)
                m_fields.push_back(m_dataset->fieldIndex(c.field));
        } catch (const sklad::Error&) {
            m_count = 0;
        }
        m_rows.assign(static_cast<size_t>(m_count), {});
        m_loaded.assign(static_cast<size_t>(m_count), false);
    }

    // Reads a block of records without moving the dataset's current record
    // (an edit in progress stays) and without its changed() signal.
    void load(int row) const
    {
        // Rounds down to the start of the block: row 130 gives 130 - 2 = 128, and with 150 records
        // the rows 128 to 149 are read.
        const int first = row - row % Block;
        const int last = std::min(m_count, first + Block);
        // A table that cannot be read now (another program holds it locked, it
        // was cut short) is not asked again for every cell of the block: the
        // rest of the block shows empty until the next refresh.
        bool unreadable = false;
        for (int r = first; r < last; ++r) {
            if (m_loaded[static_cast<size_t>(r)])
                continue;
            QStringList texts;
            for (int f : m_fields) {
                QString t;
                // A negative field position leaves the cell empty. An EngineError stops reading
                // for the rest of the block, while another sklad::Error blanks only its own cell.
                if (f >= 0 && !unreadable) {
                    try {
                        t = m_dataset->textAt(r + 1, f);  // a blank field gives an empty cell
                    } catch (const sklad::EngineError&) {
                        unreadable = true;
                    } catch (const sklad::Error&) {
                    }
                }
                texts << t;
            }
            m_rows[static_cast<size_t>(r)] = texts;
            // Marked even when reading failed, so that painting does not repeat the attempt;
            // resetCache() clears the mark.
            m_loaded[static_cast<size_t>(r)] = true;
        }
    }

    QPointer<Dataset> m_dataset;
    QMetaObject::Connection m_connection;
    std::vector<DataGrid::Column> m_columns;
    std::vector<int> m_fields;
    int m_count = 0;
    // Mutable because data() and text() are const yet fill the cache. Both vectors hold m_count
    // entries, indexed by row.
    mutable std::vector<QStringList> m_rows;
    mutable std::vector<bool> m_loaded;
    bool m_refreshPending = false;
};

DataGrid::DataGrid(QWidget* parent) : QTableView(parent)
{
    m_model = new DataGridModel(this);
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setShowGrid(true);
    // Without tracking, move events come only while a button is held, and mouseMoveEvent could not
    // change the cursor over a border.
    setMouseTracking(true);
    horizontalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(4);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // A new result stands on its first record.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // The view's own reset, connected earlier by setModel(), has already dropped the current
        // index. Every reset therefore puts the grid back on row 0 when there are records, and
        // code that wants another row must select it afterwards.
        if (m_model->rowCount() > 0 && !currentIndex().isValid())
            setCurrentIndex(m_model->index(0, 0));
    });
}

DataGrid::~DataGrid() = default;

// Two connections are chained: this one follows a change of dataset in the source, and the model's
// follows changes within that dataset. attach() is also called directly, since the source may
// already have a dataset.
void DataGrid::setDataSource(DataSource* source)
{
    if (m_sourceConnection)
        disconnect(m_sourceConnection);
    m_source = source;
    if (source)
        m_sourceConnection = connect(source, &DataSource::datasetChanged, this, [this] { attach(); });
    attach();
}

void DataGrid::attach()
{
    m_model->setDataset(m_source ? m_source->dataset() : nullptr);
}

void DataGrid::setColumns(const std::vector<Column>& columns)
{
    m_model->setColumns(columns);
    // Widths are set after the model has its columns, because the header has no section to resize
    // before that.
    for (size_t i = 0; i < columns.size(); ++i)
        setColumnWidth(static_cast<int>(i), columns[i].width);
}

int DataGrid::colCount() const
{
    return m_model->columnCount();
}

void DataGrid::setDefaultRowHeight(int height)
{
    verticalHeader()->setDefaultSectionSize(std::max(1, height));
}

int DataGrid::currentRecord() const
{
    const QModelIndex i = currentIndex();
    // Rows without a valid current index count as standing on row 0.
    return i.isValid() && i.row() < m_model->rowCount() ? i.row() : (m_model->rowCount() > 0 ? 0 : -1);
}

int DataGrid::shownRecordCount() const
{
    return m_model->rowCount();
}

QString DataGrid::cellText(int col, int row) const
{
    return m_model->text(row, col);
}

void DataGrid::refresh()
{
    m_model->refresh();
}

// Asks first, then checks and deletes under the lock, then refreshes and restores the position.
// Errors are left to the guard in keyPressEvent.
void DataGrid::deleteCurrent()
{
    Dataset* dataset = m_model->dataset();
    const int row = currentRecord();
    if (!dataset || !dataset->isOpen() || row < 0)
        return;
    if (!messages().confirm(m_deleteQuestion ? m_deleteQuestion(row) : QStringLiteral("Delete record?")))
        return;
    // Remembered because the refresh below moves the current cell to column 0; without a current
    // index the column is -1 and becomes 0.
    const int column = std::max(0, currentIndex().column());
    // What the storekeeper agreed to remove: the record as the row shows it.
    const int columns = m_model->columnCount();
    QStringList shown;
    for (int c = 0; c < columns; ++c)
        shown << m_model->text(row, c);
    // Declared outside the block so that the lock object is gone before the refresh and the
    // message box, which may stay open for long.
    bool removed = false;
    {
        // Under the table's write lock the record is read again: another
        // workplace may have removed or changed it (or cut the file) since
        // the row was shown, and then it is not this record that goes.
        Dataset::WriteLock held(*dataset, Dataset::WriteLock::Result::Extend);
        // If the lock reports a new selection, or the row now lies past the last record, nothing
        // is deleted and the user gets the message below.
        if (!held.selected() && row < dataset->recordCount()) {
            dataset->setRecNo(row + 1);
            bool same = !dataset->isDeleted();
            // The comparison covers the grid's columns and stops at the first difference. A column
            // without a field counts as empty, just as load() shows it.
            for (int c = 0; same && c < columns; ++c) {
                const int f = dataset->fieldIndex(m_model->columns()[size_t(c)].field);
                same = (f < 0 ? QString() : dataset->textAt(row + 1, f)) == shown[c];
            }
            if (same) {
                dataset->deleteRecord();
                removed = true;
            }
        }
        // Otherwise the list shows the table as it is now.
        if (!removed && !held.selected())
            held.select();
    }
    m_model->refresh();
    if (!removed)
        messages().message(QStringLiteral("Запись изменена или удалена на другом рабочем месте, список обновлён. "
                                          "Проверьте запись и удалите её снова, если нужно."));
    // The same row number now holds the following record. After deleting the last of 10 rows, row
    // 9 is limited to 8, the new last one.
    const int rows = m_model->rowCount();
    if (rows > 0)
        setCurrentIndex(m_model->index(std::min(row, rows - 1), column));
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
        // The guard reports errors here, so no exception passes through Qt's event dispatch.
        guard([this] { deleteCurrent(); });
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copySelection(*this);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // Only movement keys reach QTableView. The others are ignored, which lets Qt offer them to the
    // parent widget.
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QTableView::keyPressEvent(event);
        return;
    default:
        // Typing, Insert, F2, Delete: the data grid changes nothing.
        event->ignore();
        return;
    }
}

// A border is hit within 3 pixels on either side, and the leftmost match wins. With unscrolled
// columns 64 and 100 wide the borders lie at 64 and 164: x = 62 gives column 0, x = 168 gives -1.
int DataGrid::borderAt(int x) const
{
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int right = columnViewportPosition(c) + columnWidth(c);
        if (std::abs(x - right) <= 3)
            return c;
    }
    return -1;
}

void DataGrid::mousePressEvent(QMouseEvent* event)
{
    // A right click opens the menu over the selection as it is.
    if (event->button() == Qt::RightButton)
        return;
    const int x = static_cast<int>(event->position().x());
    const int border = event->button() == Qt::LeftButton ? borderAt(x) : -1;
    if (border >= 0) {
        // From here until release, m_resizing holds the dragged column. The base class does not
        // see this press, so the selection stays as it is.
        m_resizing = border;
        m_resizeStartX = x;
        m_resizeStartWidth = columnWidth(border);
        return;
    }
    QTableView::mousePressEvent(event);
}

void DataGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int x = static_cast<int>(event->position().x());
    if (m_resizing >= 0) {
        // Computed from the width at the press, not from the last move: a 64-pixel column dragged
        // from x = 64 to 94 becomes 94 wide. The lower limit of 4 matches the header's minimum
        // section size.
        setColumnWidth(m_resizing, std::max(4, m_resizeStartWidth + x - m_resizeStartX));
        return;
    }
    if (event->buttons() == Qt::NoButton) {
        if (borderAt(x) >= 0)
            viewport()->setCursor(Qt::SplitHCursor);
        else
            viewport()->unsetCursor();
    }
    QTableView::mouseMoveEvent(event);
}

void DataGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class never got the press that started the drag, so its release is withheld too.
    if (m_resizing >= 0) {
        m_resizing = -1;
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void DataGrid::contextMenuEvent(QContextMenuEvent* event)
{
    showGridMenu(*this, m_contextActions, event->globalPos());
}

}  // namespace sklad::ui
