// The save finds the catalog record and the card of each row from lookups
// built once per save. Compared here with a save that looks both up row by
// row (the catalog through a bound statement, the card through Table::locate
// by the first 50 characters of the name) on random catalogs and card files
// full of repeated names, names that extend one another, names longer than a
// card holds, blank fields and deleted cards.
#include "app_fixture.h"

#include "data/errors.h"
#include "data/query.h"
#include "ui/maskedit.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

using namespace sklad;
using namespace sklad::testing;

namespace {

struct Row {
    QString card, name, quantity, keeper;
};

QString unpadded(QString text)
{
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// The first 50 characters of a name, as a card holds it.
QString asCardHoldsIt(const QString& name)
{
    return unpadded(unpadded(name).left(50));
}

// Whether another catalog product owns the card the name would be saved on:
// of the products whose names agree in their first 50 characters, the one
// whose name is those 50 characters, or else the first in the catalog.
bool cardOfAnotherProduct(const QString& folder, const QString& name)
{
    const QString key = asCardHoldsIt(name);
    if (unpadded(name) == key)
        return false;
    Query all;
    all.setSql(QStringLiteral("Select * from ") + Query::quoted(folder + QStringLiteral("KACZCH.DBF")));
    all.open();
    QString owner;
    for (; !all.eof(); all.next()) {
        const Value stored = all.fieldByName(QStringLiteral("NCHTO")).value();  // a blank name is no name
        const QString other = stored.isNull() ? QString() : unpadded(forms::text(stored));
        if (other == key)
            return true;
        if (owner.isEmpty() && asCardHoldsIt(other) == key)
            owner = other;
    }
    return owner != unpadded(name);
}

// The save as written row by row, on the tables of the program folder: every
// row gone through, a refused one passed over, and the one message at the end.
std::vector<QString> saveRowByRow(const QString& folder, const std::vector<Row>& rows, const QString& dateText)
{
    int added = 0, changed = 0, held = 0;
    QStringList unsaved;
    Query catalog;
    Table cards;
    cards.setTableName(folder + QStringLiteral("OSGP.DBF"));
    cards.open();
    for (int i = 0; i < int(rows.size()); ++i) {
        const Row& r = rows[size_t(i)];
        auto refuse = [&](const QString& reason) {
            unsaved << QStringLiteral("строка %1 «%2»: %3").arg(i + 1).arg(r.name, reason);
        };
        const bool c = !r.card.isEmpty(), q = !r.quantity.isEmpty(), k = !r.keeper.isEmpty();
        if (!(c && q && k)) {
            if (c && !q && k)
                refuse(QStringLiteral("вы не ввели количество"));
            else if (c && q && !k)
                refuse(QStringLiteral("вы не выбрали кладовщика"));
            else if (!c && q && k)
                refuse(QStringLiteral("вы не ввели № карты"));
            else if (c || q || k)
                refuse(QStringLiteral("вы не ввели некоторые поля"));
            continue;
        }
        catalog.close();
        catalog.setSql(QStringLiteral("Select * from ") + Query::quoted(folder + QStringLiteral("KACZCH.DBF"))
                       + QStringLiteral(" where NCHTO = :p"));
        catalog.setParam(QStringLiteral("p"), Value::text(r.name));
        catalog.open();
        if (catalog.eof()) {
            refuse(QStringLiteral("товар не найден в каталоге"));
            continue;
        }
        if (cardOfAnotherProduct(folder, r.name)) {
            refuse(QStringLiteral("наименование длиннее 50 знаков совпадает с другим товаром"));
            continue;
        }
        auto from = [&](const char* f) { return catalog.fieldByName(QString::fromLatin1(f)).value(); };
        bool isNew = true;
        if (cards.locate(QStringLiteral("NCHTO"), asCardHoldsIt(r.name))) {
            const Field dost = cards.fieldByName(QStringLiteral("DOST"));
            const Field nkl = cards.fieldByName(QStringLiteral("NKL"));
            const Field ost = cards.fieldByName(QStringLiteral("OST"));
            if (!dost.isNull() && dost.asDate() == forms::toDate(dateText) && !nkl.isNull()
                && nkl.asString() == r.keeper && !ost.isNull() && ost.asFloat() == forms::toReal(r.quantity)) {
                ++held;
                continue;
            }
            cards.edit();
            isNew = false;
        } else {
            cards.insert();
        }
        try {
            cards.fieldByName(QStringLiteral("NKART")).setText(r.card);
            cards.fieldByName(QStringLiteral("DOST")).setDate(forms::toDate(dateText));
            for (const char* f : {"CHTO", "NCHTO", "OCN", "VES", "EI"})
                cards.fieldByName(QString::fromLatin1(f)).setValue(from(f));
            cards.fieldByName(QStringLiteral("NKL")).setText(r.keeper);
            cards.fieldByName(QStringLiteral("NSKL")).setText(QStringLiteral("72"));
            cards.fieldByName(QStringLiteral("OST")).setText(r.quantity);
            for (const char* f : {"CI", "KZK"})
                cards.fieldByName(QString::fromLatin1(f)).setValue(from(f));
            cards.post();
        } catch (const InvalidValueError& e) {
            cards.cancel();
            QString reason = e.message();
            while (reason.endsWith(u'.'))
                reason.chop(1);
            reason[0] = reason[0].toLower();
            refuse(reason);
            continue;
        }
        ++(isNew ? added : changed);
    }
    cards.cancel();
    cards.close();
    if (added + changed + held == 0 && unsaved.isEmpty())
        return {};
    return {balanceSummary(added, changed, held, unsaved)};
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SaveLookups : public AppTest {};

}  // namespace

TEST_F(SaveLookups, GiveWhatRowByRowLookupsGive)
{
    // Names that repeat, extend one another, differ in letter case or only by
    // a trailing blank, hold a quote, agree in their first 50 characters; some
    // are not in the catalog at all; the empty name is that of a row left by a
    // catalog fill that failed.
    const QString fifty = QStringLiteral("ГРДЕ.301000.000 Ролик направляющий d=63 с осью, вт");
    const QStringList shortNames{"",       "Болт",         "Болт М6", "болт",   "Болт М6х16", "Шайба",
                                 "Шайба ", "Гайка O'Neil", "Вал",     "Кольцо", "Ось"};
    const QStringList pool = shortNames
                             + QStringList{fifty, fifty + "улкой", fifty + "улкой М8", fifty.left(49) + " с втулкой"};
    const QStringList notInCatalog{"Ось", "Кольцо"};
    catalog({});
    start(false);
    const QString mine = folder.path() + u'/';
    QTemporaryDir otherRoot;
    const QString other = otherRoot.path() + u'/';

    for (quint32 seed = 1; seed <= 25; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        auto pick = [&](const QStringList& from) { return from.at(int(random.bounded(quint32(from.size())))); };

        for (const QString& dir : {mine, other}) {
            QFile::remove(dir + QStringLiteral("KACZCH.DBF"));
            QFile::remove(dir + QStringLiteral("OSGP.DBF"));
        }
        // Long names that agree in 50 characters refuse the second one to
        // come: they are in the catalog of every third round only, and the
        // rows mostly name products of the catalog, so that most rows are
        // written.
        const bool longNames = seed % 3 == 0;
        std::vector<Product> products;
        QStringList listed;
        for (int i = 0; i < 15; ++i) {
            QString name = pick(longNames ? pool : shortNames);
            if (notInCatalog.contains(name))
                continue;
            listed << name;
            Product p = product(name, double(random.bounded(1000u)) / 4);
            p.code = random.bounded(4u) == 0 ? Value() : Value::text(QStringLiteral("К%1").arg(i));
            p.order = random.bounded(3u) == 0 ? Value() : Value::text(QStringLiteral("З%1").arg(i));
            products.push_back(p);
        }
        writeCatalog(mine + QStringLiteral("KACZCH.DBF"), products, 80);

        form->CreateTable(QStringLiteral("\"OSGP.DBF\""),
                          QStringLiteral("NKART CHARACTER(4), DOST DATE, CHTO CHARACTER(18), NCHTO CHARACTER(50), "
                                         "OCN DECIMAL(12,2), VES DECIMAL(10,3), NKL CHARACTER(1), NSKL CHARACTER(2), "
                                         "EI CHARACTER(2), CI CHARACTER(2), OST DECIMAL(5), KZK CHARACTER(6) "));
        {
            auto file = dbf::File::open(mine + QStringLiteral("OSGP.DBF"), true);
            for (int i = 0; i < 20; ++i) {
                QByteArray rec = file->blankRecord();
                const int which = int(random.bounded(6u));
                file->store(rec, file->fieldIndex(u"NCHTO"), which == 0 ? Value() : Value::text(pick(pool)));
                file->store(rec, file->fieldIndex(u"DOST"),
                            random.bounded(4u) == 0 ? Value() : Value::date(QDate(2024, 3, 15)));
                file->store(rec, file->fieldIndex(u"NKL"), Value::text(QString::number(1 + random.bounded(2u))));
                file->store(rec, file->fieldIndex(u"OST"),
                            random.bounded(5u) == 0 ? Value() : Value::number(random.bounded(2u) ? 7 : 12));
                const quint32 index = file->append(rec);
                if (random.bounded(6u) == 0)
                    file->markDeleted(index);
            }
        }
        for (const char* table : {"KACZCH.DBF", "OSGP.DBF"})
            ASSERT_TRUE(QFile::copy(mine + QString::fromLatin1(table), other + QString::fromLatin1(table)));

        std::vector<Row> rows;
        const QStringList quantities{"", "7", "007", "12", "13"};
        const QStringList keepers{"", "1", "2", "3"};
        for (int i = 0; i < 40; ++i) {
            Row r{random.bounded(5u) == 0 ? QString() : QString::number(1 + random.bounded(9999u)),
                  random.bounded(40u) == 0 ? pick(pool) : pick(listed), pick(quantities), pick(keepers)};
            if (random.bounded(60u) == 0)
                r.quantity = QStringLiteral("123456");  // refused
            rows.push_back(r);
        }
        grid()->setRowCount(int(rows.size()));
        for (int i = 0; i < int(rows.size()); ++i) {
            grid()->setCell(1, i, rows[size_t(i)].name);
            entries(i, rows[size_t(i)].card, rows[size_t(i)].quantity, rows[size_t(i)].keeper);
        }
        form->MaskEdit1->setText(QStringLiteral("15.03.24"));

        messages.clear();
        save();
        std::vector<QString> shown;
        for (const auto& e : messages.entries())
            shown.push_back(e.kind == ui::RecordingMessages::Kind::Error ? QStringLiteral("error: ") + e.text : e.text);

        services().setProgramFolder(other);
        const std::vector<QString> expected = saveRowByRow(other, rows, QStringLiteral("15.03.24"));
        services().setProgramFolder(mine);

        EXPECT_EQ(shown, expected);
        EXPECT_EQ(bytesOf(mine + QStringLiteral("OSGP.DBF")), bytesOf(other + QStringLiteral("OSGP.DBF")));
    }
}
