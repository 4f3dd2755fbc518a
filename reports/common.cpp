#include "reports/common.h"

#include "reports/core/texttable.h"
#include "ui/stringgrid.h"

namespace sklad {

QStringList storekeeperList()
{
    return {QStringLiteral("1. Волынская Т.Г."), QStringLiteral("2. Мельничук О.Д."),
            QStringLiteral("3. Яровая Л.Ф."), QStringLiteral("4. Беляк Ж.Р."),
            QStringLiteral("5. Дронь Ц.Ш.")};
}

void showInGrid(const TextTable& table, ui::StringGrid& grid)
{
    grid.setRowCount(table.rowCount());
    for (int row = 0; row < table.rowCount(); ++row)
        for (int col = 0; col < table.columnCount(); ++col)
            grid.setCell(col, row, table.cell(col, row));
}

QString windowsCapitals(const QString& text)
{
    QString result = text;
    for (QChar& ch : result) {
        const char16_t c = ch.unicode();
        if ((c >= u'a' && c <= u'z') || (c >= u'а' && c <= u'я'))
            ch = QChar(char16_t(c - 0x20));
        else if (c == u'ё')
            ch = QChar(u'Ё');
    }
    return result;
}

} // namespace sklad
