#pragma once

// «Карточка движения»: every record behind one row of the movement statement
// (the price and where it came from, the opening card, the receipts, issues
// and handovers with their sums, the closing balance), printed and saved
// like the other lists.

#include "reports/core/movement_card.h"
#include "ui/form.h"

#include <optional>

class QLabel;

namespace sklad::ui {
class BitBtn;
class StringGrid;
}  // namespace sklad::ui

namespace sklad {

class MovementCardForm : public ui::Form {
    Q_OBJECT
public:
    explicit MovementCardForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;  // the product
    QLabel* Label2 = nullptr;  // the price and its record
    ui::StringGrid* StringGrid1 = nullptr;
    ui::BitBtn* BitBtn1 = nullptr;  // «Закрыть»

    // Builds the card of the product (the statement's storekeeper, if any)
    // and shows the window. An error leaves the window as it was and goes on.
    void showCard(const QString& name, std::optional<int> storekeeper);

    const MovementCard& card() const { return m_card; }

private:
    MovementCard m_card;
    std::optional<int> m_storekeeper;
};

}  // namespace sklad
