// The six windows under a dark desktop theme: every text is drawn in the
// colour its palette role gives it, on a ground that contrasts with it by
// 4.5:1 or better, measured on the pixels of the window as drawn. With
// SKLAD_DARK_SCREENSHOTS naming a folder the pictures are saved there
// (docs/screenshots/dark-*.png are made so).
#include "app_fixture.h"

#include "app/Unit4.h"
#include "data/demo.h"
#include "data/tables.h"
#include "receipts/Unit5.h"
#include "reports/Unit2.h"
#include "reports/Unit3.h"
#include "reports/Unit6.h"
#include "reports/card_window.h"
#include "reports/pending_window.h"
#include "ui/datagrid.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <map>

using namespace sklad;
using namespace sklad::testing;

namespace {

// A dark theme as qt6ct's «darker» or a dark Plasma theme gives it: light
// texts on dark grounds in every role.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x23, 0x23, 0x23);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        const QColor text = off ? QColor(0x80, 0x80, 0x80) : QColor(0xee, 0xee, 0xee);
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::red);
        p.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x50));
        p.setColor(group, QPalette::Midlight, QColor(0x45, 0x45, 0x45));
        p.setColor(group, QPalette::Mid, QColor(0x2a, 0x2a, 0x2a));
        p.setColor(group, QPalette::Dark, QColor(0x20, 0x20, 0x20));
        p.setColor(group, QPalette::Shadow, Qt::black);
        p.setColor(group, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, window);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    }
    return p;
}

// Relative luminance and contrast ratio as the accessibility guidelines
// (WCAG 2) define them.
double luminance(QColor c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(QColor a, QColor b)
{
    double la = luminance(a);
    double lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

// A text of a window: where it stands (window coordinates) and the colour
// its palette role gives it.
struct Text {
    QString what;
    QRect area;
    QColor colour;
};

// The ground of a text: the pixels around it, the rim of its area. Where
// the ground shades (a gradient), the part least contrasting with the text
// counts, stray pixels of the text itself aside (the 5 % least contrasting).
QColor groundOf(const QImage& image, const QRect& area, QColor text)
{
    std::vector<std::pair<double, QRgb>> rim;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y : {area.top(), area.bottom()})
            rim.emplace_back(0.0, image.pixel(x, y));
    for (int y = area.top() + 1; y < area.bottom(); ++y)
        for (int x : {area.left(), area.right()})
            rim.emplace_back(0.0, image.pixel(x, y));
    for (auto& [ratio, pixel] : rim)
        ratio = contrast(QColor(pixel), text);
    std::sort(rim.begin(), rim.end());
    return QColor(rim.at(rim.size() / 20).second);
}

// How near the nearest pixel of the area comes to the colour (the largest
// channel difference): a text drawn in that colour has pixels of it.
int nearest(const QImage& image, const QRect& area, QColor colour)
{
    int best = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c(image.pixel(x, y));
            best = std::min(best, std::max({std::abs(c.red() - colour.red()), std::abs(c.green() - colour.green()),
                                            std::abs(c.blue() - colour.blue())}));
        }
    return best;
}

QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// Where a text of `width` pixels stands centred in `box` (the way buttons
// and cells with centred texts draw it) or from its left edge.
QRect textBox(const QRect& box, int width, int height, bool centred)
{
    const int w = std::min(width, box.width());
    const int h = std::min(height, box.height());
    const int left = centred ? box.left() + (box.width() - w) / 2 : box.left();
    return QRect(left, box.top() + (box.height() - h) / 2, w, h);
}

