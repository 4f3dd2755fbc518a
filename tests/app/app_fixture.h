#pragma once

// The program's windows built as at start-up on a temporary data folder, with
// every message recorded; helpers to write catalogs and read tables back.
#include "catalog_table.h"

#include "app/Unit1.h"
#include "app/startup.h"
#include "ui/application.h"
#include "ui/maskedit.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace sklad::testing {

// The one message of a balance save: the counts, then each row not saved
// ("строка 2 «Болт»: вы не ввели количество").
inline QString balanceSummary(int added, int changed, int held, const QStringList& unsaved = {})
{
    QString text = QStringLiteral("Сохранено карточек: %1 (новых %2, изменено %3); уже имелись в базе: %4; "
                                  "не сохранено: %5")
                       .arg(added + changed)
                       .arg(added)
                       .arg(changed)
                       .arg(held)
                       .arg(unsaved.size());
    if (!unsaved.isEmpty())
        text += QStringLiteral(" — ") + unsaved.join(QStringLiteral("; "));
    return text + u'.';
}

// The windows as the program builds them, on a fresh data folder that holds
// the catalog the test writes.
class AppTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        app.reset();
        ui::Form::setModalRunner(nullptr);
    }

    QString catalogPath() const { return folder.file(QStringLiteral("KACZCH.DBF")); }
    QString balancesPath() const { return folder.file(QStringLiteral("OSGP.DBF")); }
    void catalog(const std::vector<Product>& products, int nameWidth = 50)
    {
        writeCatalog(catalogPath(), products, nameWidth);
    }

    // Creates the six windows; `show` shows the main window and makes it active.
    void start(bool show = true)
    {
        app = std::make_unique<ui::Application>();
        addWindows(*app);
        app->createWindows();
        form = Form1;
        ASSERT_NE(form, nullptr);
        if (show) {
            form->show();
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form));
            QApplication::processEvents();
        }
    }

    ui::StringGrid* grid() const { return form->StringGrid1; }
    QString cell(int col, int row) const { return grid()->cell(col, row); }
    std::vector<QString> column(int col) const
    {
        std::vector<QString> texts;
        for (int r = 0; r < grid()->rowCount(); ++r)
            texts.push_back(cell(col, r));
        return texts;
    }
    // Card number, quantity and storekeeper number of a row, written straight into the cells.
    void entries(int row, const QString& card, const QString& quantity, const QString& keeper)
    {
        grid()->setCell(0, row, card);
        grid()->setCell(4, row, quantity);
        grid()->setCell(5, row, keeper);
    }
    void save() { form->BitBtn1->click(); }

    QPoint centreOf(int col, int row) const { return grid()->cellRect(col, row).center() - grid()->viewport()->pos(); }
    void clickCell(int col, int row)
    {
        grid()->scrollToCell(col, row);
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, centreOf(col, row));
        QApplication::processEvents();
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // Types the text key by key into whatever has the focus (Cyrillic letters too).
    void type(const QString& text)
    {
        for (QChar c : text) {
            QWidget* target = focused();
            ASSERT_NE(target, nullptr);
            typeInto(target, c);
        }
    }
    static void typeInto(QWidget* target, QChar c)
    {
        const auto key = Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, target, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, key, QString(c), Qt::NoModifier);
    }

    DataFolder folder;
    ui::RecordingMessages messages;
    std::unique_ptr<ui::Application> app;
    TForm1* form = nullptr;
};

}  // namespace sklad::testing
