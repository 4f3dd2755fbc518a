#include "dbf_codepage.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sklad::dbf {

std::shared_ptr<const CodePage> CodePage::byName(const QString& name)
{
    static std::map<QString, std::shared_ptr<const CodePage>> cache;
    const auto found = cache.find(name);
    if (found != cache.end())
        return found->second;

    QStringDecoder decoder(name.toLatin1().constData());
    if (!decoder.isValid())
        return nullptr;
    auto page = std::make_shared<CodePage>();
    page->m_name = name;
    const QString upper = name.toUpper();
    page->m_utf8 = upper == u"UTF-8" || upper == u"UTF8";
    if (!page->m_utf8) {
        page->m_encode.assign(65536, 0);
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            QStringDecoder one(name.toLatin1().constData());
            const QString s = one.decode(QByteArrayView(&byte, 1));
            const QChar c = s.size() == 1 && !one.hasError() ? s.at(0) : QChar(QChar::ReplacementCharacter);
            page->m_decode[size_t(b)] = c.unicode();
            if (c != QChar(QChar::ReplacementCharacter) && page->m_encode[c.unicode()] == 0)
                page->m_encode[c.unicode()] = static_cast<unsigned char>(b);
        }
    }
    if (!page->m_utf8) {
        bool block = true;
        for (int b = 0; b < 256; ++b) {
            if (b < 0x80)
                block = block && page->m_decode[size_t(b)] == char16_t(b);
            else if (b >= 0xC0)
                block = block && page->m_decode[size_t(b)] == char16_t(b + 0x350);
        }
        page->m_cyrillicBlock = block;
    }
    cache[name] = page;
    return page;
}

std::shared_ptr<const CodePage> CodePage::windows1251()
{
    static const std::shared_ptr<const CodePage> page = byName(QStringLiteral("windows-1251"));
    return page;
}

std::shared_ptr<const CodePage> CodePage::byLanguageDriver(unsigned char id)
{
    switch (id) {
    case 0xC9:
        return windows1251();
    case 0x26:
    case 0x65:
        return byName(QStringLiteral("IBM866"));
    default:
        return nullptr;
    }
}

std::shared_ptr<const CodePage> CodePage::byCpgText(const QByteArray& text)
{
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
        if (line.startsWith(u"8859") || line.startsWith(u"ISO"))
            return byName(QStringLiteral("ISO-8859-") + line.section(u'-', -1));
    }
    return byName(line);
}

QString CodePage::decode(QByteArrayView bytes) const
{
    if (m_utf8)
        return QString::fromUtf8(bytes);
    QString out;
    appendDecoded(out, bytes.data(), bytes.size());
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
    decodeInto(reinterpret_cast<char16_t*>(out.data()) + start, bytes, size);
}

void CodePage::decodeInto(char16_t* dst, const char* bytes, qsizetype size) const
{
    const auto* src = reinterpret_cast<const unsigned char*>(bytes);
    qsizetype i = 0;
#if defined(__SSE2__)
    if (m_cyrillicBlock) {
        const __m128i zero = _mm_setzero_si128();
        const __m128i x80 = _mm_set1_epi8(char(0x80));
        const __m128i x3f = _mm_set1_epi8(0x3F);
        const __m128i xbf = _mm_set1_epi16(0xBF);
        const __m128i delta = _mm_set1_epi16(0x350);
        // 16 bytes widened at once; false when one of them needs the table.
        auto block = [&](qsizetype at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
            // Bytes 0x80..0xBF map irregularly.
            const __m128i t = _mm_sub_epi8(v, x80);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(t, x3f), t)))
                return false;
            __m128i lo = _mm_unpacklo_epi8(v, zero);
            __m128i hi = _mm_unpackhi_epi8(v, zero);
            lo = _mm_add_epi16(lo, _mm_and_si128(_mm_cmpgt_epi16(lo, xbf), delta));
            hi = _mm_add_epi16(hi, _mm_and_si128(_mm_cmpgt_epi16(hi, xbf), delta));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at + 8), hi);
            return true;
        };
        for (; i + 16 <= size; i += 16) {
            if (!block(i)) {
                for (int k = 0; k < 16; ++k)
                    dst[i + k] = m_decode[src[i + k]];
            }
        }
        // The rest as the last 16 bytes, over some already done again.
        if (i < size && size >= 16 && block(size - 16))
            i = size;
        if (i + 8 <= size) {
            // Eight more bytes the same way.
            const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i));
            const __m128i t = _mm_sub_epi8(v, x80);
            const __m128i irregular = _mm_cmpeq_epi8(_mm_min_epu8(t, x3f), t);
            if ((_mm_movemask_epi8(irregular) & 0xFF) == 0) {
                __m128i lo = _mm_unpacklo_epi8(v, zero);
                lo = _mm_add_epi16(lo, _mm_and_si128(_mm_cmpgt_epi16(lo, xbf), delta));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), lo);
                i += 8;
            }
        }
    }
#endif
    for (; i < size; ++i)
        dst[i] = m_decode[src[i]];
}

QByteArray CodePage::encode(QStringView text) const
{
    if (m_utf8)
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A character outside the basic plane is one character: one '?'.
        if (text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())
            continue;
        const unsigned char b = m_encode[c];
        out += (b == 0 && c != 0) ? '?' : char(b);
    }
    return out;
}

QByteArray CodePage::encodeCut(QStringView text, int width) const
{
    QByteArray bytes = encode(text);
    if (bytes.size() <= width)
        return bytes;
    if (m_utf8) {
        qsizetype cut = width;
        // Never end inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        bytes.truncate(cut);
    } else {
        bytes.truncate(width);
    }
    return bytes;
}

} // namespace sklad::dbf