// Every text the window shows: labels, buttons, boxes, edits, the visible
// cells and headings of its grids, its menu bar.
std::vector<Text> textsOf(QWidget* window)
{
    std::vector<Text> texts;
    // `local`: the text's box in the widget; the area checked reaches 2
    // pixels beyond it, so that its rim lies on the ground around the text.
    auto add = [&](const QWidget* w, const QString& what, const QRect& local, QPalette::ColorRole role) {
        const QRect box = local.adjusted(-2, -2, 2, 2);
        const QRect area = QRect(w->mapTo(window, box.topLeft()), box.size()).intersected(window->rect());
        // A text that another control lies over (a cell under its editor) is not seen.
        const QWidget* top = window->childAt(area.center());
        // (A grid's viewport holds its cell editor: a cell counts only where nothing lies over it.)
        const bool viewport = w->objectName() == QLatin1String("qt_scrollarea_viewport");
        if (!area.isEmpty() && top && (top == w || (!viewport && w->isAncestorOf(top))))
            texts.push_back({nameOf(w) + u' ' + what, area, w->palette().color(role)});
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        const QFontMetrics fm = w->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
            // A framed picture of text (a border of its own) is checked inside its frame.
            const bool framed = label->styleSheet().contains(QLatin1String("border"));
            add(w, label->text().left(30),
                label->contentsRect().adjusted(framed ? 8 : 0, framed ? 8 : 0, framed ? -8 : 0, framed ? -8 : 0),
                label->foregroundRole());
        } else if (auto* check = qobject_cast<QAbstractButton*>(w);
                   check && (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))) {
            const int indicator = w->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6;
            add(w, check->text(), QRect(indicator, 0, fm.horizontalAdvance(check->text()), w->height()),
                QPalette::WindowText);
        } else if (auto* button = qobject_cast<QPushButton*>(w); button && !button->text().isEmpty()) {
            const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            const int width = fm.horizontalAdvance(button->text());
            QRect box = textBox(w->rect(), icon + width, fm.height(), true);
            box.setLeft(box.left() + (icon ? icon + 4 : 0));  // clear of the picture
            add(w, button->text(), box, QPalette::ButtonText);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            add(w, group->title(), QRect(8, 0, fm.horizontalAdvance(group->title()), fm.height()),
                QPalette::WindowText);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !edit->displayText().trimmed().isEmpty()) {
            add(w, edit->displayText(), w->rect().adjusted(4, 4, -4, -4), QPalette::Text);
        } else if (auto* combo = qobject_cast<QComboBox*>(w);
                   combo && !combo->isEditable() && !combo->currentText().isEmpty()) {
            add(w, combo->currentText(), w->rect().adjusted(5, 4, -23, -4), QPalette::ButtonText);
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* action : bar->actions())
                add(w, action->text(), bar->actionGeometry(action).adjusted(3, 3, -3, -3), QPalette::ButtonText);
        } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
            for (int s = 0; s < header->count(); ++s) {
                const QString text = header->model()->headerData(s, header->orientation()).toString();
                if (text.isEmpty() || header->isSectionHidden(s))
                    continue;
                const QRect section(header->sectionViewportPosition(s), 0, header->sectionSize(s), header->height());
                if (!header->viewport()->rect().contains(section))
                    continue;  // scrolled out of sight, or cut by the grid's edge
                add(header->viewport(), text, section.adjusted(3, 3, -3, -3), QPalette::ButtonText);
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            const QAbstractItemModel* model = view->model();
            for (int r = 0; r < std::min(model->rowCount(), 6); ++r)
                for (int c = 0; c < model->columnCount(); ++c) {
                    const QModelIndex i = model->index(r, c);
                    const QString text = i.data().toString();
                    const QRect cell = view->visualRect(i);
                    if (text.trimmed().isEmpty() || !view->viewport()->rect().contains(cell))
                        continue;
                    const bool selected = view->selectionModel()->isSelected(i);
                    add(view->viewport(), text, cell.adjusted(3, 3, -3, -3),
                        selected ? QPalette::HighlightedText : QPalette::Text);
                }
        }
    }
    return texts;
}

