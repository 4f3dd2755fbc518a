#pragma once

// The receipt window "Приход": accepting what the shops hand over.

#include "receipts/core/receipts.h"
#include "ui/data_objects.h"
#include "ui/form.h"

#include <QSet>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;

namespace sklad::ui {
class BitBtn;
class MaskEdit;
class StringGrid;
}  // namespace sklad::ui

class TForm5 : public sklad::ui::Form {
    Q_OBJECT
public:
    // `data`: the main window's data objects, which the receipts are listed
    // and saved through (Query1, Query2, Table1).
    explicit TForm5(const sklad::ui::DataObjects& data);
    void FormCreate() override;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* ComboBox1 = nullptr;  // storekeeper
    QComboBox* ComboBox2 = nullptr;  // shop
    QComboBox* ComboBox3 = nullptr;  // from delivery note
    QComboBox* ComboBox4 = nullptr;  // to delivery note
    QCheckBox* CheckBox1 = nullptr;
    sklad::ui::StringGrid* StringGrid1 = nullptr;
    sklad::ui::MaskEdit* MaskEdit1 = nullptr;
    sklad::ui::BitBtn* BitBtn1 = nullptr;  // "Закрыть"
    sklad::ui::BitBtn* BitBtn2 = nullptr;  // "Сохранить"
    sklad::ui::BitBtn* BitBtn3 = nullptr;  // "Принято"; its tag is the mode flag
    sklad::ui::BitBtn* BitBtn4 = nullptr;  // "Поиск по накладным"

    // The mode flag kept in BitBtn3's tag: 0 entry mode (handovers listed,
    // accepted quantities typed), 1 the accepted view (the receipts listed).
    // Setting it sets the grid's editing switch for the current cell.
    int mode() const;
    void setMode(int mode);
    bool isAcceptedView() const { return mode() == 1; }
    // Whether the accepted quantities typed and not saved may be thrown away:
    // none are typed, or the storekeeper agreed (every reload of the list and
    // «Закрыть» ask first).
    bool mayDropAcceptedQuantities() const;

    // Handlers.
    void ComboBox1Change();  // storekeeper chosen: lists every handover again
    void BitBtn4Click();     // "Поиск по накладным": one shop's delivery-note range
    // The search by delivery notes run for one shop's note, and the window
    // shown (from the list of handovers still to accept).
    void ShowNote(const QString& shop, const QString& note);
    void BitBtn1Click();                             // "Закрыть": empties the grid and hides the window
    void BitBtn2Click();                             // "Сохранить": writes the accepted quantities
    void BitBtn3Click();                             // "Принято": the accepted view
    bool StringGrid1SelectCell(int ACol, int ARow);  // switches editing, lays the date editor over a date cell
    void MaskEdit1Exit();                            // writes the date into its cell, hides the editor
    void StringGrid1TopLeftChanged();  // the date editor follows its cell, or closes once it is out of view
    void CheckBox1Click();             // accepts every handed-over quantity, or empties the accepted cells
    void StringGrid1KeyDown(int& Key, Qt::KeyboardModifiers Shift);  // a storekeeper must be chosen
    void StringGrid1KeyUp(int& Key, Qt::KeyboardModifiers Shift);    // no more than handed over
    void StringGrid1KeyPress(QChar& Key);  // a date is typed into the date editor, never into the cell

    // The handover loading shared by the opening, the storekeeper change and
    // the search: opens the receipts (creating an empty receipts table on a
    // new installation), runs the handover statement on Query1 and lists its
    // records with what is still to be accepted of each.
    void openReceiptsForLoading();
    void openHandovers(const QString& statement);
    void fillFromHandovers();

    // The statement that lists every handover, in table order.
    static QString allHandovers();

    // Lists every handover with today's date, as the main window's «Приход»
    // opens the window; false when the storekeeper kept the accepted
    // quantities typed (nothing listed).
    bool listAllHandovers();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    sklad::ui::DataObjects m_data;

    // Writes the receipts core's texts into StringGrid1.
    sklad::receipts::SetCell cellWriter();
    // Whether a cell of the column takes typing: the date and, outside the
    // accepted view, the accepted quantity.
    bool takesTyping(int col) const;
    // The editing switch as a selection of the current cell sets it.
    void followCurrentCell();
    // Closes the date editor leaving its cell as it was.
    void cancelDateEditor();
    // Lays the date editor over a date cell with the cell's date selected.
    void showDateEditor(int col, int row);
    // A left click on the current cell opens its editor; true when it did.
    bool openedByClick(const QPoint& point);
    // The grid lists handovers with an accepted quantity typed in some row.
    bool holdsAcceptedQuantities() const;

    // The grid lists the receipts table (the accepted view's rows), not
    // handovers. The mode flag alone does not say it: an opening lists the
    // handovers and leaves the flag as it was, and a search or storekeeper
    // change that stops on an error sets it to 0 with the receipts still listed.
    bool m_listsReceipts = false;

    // The storekeeper the grid was last filled for (-1 before the first).
    int m_storekeeper = -1;
    // Keys that went down in the grid and have not come up: a key that comes
    // up without having gone down here closed a message box, and is no key of
    // the grid's.
    QSet<int> m_keysDown;
    // The accepted cell of a row as it was before the last key went down.
    int m_rowBeforeKey = -1;
    QString m_acceptedBeforeKey;
    // The accepted view's listing ended normally: only a whole one is printed or saved.
    bool m_receiptsComplete = false;
    // The accepted view ends with its totals row (not a receipt).
    bool m_acceptedTotals = false;
};

extern TForm5* Form5;
