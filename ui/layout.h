#pragma once

// Building a window's controls one line each, the way its layout lists them:
// the control's layout name, its place and size, its font.
//
//   Label1  = ui::place<QLabel>(c, "Label1", {16, 64}, arial16, QStringLiteral("Дата остатков"));
//   Edit2   = ui::place<QLineEdit>(c, "Edit2", {481, 64, 225, 21}, ui::parentFont);
//   BitBtn2 = ui::place<ui::BitBtn>(c, "BitBtn2", {24, 352, 161, 33}, buttonFont,
//                                   QStringLiteral("Остатки"), QStringLiteral("list"));

#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;

namespace sklad::ui {

// Where a control stands in its parent, in pixels: left, top, width and
// height; or left and top alone for a label that takes the size of its text.
class Place {
public:
    Place(int left, int top, int width, int height) : m_rect(left, top, width, height) {}
    Place(int left, int top) : m_rect(left, top, 0, 0), m_fitsText(true) {}

    // Puts the control there: moves and sizes it, or moves it and fits it to
    // its text in the font it has now.
    void apply(QWidget& control) const;

private:
    QRect m_rect;
    bool m_fitsText = false;
};

// The font a layout gives a control, or parentFont: the control takes the
// font of its window (or of the group box it stands in).
using Font = std::optional<QFont>;
inline constexpr std::nullopt_t parentFont = std::nullopt;

// Gives a control, a menu item or a data object its layout name as its
// object name (tests and the focus order find controls by it).
void setLayoutName(QObject& object, const char* name);

template <class T> T* named(T* object, const char* name)
{
    setLayoutName(*object, name);
    return object;
}

// Creates a control on `parent` as W(args..., parent) and gives it, in this
// order, its layout name, its font (before the place, so that a label fitted
// to its text is fitted in its own font) and its place.
template <class W, class... Args>
W* place(QWidget* parent, const char* name, const Place& where, const Font& font, Args&&... args)
{
    W* control = named(new W(std::forward<Args>(args)..., parent), name);
    if (font)
        control->setFont(*font);
    where.apply(*control);
    return control;
}

// The main menu the same way: a menu of the bar, a command item with its
// picture (an icon name, see iconPath), a separator, each with its layout name.
QMenu* addMenu(QMenuBar& bar, const char* name, const QString& caption);
QAction* addMenuItem(QMenu& menu, const char* name, const QString& caption, const QString& picture);
QAction* addSeparator(QMenu& menu, const char* name);
// A line of text at the right end of the menu bar (what the window works on).
// A text too long for the place is cut in its middle; the tooltip holds it whole.
QLabel* addCornerText(QMenuBar& bar, const char* name, const QString& text);

// A caption as it is shown: the accelerator marks taken out ("&Файл" is
// shown "Файл", "&&" is shown "&").
QString shownCaption(const QString& caption);

}  // namespace sklad::ui
