// Every control of the six windows carries its layout name: tests, the focus
// order and anyone looking into a window find a control by the name its
// window's layout gives it.
#include "app_fixture.h"

#include "app/Unit4.h"
#include "receipts/Unit5.h"
#include "reports/Unit2.h"
#include "reports/Unit3.h"
#include "reports/Unit6.h"
#include "ui/datagrid.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>

#include <map>

using namespace sklad;
using namespace sklad::testing;

namespace {

using LayoutNames = AppTest;

// What a window laid out itself: the controls on its client area and in its
// group boxes, the menu bar with its menus and items, and its data objects.
// The inner parts of a control (a grid's scroll bars, a combo box's edit)
// belong to the control and are not counted.
std::vector<QObject*> laidOut(ui::Form* window)
{
    // The list keeps the order of finding and is not freed of repeats: an object reached by two
    // ways stands in it twice, and its name then counts as used twice.
    std::vector<QObject*> objects;
    for (QWidget* control : window->client()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        objects.push_back(control);
        // A group box is the one kind of control looked into. Its direct children, such as the
        // radio buttons of Form3, are laid out by the window, while the children of other controls
        // are passed over.
        if (qobject_cast<QGroupBox*>(control))
            for (QWidget* inner : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                objects.push_back(inner);
    }
    // Each entry on the bar has to carry a menu, since entry->menu() is used without a test for
    // null. A separator in a menu is an action as well, so it needs a name of its own too.
    if (window->hasMenuBar()) {
        QMenuBar* bar = window->menuBar();
        objects.push_back(bar);
        for (QAction* entry : bar->actions()) {
            objects.push_back(entry->menu());
            for (QAction* item : entry->menu()->actions())
                objects.push_back(item);
        }
    }
    // Takes the direct children that are not widgets, such as Query1 and DataSource1 of the main
    // window. A menu action owned by the window itself would be taken here a second time and fail
    // the one-use check.
    for (QObject* child : window->children())
        if (!child->isWidgetType())
            objects.push_back(child);
    return objects;
}

}  // namespace

TEST_F(LayoutNames, EveryControlOfEveryWindowHasItsOwnName)
{
    catalog({product(QStringLiteral("Ролик"))});
    start(false);
    const std::vector<ui::Form*>& windows = app->windows();
    ASSERT_EQ(windows.size(), 6u);
    for (size_t i = 0; i < windows.size(); ++i) {
        ui::Form* window = windows[i];
        // The order of app->windows() is checked along with the names: index 0 must be Form1,
        // index 5 Form6.
        EXPECT_EQ(window->objectName(), QStringLiteral("Form%1").arg(i + 1));
        SCOPED_TRACE(window->caption().toStdString());
        const std::vector<QObject*> objects = laidOut(window);
        // Keeps the loops below from passing on a list that came out empty or nearly so.
        EXPECT_GE(objects.size(), 3u);
        // Counted afresh for each window: Label1 may stand in both Form2 and Form3, but not twice
        // in one of them.
        std::map<QString, int> uses;
        for (QObject* object : objects) {
            // An unnamed object cannot be told by name, so the failure gives its class and
            // position; -1,-1 marks one that is not a widget.
            EXPECT_FALSE(object->objectName().isEmpty())
                << object->metaObject()->className() << " at "
                << (object->isWidgetType() ? static_cast<QWidget*>(object)->pos().x() : -1) << ","
                << (object->isWidgetType() ? static_cast<QWidget*>(object)->pos().y() : -1);
            ++uses[object->objectName()];
        }
        for (const auto& [name, count] : uses)
            EXPECT_EQ(count, 1) << name.toStdString();
    }
}

TEST_F(LayoutNames, ControlsAreFoundByTheirLayoutNames)
{
    catalog({product(QStringLiteral("Ролик"))});
    start(false);
    struct Case {
        ui::Form* window;
        const char* name;
        QObject* control;
    };
    // The members are read as the table is filled, so the windows must exist by now: start(false)
    // has to come first.
    const Case cases[] = {
        {Form2, "Label1", Form2->Label1},
        {Form2, "StringGrid1", Form2->StringGrid1},
        {Form2, "BitBtn1", Form2->BitBtn1},

        {Form3, "Label4", Form3->Label4},
        {Form3, "Label1", Form3->Label1},
        {Form3, "ComboBox1", Form3->ComboBox1},
        {Form3, "GroupBox1", Form3->GroupBox1},
        {Form3, "RadioButton1", Form3->RadioButton1},
        {Form3, "RadioButton2", Form3->RadioButton2},
        {Form3, "Edit1", Form3->Edit1},
        {Form3, "Image1", Form3->Image1},
        {Form3, "BitBtn2", Form3->BitBtn2},
        {Form3, "Label2", Form3->Label2},
        {Form3, "Label3", Form3->Label3},
        {Form3, "DBGrid1", Form3->DBGrid1},
        {Form3, "BitBtn1", Form3->BitBtn1},

        {Form6, "Label1", Form6->Label1},
        {Form6, "Label2", Form6->Label2},
        {Form6, "Edit2", Form6->Edit2},
        {Form6, "Image1", Form6->Image1},
        {Form6, "Label3", Form6->Label3},
        {Form6, "ComboBox1", Form6->ComboBox1},
        {Form6, "Image2", Form6->Image2},
        {Form6, "Button1", Form6->Button1},
        {Form6, "StringGrid1", Form6->StringGrid1},
        {Form6, "BitBtn1", Form6->BitBtn1},

        {Form1, "MainMenu1", Form1->menuBar()},
        {Form1, "N5", Form1->N5},
        {Form1, "N13", Form1->N13},
        {Form1, "Query1", Form1->Query1},
        {Form1, "DataSource1", Form1->DataSource1},
        {Form4, "Image3", Form4->Image3},
        {Form5, "MaskEdit1", Form5->MaskEdit1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window->caption().toStdString() + " " + c.name);
        // findChild gives null for an unknown name, so a null member would compare equal to a
        // control that is not found.
        ASSERT_NE(c.control, nullptr);
        // The search goes down through all levels, which is how RadioButton1 is found inside its
        // group box. With a repeated name it could return another object than the member.
        EXPECT_EQ(c.window->findChild<QObject*>(QString::fromLatin1(c.name)), c.control);
    }
}
