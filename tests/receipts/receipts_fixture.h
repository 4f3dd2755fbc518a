#pragma once

// The receipt window as the program builds it, on a temporary data folder with
// the handovers and receipts a test writes; every message recorded.
#include "app/Unit1.h"
#include "app/startup.h"
#include "data/dbf.h"
#include "data/query.h"
#include "data/value.h"
#include "receipts/Unit5.h"
#include "support/testing.h"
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
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Texts in failure reports as text, not as code units.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace sklad::testing {

inline Value txt(const QString& t) { return Value::text(t); }
inline Value num(double n) { return Value::number(n); }
inline Value day(int d, int m = 3, int y = 2024) { return Value::date(QDate(y, m, d)); }

// One handover record of ARA.DBF.
struct Handover {
    Value shop;      // CI
    Value name;      // NCHTO
    Value quantity;  // KOL
    Value note;      // NAKL
    Value price = Value::number(10);  // OCN
};

// One receipt record of Prin.dbf.
struct Receipt {
    Value storekeeper;  // NKL
    Value note;         // NAKL
    Value name;         // NCHTO
    Value date;         // DOST
    Value handed;       // KOL
    Value accepted;     // NKOL
    Value shop;         // CI
};

// A table of `fields` at `path` with one record a row, its values in field order.
inline void writeTable(const QString& path, const std::vector<dbf::FieldDesc>& fields,
                       const std::vector<std::vector<Value>>& rows)
{
    dbf::File::create(path, fields);
    auto file = dbf::File::open(path, true);
    QByteArray all;
    for (const std::vector<Value>& values : rows) {
        QByteArray rec = file->blankRecord();
        for (size_t i = 0; i < values.size(); ++i)
            file->store(rec, int(i), values[i]);
        all += rec;
    }
    if (!all.isEmpty())
        file->appendRecords(all);
}

inline void writeHandovers(const QString& path, const std::vector<Handover>& rows)
{
    using dbf::FieldDesc;
    std::vector<std::vector<Value>> values;
    for (const Handover& h : rows)
        values.push_back({h.shop, h.name, h.quantity, h.note, h.price});
    writeTable(path,
               {FieldDesc{QStringLiteral("CI"), 'C', 3, 0, 0}, FieldDesc{QStringLiteral("NCHTO"), 'C', 60, 0, 0},
                FieldDesc{QStringLiteral("KOL"), 'N', 12, 3, 0}, FieldDesc{QStringLiteral("NAKL"), 'N', 8, 0, 0},
                FieldDesc{QStringLiteral("OCN"), 'N', 12, 2, 0}},
               values);
}

// Prin.dbf with the program's own structure.
inline void writeReceipts(const QString& path, const std::vector<Receipt>& rows)
{
    using dbf::FieldDesc;
    std::vector<std::vector<Value>> values;
    for (const Receipt& r : rows)
        values.push_back({r.storekeeper, r.note, r.name, r.date, r.handed, r.accepted, r.shop});
    writeTable(path,
               {FieldDesc{QStringLiteral("NKL"), 'N', 2, 0, 0}, FieldDesc{QStringLiteral("NAKL"), 'C', 4, 0, 0},
                FieldDesc{QStringLiteral("NCHTO"), 'C', 50, 0, 0}, FieldDesc{QStringLiteral("DOST"), 'D', 8, 0, 0},
                FieldDesc{QStringLiteral("KOL"), 'N', 10, 0, 0}, FieldDesc{QStringLiteral("NKOL"), 'N', 10, 0, 0},
                FieldDesc{QStringLiteral("CI"), 'C', 2, 0, 0}},
               values);
}

// A table read back by python3-dbfread: "NAME TYPE LENGTH DECIMALS" per field,
// then one line per record, its values joined by '|' (blank numbers "None").
struct Dump {
    QStringList fields;
    QStringList records;
};

inline Dump readBack(const QString& path)
{
    const QString script = QStringLiteral(R"(
import dbfread, sys
t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')
print(len(t.fields))
for f in t.fields:
    print(f.name, f.type, f.length, f.decimal_count)
for r in t:
    print('|'.join(str(v) for v in r.values()))
)");
    QStringList lines = runPython(script, {path}).split(u'\n');
    Dump d;
    const int n = lines.value(0).toInt();
    d.fields = lines.mid(1, n);
    d.records = lines.mid(1 + n);
    while (!d.records.isEmpty() && d.records.last().isEmpty())
        d.records.removeLast();
    return d;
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

} // namespace sklad::testing
