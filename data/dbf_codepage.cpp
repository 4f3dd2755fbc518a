/*
 * Works out which code page a table's text bytes are in and converts them to UTF-16 and back. The
 * choosers (by driver byte, by .cpg text, by byte counts) all end in byName, which builds a page
 * on first request, keeps it in a cache shared by the whole process and hands out pointers to the
 * same const object. A single-byte page carries two lookup tables, one for each direction; a UTF-8
 * page leaves them unfilled, so each conversion tests m_utf8 before touching them.
 */
#include "dbf_codepage.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

namespace sklad::dbf {

std::shared_ptr<const CodePage> CodePage::byName(const QString& name)
{
    static std::map<QString, std::shared_ptr<const CodePage>> cache;
    const auto found = cache.find(name);
    if (found != cache.end())
        return found->second;

    const QByteArray converter = name.toLatin1();
    // A name Qt rejects is not cached, so it is tried again on the next call.
    if (!QStringDecoder(converter.constData()).isValid())
        return nullptr;
    auto page = std::make_shared<CodePage>();
    page->m_name = name;
    const QString upper = name.toUpper();
    page->m_utf8 = upper == u"UTF-8" || upper == u"UTF8";
    if (!page->m_utf8) {
        // One slot for each possible UTF-16 code unit, so encodeCut can index it without a range
        // check.
        page->m_encode.assign(65536, 0);
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            // A fresh decoder for each byte keeps state or an error left by one byte from
            // affecting the next.
            QStringDecoder one(converter.constData());
            const QString s = one.decode(QByteArrayView(&byte, 1));
            const QChar c = s.size() == 1 && !one.hasError() ? s.at(0) : QChar(QChar::ReplacementCharacter);
            page->m_decode[size_t(b)] = c.unicode();
            // When two bytes decode to the same character, the lower byte wins. Undefined bytes
            // decode to U+FFFD and get no entry here, so that character cannot be encoded.
            if (c != QChar(QChar::ReplacementCharacter) && page->m_encode[c.unicode()] == 0)
                page->m_encode[c.unicode()] = static_cast<unsigned char>(b);
        }
    }
    cache[name] = page;
    return page;
}

std::shared_ptr<const CodePage> CodePage::windows1251()
{
    static const std::shared_ptr<const CodePage> page = byName(QStringLiteral("windows-1251"));
    return page;
}

std::shared_ptr<const CodePage> CodePage::dos866()
{
    static const std::shared_ptr<const CodePage> page = byName(QStringLiteral("IBM866"));
    return page;
}

std::shared_ptr<const CodePage> CodePage::byLanguageDriver(unsigned char id)
{
    // The language-driver bytes of dBASE, FoxPro and the GIS programs that
    // stand for each code page (the regional variants of the DOS ones too).
    switch (id) {
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
        return byName(QStringLiteral("IBM437"));
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37:
        return byName(QStringLiteral("IBM850"));
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
    case 0x87:
        return byName(QStringLiteral("IBM852"));
    case 0x26:
    case 0x65:
        return dos866();
    case 0xC8:
        return byName(QStringLiteral("windows-1250"));
    case 0xC9:
        return windows1251();
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        return byName(QStringLiteral("windows-1252"));
    // chooseCodePage deals with 0 before calling, so a null there means an unknown mark and the
    // table is refused.
    default:
        return nullptr;
    }
}

std::shared_ptr<const CodePage> CodePage::forUnmarked(const ByteCounts& counts)
{
    quint64 high = 0;
    quint64 letters866 = 0;
    quint64 letters1251 = 0;
    for (int b = 0x80; b < 0x100; ++b) {
        const quint64 n = counts[size_t(b)];
        high += n;
        // The two sets overlap: 0xE0 to 0xF1 count as letters in both readings, so neither share
        // alone decides.
        if (b <= 0xAF || (b >= 0xE0 && b <= 0xF1))
            letters866 += n;
        if (b >= 0xC0 || b == 0xA8 || b == 0xB8)
            letters1251 += n;
    }
    // Whole-number form of the 95 % and 50 % limits. With 200 high bytes, 190 must be DOS 866
    // letters (190 * 20 = 200 * 19) and at most 100 Windows-1251 ones. Without high > 0, a pure
    // ASCII table would pass both tests as 0 against 0.
    const bool plainly866 = high > 0 && letters866 * 20 >= high * 19 && letters1251 * 2 <= high;
    return plainly866 ? dos866() : windows1251();
}

