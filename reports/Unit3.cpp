#include "reports/Unit3.h"

#include "data/query.h"
#include "data/tables.h"
#include "reports/Unit2.h"
#include "reports/core/capitals.h"
#include "ui/application.h"
#include "ui/datagrid.h"
#include "ui/guard.h"
#include "ui/layout.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShowEvent>

using namespace sklad;

TForm3* Form3 = nullptr;

TForm3::TForm3(const ui::DataObjects& data) : m_data(data)
{
    setObjectName(QStringLiteral("Form3"));
    setCaption(QStringLiteral("Оглавление"));
    setClientSize(679, 467);
    setColor(ui::skyBlue());
    QWidget* c = client();
    using ui::place;

    // The two buttons and the grid's headings are in the window's own font; the
    // radio buttons take the group box's.
    Label4 = place<QLabel>(c, "Label4", {136, 16}, ui::font(QStringLiteral("Arial"), 24),
                           QStringLiteral("Оглавление картотеки по складу ГП"));
    Label1 = place<QLabel>(c, "Label1", {16, 64}, ui::font(QStringLiteral("Arial Narrow"), 19),
                           QStringLiteral("По кладовщику"));
    ComboBox1 = place<ui::ComboBox>(c, "ComboBox1", {138, 64, 145, 21}, ui::parentFont, ui::Typing::No,
                                    tables::storekeeperList());
    ComboBox1->setCurrentIndex(-1);
    GroupBox1 = place<QGroupBox>(c, "GroupBox1", {295, 56, 354, 121},
                                 ui::font(QStringLiteral("Arial"), 19, false, true), QStringLiteral("Поиск по"));
    RadioButton1 = place<QRadioButton>(GroupBox1, "RadioButton1", {8, 24, 200, 21}, ui::parentFont,
                                       QStringLiteral("№ карт."));
    RadioButton1->setChecked(true);
    RadioButton2 = place<QRadioButton>(GroupBox1, "RadioButton2", {8, 48, 280, 21}, ui::parentFont,
                                       QStringLiteral("Черт N – Наименование"));
    Edit1 = place<QLineEdit>(GroupBox1, "Edit1", {8, 80, 338, 21}, ui::defaultFont());
    Edit1->setMaxLength(100);
    Image1 = place<ui::ImageButton>(GroupBox1, "Image1", {320, 40, 25, 33}, ui::parentFont, QStringLiteral("magnifier"),
                                    QStringLiteral("Найти"));
    BitBtn2 = place<ui::BitBtn>(c, "BitBtn2", {56, 120, 185, 33}, ui::parentFont, QStringLiteral("Вся номенклатура ТП"),
                                QStringLiteral("list"));
    Label2 = place<QLabel>(c, "Label2", {108, 192}, ui::parentFont, QStringLiteral("№ карт."));
    Label3 = place<QLabel>(c, "Label3", {184, 192}, ui::parentFont, QStringLiteral("Черт N – Наименование"));
    DBGrid1 = place<ui::DataGrid>(c, "DBGrid1", {102, 216, 498, 189}, ui::parentFont);
    DBGrid1->setColumns({{tables::field::NKART, 70}, {tables::field::NCHTO, 413}});
    // Ctrl+Delete names the card it would remove.
    DBGrid1->setDeleteQuestion([this](int row) {
        return QStringLiteral("Удалить карточку № %1 «%2»?").arg(DBGrid1->cellText(0, row), DBGrid1->cellText(1, row));
    });
    BitBtn1 = place<ui::BitBtn>(c, "BitBtn1", {552, 419, 105, 32}, ui::parentFont, QStringLiteral("Закрыть"),
                                QStringLiteral("close"));

    anchor(Label4, ui::Anchor::Top);
    anchor(GroupBox1, ui::Anchor::Right | ui::Anchor::Top);
    anchor(DBGrid1, ui::anchorsAll);
    anchor(BitBtn1, ui::Anchor::Bottom);

    setTabOrder(ComboBox1, RadioButton1);
    setTabOrder(RadioButton1, Edit1);
    setTabOrder(Edit1, BitBtn2);
    setTabOrder(BitBtn2, DBGrid1);
    setTabOrder(DBGrid1, BitBtn1);

    ui::connectGuarded(Image1, &ui::ImageButton::clicked, this, [this] { Image1Click(); });
    ui::connectGuarded(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    setEscapeButton(BitBtn1);
    ui::connectGuarded(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    ui::connectGuarded(Edit1, &QLineEdit::returnPressed, this, [this] {
        QChar enter(13);
        Edit1KeyPress(enter);
    });
}

// The result grid shows the current result of the main window's live query.
void TForm3::FormCreate()
{
    DBGrid1->setDataSource(m_data.DataSource1);
}

void TForm3::FormResize()
{
    DBGrid1->setColWidth(1, DBGrid1->width() - 93);
}

void TForm3::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        centreOnMainWindow();
    ui::Form::showEvent(event);
}

void TForm3::BitBtn1Click()
{
    close();
}

void TForm3::Edit1KeyPress(QChar& key)
{
    if (key == QChar(13))
        Image1Click();
}

// Finds the chosen storekeeper's cards by the exact card number or by a part
// of the name in any letter case: the name and the typed text are compared in
// capitals by the Windows Cyrillic rules, a test the query applies to the
// storekeeper's cards, since the dialect has no comparison ignoring letter
// case. The typed text and the storekeeper number never enter the
// statement's text: the card number and the storekeeper are bound values.
void TForm3::Image1Click()
{
    const int index = ComboBox1->currentIndex();
    if (index < 0) {
        ui::messages().message(QStringLiteral("Выберите сначала кладовщика"));
        return;
    }
    Query& query = *m_data.Query1;
    query.close();
    if (RadioButton1->isChecked()) {
        query.setSql(
            QStringLiteral("Select NKART, NCHTO, NKL from 'OSGP.DBF' where NKART = :card and NKL = :storekeeper"));
        query.setParam(QStringLiteral("card"), Value::text(Edit1->text()));
    } else {
        query.setSql(QStringLiteral("Select NKART, NCHTO, NKL from 'OSGP.DBF' where NKL = :storekeeper"));
        const QString wanted = windowsCapitals(Edit1->text());
        query.setTextTest(tables::field::NCHTO,
                          [wanted](const QString& name) { return windowsCapitals(name).contains(wanted); });
    }
    query.setParam(QStringLiteral("storekeeper"), Value::text(QString::number(index + 1)));
    query.open();
}

// "Вся номенклатура ТП": every card of the chosen storekeeper in the balances
// list. However it ends, the query is closed and the result grid follows the
// data source again (and so is empty).
void TForm3::BitBtn2Click()
{
    const int index = ComboBox1->currentIndex();
    if (index < 0) {
        ui::messages().message(QStringLiteral("Выбирете сначала кладовщика"));
        return;
    }
    DBGrid1->setDataSource(nullptr);
    const auto reattach = qScopeGuard([this] {
        m_data.Query1->close();
        DBGrid1->setDataSource(m_data.DataSource1);
    });
    Form2->FillCards(*m_data.Query1, index + 1);
    Form2->showModal();
}
