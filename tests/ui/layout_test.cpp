// Controls made one line each: layout name, place and size, font; the combo
// boxes made with their items; the menu made the same way.
#include "ui/application.h"
#include "ui/form.h"
#include "ui/layout.h"
#include "ui/widgets.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace sklad;
using namespace sklad::ui;

// Builds controls and menus through one-call helpers and reads the resulting Qt objects back.
// place() gets the parent, an object name, a point or rectangle, and a font or parentFont; the
// arguments after these go to the control's constructor. The tests then compare parent, position,
// size and font with what was passed, and for combo boxes and menus the items and actions too.
// What the helpers make belongs to the local form or parent widget, so the raw pointers are valid
// only until the end of the test.
TEST(Place, NamesPlacesAndSetsTheFontOfAControl)
{
    Application::setup();
    Form form;
    form.setClientSize(400, 300);
    // Set before anything is placed, so that a label fitted to its text is measured in the same
    // font that its size hint uses below.
    form.setDefaultFont(defaultFont());
    const QFont narrow = font(QStringLiteral("Arial Narrow"), 19);

    struct Case {
        const char* name;
        QWidget* control;
        QRect geometry;  // invalid: a label fitted to its text, at its top-left
        QPoint topLeft;
        // nullopt stands for parentFont: the form's default font is then expected.
        std::optional<QFont> font;
    };
    // The place() calls run while the array is being filled, so all five controls are already
    // children of the form when the loop starts.
    const Case cases[] = {
        {"Label1",
         place<QLabel>(form.client(), "Label1", {16, 64}, narrow, QStringLiteral("По кладовщику")),
         {},
         {16, 64},
         narrow},
        {"Label2",
         place<QLabel>(form.client(), "Label2", {21, 96}, parentFont, QStringLiteral("Поиск по кладовщику")),
         {},
         {21, 96},
         std::nullopt},
        {"Label9",
         place<QLabel>(form.client(), "Label9", {56, 8, 239, 32}, narrow, QStringLiteral("Ввод остатков")),
         {56, 8, 239, 32},
         {56, 8},
         narrow},
        {"Edit2",
         place<QLineEdit>(form.client(), "Edit2", {181, 64, 125, 21}, parentFont),
         {181, 64, 125, 21},
         {181, 64},
         std::nullopt},
        {"BitBtn1",
         place<BitBtn>(form.client(), "BitBtn1", {272, 208, 105, 33}, narrow, QStringLiteral("Закрыть"),
                       QStringLiteral("close")),
         {272, 208, 105, 33},
         {272, 208},
         narrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.control->objectName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.control->parentWidget(), form.client());
        EXPECT_EQ(c.control->pos(), c.topLeft);
        // A default QRect is 0 by 0 and not valid; it marks the labels that were given only a
        // point.
        if (c.geometry.isValid())
            EXPECT_EQ(c.control->geometry(), c.geometry);
        else  // fitted to the text in the label's own font
            EXPECT_EQ(c.control->size(), c.control->sizeHint());
        // Qt sets this attribute when a widget is given a font of its own, which tells an own font
        // from an inherited one even where both look alike.
        EXPECT_EQ(c.control->testAttribute(Qt::WA_SetFont), c.font.has_value());
        const QFont expected = c.font.value_or(defaultFont());
        EXPECT_EQ(c.control->font().family(), expected.family());
        EXPECT_EQ(c.control->font().pixelSize(), expected.pixelSize());
    }
    // The constructor arguments reach the control.
    auto* button = form.client()->findChild<BitBtn*>(QStringLiteral("BitBtn1"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Закрыть"));
    // Shows only that an icon was set, not which one.
    EXPECT_FALSE(button->icon().isNull());
    // A control without a font of its own follows its window's.
    auto* label = form.client()->findChild<QLabel*>(QStringLiteral("Label2"));
    // Label2 was placed while the form had another default font and must still take up the 24
    // pixels set now.
    form.setDefaultFont(font(QStringLiteral("Arial"), 24));
    EXPECT_EQ(label->font().pixelSize(), 24);
}

TEST(Place, APictureButtonGetsItsPictureAndHint)
{
    Application::setup();
    QWidget parent;
    auto* image = place<ImageButton>(&parent, "Image1", {712, 56, 25, 33}, parentFont, QStringLiteral("magnifier"),
                                     QStringLiteral("Найти"));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(image->toolTip(), QStringLiteral("Найти"));
    // Measured in device-independent pixels, so the check also holds on a scaled screen: at a
    // ratio of 2, a pixmap of 50 by 66 still counts as 25 by 33.
    EXPECT_EQ(image->pixmap().deviceIndependentSize().toSize(), QSize(25, 33));
}

TEST(ComboBox, TypingDecidesWhetherATextOfOneSOwnCanBeEntered)
{
    // The last item ends in a blank, so the comparison below also shows that item texts are not
    // trimmed.
    const QStringList items{QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("16 ")};
    for (const Typing typing : {Typing::Yes, Typing::No}) {
        SCOPED_TRACE(typing == Typing::Yes ? "typing" : "choosing");
        QWidget parent;
        auto* box = place<ComboBox>(&parent, "ComboBox2", {240, 24, 41, 21}, parentFont, typing, items);
        EXPECT_EQ(box->geometry(), QRect(240, 24, 41, 21));
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        EXPECT_EQ(texts, items);
        EXPECT_EQ(box->isEditable(), typing == Typing::Yes);
        if (typing == Typing::Yes) {
            // Qt gives an editable combo box a completer by default, which could turn a typed 0
            // into the item 01.
            EXPECT_EQ(box->completer(), nullptr);
            // A typed text confirmed with Enter stays a text; the items do not grow.
            box->lineEdit()->setText(QStringLiteral("0"));
            // With Qt's default insert policy, Return would append the text and leave 4 items
            // instead of 3.
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
            EXPECT_EQ(box->currentText(), QStringLiteral("0"));
            EXPECT_EQ(box->count(), items.size());
        }
    }
}

TEST(Menu, ItemsAreNamedWithTheirCaptionsAndPictures)
{
    Application::setup();
    Form form;
    QMenuBar& bar = *form.menuBar();
    QMenu* file = addMenu(bar, "N1", QStringLiteral("Файл"));
    QAction* save = addMenuItem(*file, "N2", QStringLiteral("Сохранить"), QStringLiteral("save"));
    QAction* separator = addSeparator(*file, "N3");
    EXPECT_EQ(file->objectName(), QStringLiteral("N1"));
    EXPECT_EQ(file->title(), QStringLiteral("Файл"));
    // The bar shows a menu through the menu's own action, so this list must hold exactly that one
    // pointer.
    EXPECT_EQ(bar.actions(), QList<QAction*>{file->menuAction()});
    EXPECT_EQ(save->objectName(), QStringLiteral("N2"));
    EXPECT_EQ(save->text(), QStringLiteral("Сохранить"));
    EXPECT_FALSE(save->icon().isNull());
    EXPECT_EQ(separator->objectName(), QStringLiteral("N3"));
    EXPECT_TRUE(separator->isSeparator());
    // Actions stand in the order of the helper calls.
    EXPECT_EQ(file->actions(), (QList<QAction*>{save, separator}));
}
