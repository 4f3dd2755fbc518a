#pragma once

// «Сдачи, не принятые полностью»: the handovers of which something remains
// to accept, by shop with sums; a shop filter; Enter on a row opens the
// receipt window on its delivery note.

#include "ui/form.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace sklad::ui {
class BitBtn;
class StringGrid;
}  // namespace sklad::ui

namespace sklad {

class PendingForm : public ui::Form {
    Q_OBJECT
public:
    // Opens the receipt window on one shop's delivery note.
    using OpenNote = std::function<void(const QString& shop, const QString& note)>;
    explicit PendingForm(OpenNote openNote, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;      // shop filter; empty: every shop
    QPushButton* Button1 = nullptr;  // «Показать»
    ui::StringGrid* StringGrid1 = nullptr;
    ui::BitBtn* BitBtn1 = nullptr;  // «Закрыть»

    // Lists the handovers still to accept (of the shop in Edit1, if any) and
    // shows the window. The earlier list goes first: an error leaves the
    // grid with its headings only, and goes on.
    void showPending();
    // Enter on a handover's row: the receipt window on its note.
    void openRow(int row);

private:
    OpenNote m_openNote;
    QString m_shownShop;
    bool m_shownComplete = false;
};

}  // namespace sklad
