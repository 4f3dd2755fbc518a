#include "dbf_codepage.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <map>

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
    decodeTo(reinterpret_cast<char16_t*>(out.data()) + start, bytes, size);
}

void CodePage::decodeTo(char16_t* out, const char* bytes, qsizetype size) const
{
    const auto* src = reinterpret_cast<const unsigned char*>(bytes);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = m_decode[src[i]];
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
