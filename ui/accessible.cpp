/*
 * Walks the widgets inside a window and sets accessible names and descriptions in Russian. Qt's
 * internal parts are filtered out first. For the rest, a table entry matched by object name comes
 * before the text the widget shows, and its tooltip is the last resort for a name. Header views
 * and grids take their column headings from the view's model, so the models and the window title
 * have to be set before the call. No state is kept between calls.
 */
#include "ui/accessible.h"

#include "ui/layout.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTextDocumentFragment>

namespace sklad::ui {

namespace {

// Parts Qt builds inside a control (a grid's viewport and scroll bars, a
// combo box's edit line): the control speaks for them.
bool isPart(const QWidget* w, const QWidget* window)
{
    if (w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QScrollBar*>(w))
        return true;
    // The walk goes up towards the window and ends at the first combo box or scroll area. A header
    // view also sits inside such a parent but is kept, because describeControls gives it a name of
    // its own.
    for (const QObject* p = w->parent(); p && p != window; p = p->parent())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractScrollArea*>(p))
            return !qobject_cast<const QHeaderView*>(w);
    return false;
}

QString shownText(const QWidget* w)
{
    // Rich text is reduced to plain text so that no tags end up in the name; simplified() also
    // turns line breaks and runs of spaces into single spaces.
    if (auto* label = qobject_cast<const QLabel*>(w))
        return Qt::mightBeRichText(label->text())
                   ? QTextDocumentFragment::fromHtml(label->text()).toPlainText().simplified()
                   : label->text().simplified();
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return shownCaption(button->text());
    if (auto* group = qobject_cast<const QGroupBox*>(w))
        return shownCaption(group->title());
    if (auto* menu = qobject_cast<const QMenu*>(w))
        return shownCaption(menu->title());
    return {};
}

// What kind of control it is, for a description the table does not give.
QString kindOf(const QWidget* w)
{
    if (qobject_cast<const QLabel*>(w))
        return QStringLiteral("Надпись");
    if (qobject_cast<const QAbstractButton*>(w))
        return QStringLiteral("Кнопка");
    if (qobject_cast<const QGroupBox*>(w))
        return QStringLiteral("Группа");
    if (qobject_cast<const QMenu*>(w))
        return QStringLiteral("Меню");
    return {};
}

// The headings of a grid's columns as its header shows them.
QStringList headingsOf(const QAbstractItemView* view)
{
    QStringList headings;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return headings;
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString text = model->headerData(c, Qt::Horizontal).toString().simplified();
        // A model without headings of its own answers with the column number (column 0 gives "1").
        // That tells a listener nothing, so it is dropped like an empty heading.
        if (!text.isEmpty() && text != QString::number(c + 1))
            headings.push_back(text);
    }
    return headings;
}

}  // namespace

void describeControls(QWidget& window, std::span<const ControlDescription> table)
{
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (isPart(w, &window))
            continue;
        const ControlDescription* entry = nullptr;
        // The loop does not stop at a match, so of duplicate entries the last one wins. A widget
        // without an object name gets no entry.
        for (const ControlDescription& d : table)
            if (!w->objectName().isEmpty() && w->objectName() == QLatin1String(d.control))
                entry = &d;
        QString name = entry && entry->name ? QString::fromUtf16(entry->name) : shownText(w);
        if (name.isEmpty())
            name = w->toolTip();
        QString description = entry ? QString::fromUtf16(entry->description) : QString();
        // QHeaderView is itself a QAbstractItemView, so it must be tested first or it would be
        // described as a grid.
        if (auto* header = qobject_cast<QHeaderView*>(w)) {
            const QStringList headings = qobject_cast<const QAbstractItemView*>(header->parentWidget())
                                             ? headingsOf(static_cast<const QAbstractItemView*>(header->parentWidget()))
                                             : QStringList();
            if (header->orientation() == Qt::Vertical) {
                name = QStringLiteral("Номера строк");
                description = QStringLiteral("Строки таблицы");
            } else {
                name = QStringLiteral("Заголовки столбцов");
                description = headings.isEmpty() ? QStringLiteral("Столбцы таблицы")
                                                 : QStringLiteral("Столбцы: ") + headings.join(QStringLiteral("; "));
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            const QStringList headings = headingsOf(view);
            if (!headings.isEmpty()) {
                // The leading space separates the columns from the table's text: "X." becomes "X.
                // Столбцы: A; B.". Without a table text, trimmed() below removes it.
                description += QStringLiteral(" Столбцы: ") + headings.join(QStringLiteral("; "));
                if (!description.endsWith(u'.'))
                    description += u'.';
            }
        }
        // A control that shows its text (one the table does not know yet)
        // says at least what it is and where: «Кнопка окна «Реквизиты»».
        if (description.isEmpty() && !name.isEmpty() && !kindOf(w).isEmpty())
            description = kindOf(w) + QStringLiteral(" окна «") + window.windowTitle() + u'»';
        w->setAccessibleName(name);
        w->setAccessibleDescription(description.trimmed());
    }
}

}  // namespace sklad::ui
