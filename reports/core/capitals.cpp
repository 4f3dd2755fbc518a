/*
 * Capitalises text on a copy, shifting Latin and Russian letters by 0x20 and replacing ё
 * separately, outside that range.
 */
#include "capitals.h"

namespace sklad {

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

}  // namespace sklad
