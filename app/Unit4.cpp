/*
 * Builds a fixed-layout information window and closes it on a single button. The constructor
 * places every control on the client area: two gradient strips at top and bottom, a title, a
 * framed rich-text panel showing the program version, and the button. Both the click and the
 * Escape key are tied to that button, whose handler only closes the window.
 */
#include "app/Unit4.h"

#include "app/core/command_line.h"
#include "ui/application.h"
#include "ui/guard.h"
#include "ui/layout.h"

#include <QLabel>
#include <QPushButton>

TForm4* Form4 = nullptr;

namespace {

// A blue strip shading from dark to light, drawn behind the title and the button;
// dark enough under the white title for it to read well (4.5:1 and more).
const char* const stripStyle =
    "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f4e8c, stop:0.7 #3a6aa8, stop:1 #a6caf0);";

}  // namespace

TForm4::TForm4()
{
    using sklad::ui::place;
    setObjectName(QStringLiteral("Form4"));
    setCaption(QStringLiteral("О программе"));
    setClientSize(313, 281);
    move(457, 322);
    QWidget* c = client();

    Image3 = place<QLabel>(c, "Image3", {0, 0, 313, 33}, sklad::ui::parentFont);
    // The label has no text; the style sheet's gradient is all it shows.
    Image3->setStyleSheet(QString::fromLatin1(stripStyle));
    Label1 = place<QLabel>(c, "Label1", {136, 0}, sklad::ui::font(QStringLiteral("Arial Narrow"), 24),
                           QStringLiteral("Склад"));
    // The transparent background lets the strip behind show through the title.
    Label1->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The version and authorship lines, drawn as a framed picture.
    Image1 = place<QLabel>(c, "Image1", {8, 40, 305, 185}, sklad::ui::parentFont);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setTextFormat(Qt::RichText);
    Image1->setStyleSheet(QStringLiteral(
        "QLabel { border: 1px solid #5b8fd0; border-radius: 4px;"
        " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #d6e6f8); color: #1f3a60; }"));
    // The markup needs the RichText format set above; arg() puts the program version in place of
    // %1, the only placeholder.
    Image1->setText(QStringLiteral("<div style='font-family: \"Arial\";'>"
                                   "<p style='font-size: 22px; font-weight: bold;'>«Склад»</p>"
                                   "<p style='font-size: 15px;'>Версия %1</p>"
                                   "<p style='font-size: 15px;'>Учёт остатков, приход и оборотная ведомость</p>"
                                   "<p style='font-size: 15px; font-style: italic;'>«Склад готовой продукции»</p>"
                                   "</div>")
                        .arg(sklad::programVersion()));
    Image1->setWordWrap(true);
    // The strip ends flush with the client area: 224 + 57 = 281, the height set above, so a new
    // window height means moving it.
    Image2 = place<QLabel>(c, "Image2", {0, 224, 313, 57}, sklad::ui::parentFont);
    Image2->setStyleSheet(QString::fromLatin1(stripStyle));
    Button1 = place<QPushButton>(c, "Button1", {128, 240, 81, 33}, sklad::ui::font(QStringLiteral("Arial Narrow"), 13),
                                 QStringLiteral("ОК"));
    Button1->setDefault(true);

    // The title and the button lie over the picture strips.
    Button1->raise();
    // Qt stacks siblings in creation order, so the title, made before the panel and the bottom
    // strip, comes on top only by being raised.
    Label1->raise();

    sklad::ui::connectGuarded(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    setEscapeButton(Button1);
}

void TForm4::Button1Click()
{
    close();
}