class DarkTheme : public AppTest {
protected:
    void SetUp() override
    {
        m_light = QApplication::palette();
        QApplication::setPalette(darkPalette());
        demo::writeDemoFolder(folder.path());
        start();
        // A few cards of the first storekeeper for the balances list and the index.
        for (int row = 0; row < 4; ++row)
            entries(row, QString::number(101 + row), QString::number(5 * (row + 1)), QStringLiteral("1"));
        save();
        messages.clear();
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->hide();
        AppTest::TearDown();
        QApplication::setPalette(m_light);
    }

    // Draws the window and checks each of its texts; saves the picture when asked.
    void checkWindow(ui::Form* window, const char* picture)
    {
        SCOPED_TRACE(picture);
        window->show();
        QApplication::processEvents();
        const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(image.isNull());
        if (const QString dir = qEnvironmentVariable("SKLAD_DARK_SCREENSHOTS"); !dir.isEmpty())
            image.save(QDir(dir).filePath(QStringLiteral("dark-%1.png").arg(QString::fromLatin1(picture))));
        const std::vector<Text> texts = textsOf(window);
        EXPECT_GE(texts.size(), 3u);
        for (const Text& t : texts) {
            const QColor ground = groundOf(image, t.area, t.colour);
            const double ratio = contrast(t.colour, ground);
            EXPECT_GE(ratio, 4.5) << t.what.toStdString() << ": " << t.colour.name().toStdString() << " on "
                                  << ground.name().toStdString();
            EXPECT_LE(nearest(image, t.area, t.colour), 64)
                << t.what.toStdString() << " has no pixel of its colour " << t.colour.name().toStdString();
        }
    }

    QPalette m_light;
};

}  // namespace

TEST_F(DarkTheme, EveryTextOfTheSixWindowsContrastsWithItsGround)
{
    // The main window with its grid filled, a cell range selected and the
    // card-number editor open over a cell.
    form->StringGrid1->setCurrent(1, 1);
    QAbstractItemModel* cells = form->StringGrid1->model();
    form->StringGrid1->selectionModel()->select(QItemSelection(cells->index(1, 1), cells->index(2, 3)),
                                                QItemSelectionModel::Select);
    form->StringGrid1SelectCell(0, 3);
    form->Edit1->setText(QStringLiteral("101"));
    checkWindow(form, "main");

    Form2->FillCards(*form->Query1, std::nullopt);
    checkWindow(Form2, "balances");
    Form2->hide();

    Form3->ComboBox1->setCurrentIndex(0);
    Form3->RadioButton2->setChecked(true);
    Form3->Edit1->setText(QStringLiteral("а"));
    Form3->Image1Click();
    checkWindow(Form3, "index");
    Form3->hide();

    checkWindow(Form4, "about");
    Form4->hide();

    form->BitBtn6->click();
    Form5->ComboBox1->setCurrentIndex(0);
    emit Form5->ComboBox1->activated(0);
    Form5->StringGrid1->setCurrent(4, 2);
    // The grid's own cell editor open on another row, with a quantity typed.
    Form5->StringGrid1->setCurrent(4, 4);
    const QString typed = QStringLiteral("12");
    Form5->StringGrid1->openEditor(&typed);
    ASSERT_TRUE(Form5->StringGrid1->isEditorOpen());
    checkWindow(Form5, "receipts");
    Form5->hide();

    form->BitBtn7->click();
    Form6->StringGrid1->setCurrent(0, 2);
    checkWindow(Form6, "statement");
    EXPECT_TRUE(messages.entries().empty()) << messages.entries().front().text.toStdString();
}

TEST_F(DarkTheme, TheMovementCardAndThePendingListContrastWithTheirGround)
{
    form->BitBtn7->click();
    Form6->OpenCard(1);
    auto* card = Form6->findChild<MovementCardForm*>();
    ASSERT_NE(card, nullptr);
    checkWindow(card, "card");
    card->hide();

    PendingForm pending([](const QString&, const QString&) {});
    pending.showPending();
    pending.Edit1->setText(QStringLiteral("01"));
    checkWindow(&pending, "pending");
    pending.hide();
    EXPECT_TRUE(messages.entries().empty()) << messages.entries().front().text.toStdString();
}
