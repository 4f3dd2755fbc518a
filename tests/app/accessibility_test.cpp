// What a screen reader finds in the windows: every control, walked in
// the real widget tree, has a Russian accessible name and description; the
// layout name stays the object name.
#include "app_fixture.h"

#include "app/Unit4.h"
#include "data/demo.h"
#include "receipts/Unit5.h"
#include "reports/Unit2.h"
#include "reports/Unit3.h"
#include "reports/Unit6.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>

using namespace sklad;
using namespace sklad::testing;

namespace {

bool isRussian(const QString& text)
{
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    return cyrillic.match(text).hasMatch();
}

// Parts that Qt builds inside a control (a grid's viewport and scroll bars,
// a combo box's edit line and list): the control speaks for them.
bool isPartOfAControl(const QWidget* w, const QWidget* window)
{
    if (w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QScrollBar*>(w))
        return true;
    for (const QObject* p = w->parent(); p && p != window; p = p->parent()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QHeaderView*>(p))
            return true;
        if (qobject_cast<const QAbstractScrollArea*>(p) && !qobject_cast<const QHeaderView*>(w))
            return true;
    }
    return false;
}

class Accessibility : public AppTest {
protected:
    void SetUp() override
    {
        demo::writeDemoFolder(folder.path());
        start();
    }
};

}  // namespace

TEST_F(Accessibility, EveryControlOfTheSixWindowsHasARussianNameAndDescription)
{
    // The windows as the storekeeper meets them: the receipt and statement
    // windows filled, an editor open in the receipt grid.
    form->BitBtn6->click();
    Form5->ComboBox1->setCurrentIndex(0);
    emit Form5->ComboBox1->activated(0);
    Form5->StringGrid1->setCurrent(4, 1);
    Form5->StringGrid1->openEditor();
    form->BitBtn7->click();

    // Every window the program makes, the six and any added later.
    ASSERT_GE(app->windows().size(), 6u);
    for (ui::Form* window : app->windows()) {
        SCOPED_TRACE(window->objectName().toStdString());
        int controls = 0;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w == window->client() || isPartOfAControl(w, window))
                continue;
            ++controls;
            const std::string name = w->objectName().toStdString() + " (" + w->metaObject()->className() + ")";
            EXPECT_TRUE(isRussian(w->accessibleName())) << name << ": «" << w->accessibleName().toStdString() << "»";
            EXPECT_TRUE(isRussian(w->accessibleDescription()))
                << name << ": «" << w->accessibleDescription().toStdString() << "»";
            EXPECT_FALSE(w->objectName().isEmpty() && !qobject_cast<QHeaderView*>(w) && !qobject_cast<QMenu*>(w))
                << name << " has no layout name";
        }
        EXPECT_GE(controls, 5);
    }
    EXPECT_TRUE(Form5->StringGrid1->isEditorOpen());
}

TEST_F(Accessibility, LayoutNamesStayTheObjectNames)
{
    EXPECT_EQ(form->Edit2->objectName(), QStringLiteral("Edit2"));
    EXPECT_EQ(form->Edit2->accessibleName(), QStringLiteral("Поиск по наименованию"));
    EXPECT_EQ(form->MaskEdit1->objectName(), QStringLiteral("MaskEdit1"));
    EXPECT_EQ(form->MaskEdit1->accessibleName(), QStringLiteral("Дата остатков"));
    EXPECT_EQ(form->Image1->accessibleName(), QStringLiteral("Найти"));
    EXPECT_EQ(Form5->ComboBox1->accessibleName(), QStringLiteral("Выбор кладовщика"));
    // A grid's headings are named, and the grid tells its columns.
    EXPECT_EQ(Form6->StringGrid1->horizontalHeader()->accessibleName(), QStringLiteral("Заголовки столбцов"));
    EXPECT_TRUE(Form6->StringGrid1->accessibleDescription().contains(QStringLiteral("Остаток начальный")));
    EXPECT_TRUE(form->StringGrid1->accessibleDescription().contains(QStringLiteral("№ кладовщика")));
}
