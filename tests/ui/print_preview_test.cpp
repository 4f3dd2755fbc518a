// The real print preview from the keyboard: Ctrl+P and Enter open the print
// dialog, as its «Печать» button does; Enter in its page number box does not.
#include "reports/document_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace sklad;

namespace {

// Runs `keys` inside the open preview; `keys` gets the preview and a function
// that presses a key there and says whether the print dialog came up (it is
// closed with «Отмена» at once).
void inPreview(const std::function<void(QDialog&, const std::function<bool(int, Qt::KeyboardModifiers)>&)>& keys)
{
    QWidget parent;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        auto pressed = [preview](int key, Qt::KeyboardModifiers modifiers) {
            bool dialog = false;
            QTimer::singleShot(50, [&dialog] {
                if (auto* print = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                    dialog = true;
                    print->reject();
                }
            });
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : preview;
            QTest::keyClick(target, Qt::Key(key), modifiers);
            QTest::qWait(100);
            return dialog;
        };
        keys(*preview, pressed);
        ran = true;
        preview->reject();
    });
    ui::documentDialogs().print(&parent, printer, 1, [](QPrinter& target) {
        QPainter painter(&target);
        painter.drawText(100, 100, QStringLiteral("Ведомость"));
    });
    EXPECT_TRUE(ran);
}

}  // namespace

TEST(PrintPreview, CtrlPAndEnterOpenThePrintDialog)
{
    inPreview([](QDialog& preview, const auto& pressed) {
        preview.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
        EXPECT_TRUE(pressed(Qt::Key_P, Qt::ControlModifier));
        EXPECT_TRUE(preview.isVisible());  // cancelled: the preview stays
        EXPECT_TRUE(pressed(Qt::Key_Return, Qt::NoModifier));
        EXPECT_TRUE(pressed(Qt::Key_Enter, Qt::KeypadModifier));
        // Enter in the page number box goes to that page only.
        QLineEdit* page = nullptr;
        for (QLineEdit* edit : preview.findChildren<QLineEdit*>())
            if (edit->isVisible() && !qobject_cast<QComboBox*>(edit->parentWidget()) && !page)
                page = edit;
        ASSERT_NE(page, nullptr);
        preview.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
        page->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), page);
        EXPECT_FALSE(pressed(Qt::Key_Return, Qt::NoModifier));
    });
}
