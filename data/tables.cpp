#include "tables.h"

namespace sklad::tables {

QStringList storekeeperList()
{
    return {QStringLiteral("1. Волынская Т.Г."), QStringLiteral("2. Мельничук О.Д."),
            QStringLiteral("3. Яровая Л.Ф."), QStringLiteral("4. Беляк Ж.Р."),
            QStringLiteral("5. Дронь Ц.Ш.")};
}

} // namespace sklad::tables
