#pragma once

#include "data/query.h"

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTableView>

#include <functional>
#include <vector>

namespace sklad::ui {

class DataGridModel;

// Connects a data grid to a dataset (a query or a table).
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);

    void setDataset(Dataset* dataset);
    Dataset* dataset() const { return m_dataset; }

signals:
    // Another dataset was set.
    void datasetChanged();

private:
    QPointer<Dataset> m_dataset;
};

// A read-only grid showing the current result of a data source's dataset:
// one row a record (recordCount rows, none while the dataset is closed), the
// columns given by field name and width. No title row, no record indicator,
// row and column lines; a column is widened by dragging its right border.
// It follows the dataset's changed() signal (once the handler that changed
// the dataset is over). Drawing reads records with Dataset::textAt: the
// dataset's current record and an edit in progress stay as they are; a blank
// field shows as an empty cell.
//
// Ctrl+Delete asks messages().confirm() the delete question ("Delete
// record?" unless the window sets its own) and on "ОК" makes the grid's
// current record the dataset's current one and deletes it
// (Dataset::deleteRecord; an error goes to the general error report).
// Typing, Insert, F2 and moving below the last row change no data.
//
// Cells are selected with the mouse, Shift+arrows and Ctrl+A; Ctrl+C copies
// them as tab-separated text. A right click opens the grid's menu: the
// window's items given to setContextActions, then «Копировать».
class DataGrid : public QTableView {
    Q_OBJECT
public:
    struct Column {
        QString field;
        int width = 64;
    };

    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    // nullptr detaches the grid: it shows nothing and no longer follows the dataset.
    void setDataSource(DataSource* source);
    DataSource* dataSource() const { return m_source; }

    void setColumns(const std::vector<Column>& columns);
    int colCount() const;
    int colWidth(int col) const { return columnWidth(col); }
    void setColWidth(int col, int width) { setColumnWidth(col, width); }
    void setDefaultRowHeight(int height);
    // The question Ctrl+Delete asks about the record shown in `row` (0-based).
    void setDeleteQuestion(std::function<QString(int row)> question) { m_deleteQuestion = std::move(question); }

    // The grid's current row (0-based), -1 when it shows no records.
    int currentRecord() const;
    int shownRecordCount() const;
    // The text shown in a cell.
    QString cellText(int col, int row) const;
    // Reads the dataset again now (the grid does so by itself once the handler
    // that changed the dataset has returned to the event loop).
    void refresh();

    void setContextActions(const QList<QAction*>& actions) { m_contextActions = actions; }
    const QList<QAction*>& contextActions() const { return m_contextActions; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void attach();
    void deleteCurrent();
    int borderAt(int x) const;  // column whose right border is under x, -1 if none

    DataGridModel* m_model;
    QPointer<DataSource> m_source;
    QMetaObject::Connection m_sourceConnection;
    std::function<QString(int row)> m_deleteQuestion;
    int m_resizing = -1;
    int m_resizeStartX = 0;
    int m_resizeStartWidth = 0;
    QList<QAction*> m_contextActions;  // the window's items of the right-click menu
};

}  // namespace sklad::ui