QString CodePage::displayName() const
{
    if (m_name.startsWith(u"windows-"))
        return QStringLiteral("Windows-") + m_name.mid(8);
    if (m_name.startsWith(u"IBM"))
        return QStringLiteral("DOS ") + m_name.mid(3);
    return m_name;
}

std::shared_ptr<const CodePage> CodePage::byCpgText(const QByteArray& text)
{
    // Trimming also drops the carriage return of a Windows line ending.
    QString line = QString::fromLatin1(text).section(u'\n', 0, 0).trimmed().toUpper();
    if (line.isEmpty())
        return nullptr;
    if (line == u"UTF-8" || line == u"UTF8" || line == u"65001")
        return byName(QStringLiteral("UTF-8"));
    static const QRegularExpression number(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch m = number.match(line);
    if (m.hasMatch()) {
        const QString digits = m.captured(1);
        if (digits == u"1251")
            return windows1251();
        if (digits.size() == 4 && digits.startsWith(u"125"))
            return byName(QStringLiteral("windows-") + digits);
        if (digits.size() == 3) {
            if (auto page = byName(QStringLiteral("IBM") + digits))
                return page;
        }
        // The first run of digits in "ISO-8859-5" is 8859, so the part number is taken from after
        // the last dash, here 5.
        if (line.startsWith(u"8859") || line.startsWith(u"ISO"))
            return byName(QStringLiteral("ISO-8859-") + line.section(u'-', -1));
    }
    // Anything else is tried as a converter name itself; "KOI8-R" gets here because its only
    // digits are 8.
    return byName(line);
}

QString CodePage::decode(QByteArrayView bytes) const
{
    if (m_utf8)
        return QString::fromUtf8(bytes);
    QString out(bytes.size(), Qt::Uninitialized);
    decodeTo(reinterpret_cast<char16_t*>(out.data()), bytes.data(), bytes.size());
    return out;
}

void CodePage::appendDecoded(QString& out, const char* bytes, qsizetype size) const
{
    if (m_utf8) {
        out += QString::fromUtf8(bytes, size);
        return;
    }
    const qsizetype start = out.size();
    out.resize(start + size);
    // data() is taken after the resize, which may move the buffer.
    decodeTo(reinterpret_cast<char16_t*>(out.data()) + start, bytes, size);
}

void CodePage::decodeTo(char16_t* out, const char* bytes, qsizetype size) const
{
    // Plain char may be signed, and a byte such as 0xC0 would then give a negative index.
    const auto* src = reinterpret_cast<const unsigned char*>(bytes);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = m_decode[src[i]];
}

std::optional<QByteArray> CodePage::encode(QStringView text) const
{
    // No character needs more than 4 bytes per code unit, so this width cuts nothing short of the
    // int limit.
    return encodeCut(text, int(std::min<qsizetype>(text.size() * 4, std::numeric_limits<int>::max())));
}

std::optional<QByteArray> CodePage::encodeCut(QStringView text, int width, QString* missing) const
{
    QByteArray out;
    out.reserve(std::min<qsizetype>(width, m_utf8 ? text.size() * 3 : text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // One character: a surrogate pair stands for one outside the basic plane.
        const QChar c = text[i];
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QStringView one = text.mid(i, pair ? 2 : 1);
        char bytes[4];
        qsizetype n = 0;
        if (c.isSurrogate() && !pair) {
            n = -1;  // half a character: nothing can store it
        } else if (m_utf8) {
            const QByteArray utf8 = one.toUtf8();
            n = utf8.size();
            std::memcpy(bytes, utf8.constData(), size_t(n));
        } else if (!pair) {
            const unsigned char b = m_encode[c.unicode()];
            // Byte 0 marks a missing character, except for U+0000, whose real code it is.
            if (b != 0 || c.unicode() == 0) {
                bytes[0] = char(b);
                n = 1;
            } else {
                n = -1;
            }
        } else {
            n = -1;
        }
        // With width 5 in UTF-8, three two-byte letters stop here at 4 bytes, since 4 + 2 exceeds
        // 5.
        if (n > 0 && out.size() + n > width)
            break;  // cut here: the rest is not stored
        if (n < 0) {
            if (missing)
                *missing = one.toString();
            return std::nullopt;
        }
        out.append(bytes, n);
        if (pair)
            ++i;
        // Stopping as soon as the width is full keeps an unencodable character beyond it from
        // failing the call.
        if (out.size() >= width)
            break;
    }
    return out;
}

}  // namespace sklad::dbf
