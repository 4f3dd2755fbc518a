#include "ui/layout.h"

#include "ui/widgets.h"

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

void setLayoutName(QObject& object, const char* name) { object.setObjectName(QString::fromLatin1(name)); }

QMenu* addMenu(QMenuBar& bar, const char* name, const QString& caption) { return named(bar.addMenu(caption), name); }

QAction* addMenuItem(QMenu& menu, const char* name, const QString& caption, const QString& picture)
{
    return named(menu.addAction(icon(picture), caption), name);
}

QAction* addSeparator(QMenu& menu, const char* name) { return named(menu.addSeparator(), name); }

} // namespace sklad::ui
