/*
 * Draws SVG pictures into pixmaps for icons, a clickable label and a push button, and sets up a
 * combo box. A name is first resolved to a path, then rendered at the wanted size. The label keeps
 * that path, so it can draw the picture afresh after a resize.
 */
#include "ui/widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace sklad::ui {

namespace {

QPixmap renderSvg(const QString& path, QSize size, qreal ratio)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || size.isEmpty())
        return {};
    // Keep the picture's proportions inside the given size.
    QSizeF picture = renderer.defaultSize();
    picture.scale(QSizeF(size), Qt::KeepAspectRatio);
    // The pixmap counts device pixels while the painter uses logical ones: 24x24 at ratio 1.5
    // allocates 36x36, still painted as 24 wide.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Centres the picture: a 100x50 one scaled into 24x24 becomes 24x12 and starts at y = 6.
    const QPointF origin((size.width() - picture.width()) / 2.0, (size.height() - picture.height()) / 2.0);
    renderer.render(&painter, QRectF(origin, picture));
    return pixmap;
}

}  // namespace

QString iconPath(const QString& name)
{
    // A colon prefix or a slash marks a ready path; a bare "save" becomes ":/icons/save.svg".
    if (name.startsWith(u':') || name.contains(u'/'))
        return name;
    return QStringLiteral(":/icons/") + name + QStringLiteral(".svg");
}

QIcon icon(const QString& name)
{
    QIcon result;
    const QString path = iconPath(name);
    for (int side : {16, 24, 32, 48})
        result.addPixmap(renderSvg(path, QSize(side, side), 1.0));
    return result;
}

ImageButton::ImageButton(QWidget* parent) : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
}

ImageButton::ImageButton(const QString& nameOrPath, const QString& hint, QWidget* parent) : ImageButton(parent)
{
    setToolTip(hint);
    setPicture(nameOrPath);
}

void ImageButton::setPicture(const QString& nameOrPath)
{
    m_path = iconPath(nameOrPath);
    renderPicture();
}

void ImageButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    QLabel::mousePressEvent(event);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the flag is reset; releasing outside the label gives no click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

void ImageButton::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    renderPicture();
}

void ImageButton::renderPicture()
{
    // A resize may come before setPicture has stored a path.
    if (m_path.isEmpty())
        return;
    setPixmap(renderSvg(m_path, size(), devicePixelRatioF()));
}

BitBtn::BitBtn(QWidget* parent) : QPushButton(parent)
{
    setIconSize(QSize(16, 16));
}

BitBtn::BitBtn(const QString& caption, const QString& iconName, QWidget* parent) : BitBtn(parent)
{
    setText(caption);
    setPicture(iconName);
}

void BitBtn::setPicture(const QString& iconName)
{
    // Qualified because the inherited icon() would hide the free function.
    setIcon(sklad::ui::icon(iconName));
}

ComboBox::ComboBox(Typing typing, const QStringList& items, QWidget* parent) : QComboBox(parent)
{
    setEditable(typing == Typing::Yes);
    // Must follow setEditable, since a completer needs the line edit it creates.
    if (typing == Typing::Yes) {
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);
    }
    addItems(items);
}

}  // namespace sklad::ui
