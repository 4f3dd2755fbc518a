#pragma once

// The receipt window as the program builds it, on a temporary data folder with
// the handovers and receipts a test writes; every message recorded.
#include "receipt_tables.h"

#include "app/Unit1.h"
#include "app/startup.h"
#include "data/query.h"
#include "receipts/Unit5.h"
#include "ui/application.h"
#include "ui/maskedit.h"
#include "ui/messages.h"
#include "ui/stringgrid.h"
#include "ui/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace sklad::testing {

// The one message of a receipt save: the counts, then each refusal on a line
// of its own.
inline QString receiptSummary(int added, int updated, const QStringList& refused = {})
{
    QString text = QStringLiteral("Сохранено строк прихода: %1 (новых записей %2, добавлено к записанным %3); "
                                  "не сохранено: %4")
                       .arg(added + updated)
                       .arg(added)
                       .arg(updated)
                       .arg(refused.size());
    if (refused.isEmpty())
        return text + u'.';
    return text + QStringLiteral(" —\n") + refused.join(u'\n');
}

// What «Сохранить» says in the accepted view.
inline QString nothingToSaveInTheAcceptedView()
{
    return QStringLiteral("В списке «Принято» нечего сохранять: он показывает уже сохранённый приход. Чтобы принять "
                          "товар, выберите кладовщика или нажмите «Поиск по накладным».");
}

class ReceiptTest : public ::testing::Test {
protected:
    void TearDown() override { app.reset(); }

    QString handoversPath() const { return folder.file(QStringLiteral("ARA.DBF")); }
    QString receiptsPath() const { return folder.file(QStringLiteral("Prin.dbf")); }
    void handovers(const std::vector<Handover>& rows) { writeHandovers(handoversPath(), rows); }
    void receiptsTable(const std::vector<Receipt>& rows) { writeReceipts(receiptsPath(), rows); }

    // Builds the six windows (the missing catalog's error is dropped).
    void start()
    {
        app = std::make_unique<ui::Application>();
        addWindows(*app);
        app->createWindows();
        ASSERT_NE(Form1, nullptr);
        ASSERT_NE(Form5, nullptr);
        w = Form5;
        messages.clear();
    }
    // The main window's "Приход": fills and shows the receipt window.
    void open()
    {
        Form1->BitBtn6->click();
        QApplication::processEvents();
    }
    // start(), open() and an active receipt window with the grid focused.
    void startShown()
    {
        start();
        open();
        ASSERT_TRUE(w->isVisible());
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        w->StringGrid1->setFocus();
        QApplication::processEvents();
    }
    // Chooses a storekeeper (1 to 5) as the user does, which refills the grid.
    void chooseStorekeeper(int number)
    {
        w->ComboBox1->setCurrentIndex(number - 1);
        emit w->ComboBox1->activated(number - 1);
        QApplication::processEvents();
    }

    ui::StringGrid* grid() const { return w->StringGrid1; }
    QString cell(int col, int row) const { return grid()->cell(col, row); }
    QStringList row(int r, int cols = 7) const
    {
        QStringList texts;
        for (int c = 0; c < cols; ++c)
            texts << cell(c, r);
        return texts;
    }
    QStringList column(int col) const
    {
        QStringList texts;
        for (int r = 1; r < grid()->rowCount(); ++r)
            texts << cell(col, r);
        return texts;
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // A key pressed and released where the focus is, as the user types it.
    void key(Qt::Key k, const QString& text = {})
    {
        QWidget* target = focused();
        ASSERT_NE(target, nullptr);
        QTest::sendKeyEvent(QTest::KeyAction::Press, target, k, text, Qt::NoModifier);
        QWidget* after = focused();
        QTest::sendKeyEvent(QTest::KeyAction::Release, after ? after : target, k, text, Qt::NoModifier);
        QApplication::processEvents();
    }
    void typeDigits(const QString& digits)
    {
        for (QChar c : digits)
            key(Qt::Key(Qt::Key_0 + (c.unicode() - u'0')), QString(c));
    }

    DataFolder folder;
    ui::RecordingMessages messages;
    std::unique_ptr<ui::Application> app;
    TForm5* w = nullptr;
};

}  // namespace sklad::testing
