#pragma once

#include "data/texttable.h"

#include <QAction>
#include <QChar>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTableView>

#include <functional>
#include <vector>

namespace sklad::ui {

class StringGridModel;
class StringGridSelection;
class StringGridDelegate;

// A grid of texts. Cells are addressed (col, row) with row 0 the fixed header
// row when fixedRows() is 1. The texts live in a store of their own: cells
// hidden by a smaller row or column count keep their texts and show them again
// when the count grows; only setCell changes a text. Fast for 100,000 rows
// (fixed row height, nothing sized to contents).
//
// Keys: onKeyDown/onKeyUp get Qt::Key values (Qt::Key_Return, Qt::Key_Delete,
// Qt::Key_Backspace, ...). onKeyPress gets the typed character: Backspace is
// QChar(8), Enter (Return or keypad Enter) QChar(13), Escape QChar(27),
// otherwise the printable character (ui::typedChar). All three see keys of the
// grid and of its in-place editor.
//
// A new grid has 5 columns, 5 rows, one fixed row, editing off, range
// selection on: windows set their own counts and switches.
//
// Handlers run under the general error report (guard): an error escaping
// onSelectCell is shown and the move does not happen; an error escaping a key
// handler is shown and the key is discarded.
class StringGrid : public QTableView {
    Q_OBJECT
public:
    explicit StringGrid(QWidget* parent = nullptr);
    ~StringGrid() override;

    int colCount() const { return m_colCount; }
    void setColCount(int count);  // below 1 taken as 1
    int rowCount() const { return m_rowCount; }
    void setRowCount(int count);  // below 1 taken as 1 (the fixed row counts)
    int fixedRows() const { return m_fixedRows; }
    void setFixedRows(int rows);  // 0 or 1: row 0 drawn as a header, never current

    QString cell(int col, int row) const;                 // "" when never written
    void setCell(int col, int row, const QString& text);  // any col, row >= 0, also beyond the counts
    // Empties every stored cell of rows [fromRow, toRow] and columns [fromCol, toCol].
    void clearCells(int fromCol, int fromRow, int toCol, int toRow);
    // Takes every cell of `cells`, those beyond its counts included, in place
    // of the grid's, and its row count: a computed table of a million rows
    // is shown without a copy. The column count stays.
    void takeCells(TextTable&& cells);

    int colWidth(int col) const;
    void setColWidth(int col, int width);  // kept also for columns beyond the count
    int defaultColWidth() const { return m_defaultColWidth; }
    void setDefaultColWidth(int width);  // columns without a width of their own (64 at start)
    int defaultRowHeight() const { return m_rowHeight; }
    void setDefaultRowHeight(int height);  // every row, the fixed row included (24 at start)

    // Whether the current cell accepts in-place typing. Switching it off
    // closes an open editor.
    bool editing() const { return m_editing; }
    void setEditing(bool on);

    // Current cell. Setting it asks onSelectCell first.
    int col() const;
    int row() const;
    void setCurrent(int col, int row);
    void setCol(int col) { setCurrent(col, row()); }
    void setRow(int row) { setCurrent(col(), row); }

    // The cell's rectangle in the grid's own coordinates (add the grid's pos()
    // to get the window's), or an empty rectangle when no part of the cell is
    // shown. To place an editor over a cell not yet in view, call
    // scrollToCell first.
    QRect cellRect(int col, int row) const;
    void scrollToCell(int col, int row);
    // Lays a widget of the grid's parent over the cell, inside its lines, as
    // the windows' own editors lie over the cells they edit.
    void layOver(QWidget& editor, int col, int row) const;

    // First non-fixed row shown / first column shown.
    int topRow() const;
    void setTopRow(int row);
    int leftCol() const;
    void setLeftCol(int col);

    void setGridLines(bool on) { setShowGrid(on); }
    // Range selection by mouse drag and Shift+arrows (on at start).
    void setRangeSelect(bool on);

    // The in-place editor.
    bool isEditorOpen() const { return m_editor != nullptr; }
    QLineEdit* editor() const { return m_editor; }
    // Opens the editor on the current cell (if editing() is on); with
    // `initial` non-null the editor's text becomes that text.
    void openEditor(const QString* initial = nullptr);
    void closeEditor();
    // The text the cell held when the open editor was opened (Esc puts it back).
    QString editorStartText() const { return m_editorStartText; }

    // True while the current cell is being moved by a key of the grid's own
    // (arrows, Home, End, the page keys): onSelectCell sees it, so that a
    // window opens an editor for the mouse and for typing, not for moving on.
    bool isKeyboardMove() const { return m_keyboardMove; }

    // Copying: Ctrl+C (outside the editor) puts the selected cells on the
    // clipboard as tab-separated text, ahead of the key handlers (copying
    // changes nothing). A right click opens the grid's menu: the window's
    // items given here, then «Копировать»; it leaves the selection as it is.
    void setContextActions(const QList<QAction*>& actions) { m_contextActions = actions; }
    const QList<QAction*>& contextActions() const { return m_contextActions; }

    // Events the windows set.
    // A cell is about to become current (mouse, keyboard or program); return
    // false to keep the current cell where it is.
    std::function<bool(int col, int row)> onSelectCell;
    // A character typed in the grid or its editor; set ch = QChar() to drop it.
    std::function<void(QChar& ch)> onKeyPress;
    // A key went down / came up in the grid or its editor; set key = 0 to
    // discard it. Auto-repeated key releases are not reported.
    std::function<void(int& key, Qt::KeyboardModifiers modifiers)> onKeyDown;
    std::function<void(int& key, Qt::KeyboardModifiers modifiers)> onKeyUp;
    // The first row or column in view changed (wheel, scroll bar, keys,
    // program): an editor laid over a cell no longer covers it.
    std::function<void()> onTopLeftChanged;
    // A left double click on a cell, once it is current (and its editor
    // opened, where the grid edits).
    std::function<void(int col, int row)> onDblClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class StringGridModel;
    friend class StringGridSelection;
    friend class StringGridDelegate;

    // Shared by the grid and its editor; true when the event was consumed.
    bool handleKeyPress(QKeyEvent* event, bool inEditor);
    bool handleKeyRelease(QKeyEvent* event);
    // The grid's own handling of a key (moving the current cell), no handlers.
    void navigate(QKeyEvent* event);
    bool askSelect(int col, int row);
    void setUpCopying();
    void editorCreated(QLineEdit* editor);
    void editorTextChanged(const QString& text);
    void ensureCurrent();
    void applyWidths();
    QModelIndex indexOf(int col, int row) const;

    StringGridModel* m_model;
    StringGridSelection* m_selection;
    StringGridDelegate* m_delegate;
    TextTable m_cells;             // rows and columns beyond the counts kept
    std::vector<int> m_colWidths;  // 0 = default width
    int m_colCount = 5;
    int m_rowCount = 5;
    int m_fixedRows = 1;
    int m_defaultColWidth = 64;
    int m_rowHeight = 24;
    bool m_editing = false;
    bool m_rangeSelect = true;
    QPointer<QLineEdit> m_editor;
    int m_editorCol = -1;
    int m_editorRow = -1;
    QString m_editorStartText;
    bool m_vetoed = false;             // a move was refused during the current key or mouse event
    bool m_dragging = false;           // a mouse drag extends the range, the current cell stays
    bool m_keyboardMove = false;       // navigate() is moving the current cell
    QList<QAction*> m_contextActions;  // the window's items of the right-click menu
};

}  // namespace sklad::ui
