#pragma once

// The balances list "Остатки": every card of the balances card file.

#include "ui/form.h"

#include <optional>

class QLabel;

namespace sklad {
class Query;
namespace ui {
class BitBtn;
class StringGrid;
}  // namespace ui
}  // namespace sklad

class TForm2 : public sklad::ui::Form {
    Q_OBJECT
public:
    TForm2();
    void FormCreate() override;

    QLabel* Label1 = nullptr;
    sklad::ui::StringGrid* StringGrid1 = nullptr;
    sklad::ui::BitBtn* BitBtn1 = nullptr;  // "Закрыть"

    void BitBtn1Click();

    // Fills the grid with the cards of the balances card file read through
    // `query`: all of them, or those of one storekeeper (1..5), and a totals
    // row below them (the cards, their quantity and value). On an error the
    // rows written so far stay in the grid, without totals, and the error
    // goes on.
    void FillCards(sklad::Query& query, std::optional<int> storekeeper);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Whose cards the grid lists: all, or one storekeeper's.
    std::optional<int> m_shownStorekeeper;
    // The grid's last row is the totals row (not a card).
    bool m_totalsShown = false;
};

extern TForm2* Form2;
