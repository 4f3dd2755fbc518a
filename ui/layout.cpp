/*
 * Turns a layout's names, places and captions into configured Qt controls. A place sets a
 * control's geometry, and the menu helpers let the bar or menu create the object, then name it
 * through the same call, so it can be found by that name.
 */
#include "ui/layout.h"

#include "ui/widgets.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace sklad::ui {

void Place::apply(QWidget& control) const
{
    if (m_fitsText) {
        control.move(m_rect.topLeft());
        control.adjustSize();
    } else {
        control.setGeometry(m_rect);
    }
}

void setLayoutName(QObject& object, const char* name)
{
    object.setObjectName(QString::fromLatin1(name));
}

QMenu* addMenu(QMenuBar& bar, const char* name, const QString& caption)
{
    return named(bar.addMenu(caption), name);
}

QAction* addMenuItem(QMenu& menu, const char* name, const QString& caption, const QString& picture)
{
    return named(menu.addAction(icon(picture), caption), name);
}

QAction* addSeparator(QMenu& menu, const char* name)
{
    return named(menu.addSeparator(), name);
}

QLabel* addCornerText(QMenuBar& bar, const char* name, const QString& text)
{
    constexpr int widest = 480;  // what the main window's bar leaves beside its menus
    auto* label = named(new QLabel(&bar), name);
    // The width is measured in the font the label has now; a font set later would not cut the text
    // again.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, widest));
    label->setToolTip(text);
    label->setContentsMargins(0, 0, 8, 0);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedHeight(bar.height());  // the text stands on the line of the menus'
    bar.setCornerWidget(label, Qt::TopRightCorner);
    return label;
}

QString shownCaption(const QString& caption)
{
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // In "A&&B" the first mark is skipped and the second kept, giving "A&B". A mark at the
        // very end has nothing to skip to and stays.
        if (caption.at(i) == u'&' && i + 1 < caption.size())
            ++i;
        shown += caption.at(i);
    }
    return shown;
}

}  // namespace sklad::ui
