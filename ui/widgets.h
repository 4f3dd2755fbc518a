#pragma once

#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>

namespace sklad::ui {

// A picture of the icon resources, ":/icons/<name>.svg". Names: magnifier,
// save, exit, folder, list, index, receipt, report, close, ok, info, app.
QString iconPath(const QString& name);
// The picture as an icon (for buttons and menu items).
QIcon icon(const QString& name);

// A picture that works as a button: shows an SVG scaled to its size, a tooltip,
// emits clicked() on a left click released over it.
class ImageButton : public QLabel {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);
    // With its picture (see setPicture) and its tooltip.
    ImageButton(const QString& nameOrPath, const QString& hint, QWidget* parent = nullptr);
    // An icon name (see iconPath) or a resource/file path of an SVG.
    void setPicture(const QString& nameOrPath);
    // Performs a click by program.
    void click() { emit clicked(); }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void renderPicture();
    QString m_path;
    bool m_pressed = false;
};

// A push button with a small picture beside its caption.
class BitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit BitBtn(QWidget* parent = nullptr);
    BitBtn(const QString& caption, const QString& iconName, QWidget* parent = nullptr);
    void setPicture(const QString& iconName);
};

// A combo box made with its items. With Typing::Yes the user may type a text
// of his own, which is neither completed nor added to the items; with
// Typing::No he can only choose an item.
enum class Typing { No, Yes };
class ComboBox : public QComboBox {
public:
    ComboBox(Typing typing, const QStringList& items, QWidget* parent = nullptr);
};

}  // namespace sklad::ui
