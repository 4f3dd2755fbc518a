#include "balances.h"

#include "data/query.h"
#include "data/tables.h"

#include <vector>

namespace sklad {

QStringList balancesHeaders()
{
    return {QStringLiteral("№ карт."),    QStringLiteral("Цех-сдатчик ЧТО"),
            QStringLiteral("Дата ост."),  QStringLiteral("Код заказа"),
            QStringLiteral("Код ЧТО"),    QStringLiteral("Наименование ЧТО"),
            QStringLiteral("Цена"),       QStringLiteral("Вес"),
            QStringLiteral("№ кладовщ."), QStringLiteral("№ склада"),
            QStringLiteral("Ед. изм."),   QStringLiteral("Кол-во на остатке")};
}

QList<int> balancesColumnWidths()
{
    return {44, 92, 64, 92, 112, 304, 64, 64, 66, 54, 46, 96};
}

QString balancesSql(std::optional<int> storekeeper)
{
    QString sql = QStringLiteral("Select * from 'OSGP.DBF'");
    if (storekeeper)
        sql += QStringLiteral(" where NKL = '") + QString::number(*storekeeper) + u'\'';
    return sql;
}

void fillBalances(TextTable& grid, Query& query, std::optional<int> storekeeper)
{
    grid.setColumnCount(BalancesColumnCount);
    grid.setRow(0, balancesHeaders());

    query.close();
    query.setSql(balancesSql(storekeeper));
    query.open();

    const qint64 count = query.recordCount();
    grid.setRowCount(int(count + 1));

    // The fields of columns 0 to 9 in column order, then OST for column 11,
    // looked up once. A blank field (a card saved from a catalog record with
    // a blank order code) shows as an empty cell; a value that does not
    // convert stops the filling.
    namespace field = tables::field;
    std::vector<Field> fields;
    for (QLatin1StringView name : {field::NKART, field::CI, field::DOST, field::KZK, field::CHTO, field::NCHTO,
                                   field::OCN, field::VES, field::NKL, field::NSKL, field::OST})
        fields.push_back(query.fieldByName(name));
    const auto text = [](const Field& f) { return f.isNull() ? QString() : f.asString(); };
    const QString unit = QStringLiteral("шт");
    for (qint64 r = 1; r <= count; ++r) {
        const int row = int(r);
        for (int c = 0; c < BalancesUnit; ++c)
            grid.setCell(c, row, text(fields[size_t(c)]));
        grid.setCell(BalancesUnit, row, unit);
        grid.setCell(BalancesQuantity, row, text(fields.back()));
        query.next();
    }
}

}  // namespace sklad
