#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <vector>

namespace sklad::dbf {

// The code page of a table's texts. Single-byte code pages go through tables
// built once from Qt's converters (fast, and a character the code page lacks
// becomes '?'); UTF-8 goes through Qt's converters.
class CodePage {
public:
    // A code page by its converter name ("windows-1251", "IBM866", "UTF-8");
    // null when Qt does not know the name.
    static std::shared_ptr<const CodePage> byName(const QString& name);
    static std::shared_ptr<const CodePage> windows1251();

    // The code page a table's language-driver byte (byte 29 of the header)
    // names; null for a byte that names none we recognise.
    static std::shared_ptr<const CodePage> byLanguageDriver(unsigned char id);
    // The code page named by the first line of a .cpg file ("1251", "CP1251",
    // "ANSI 1251", "866", "UTF-8"); null when the text names none we know.
    static std::shared_ptr<const CodePage> byCpgText(const QByteArray& text);

    const QString& name() const { return m_name; }
    bool isUtf8() const { return m_utf8; }

    QString decode(QByteArrayView bytes) const;
    // Appends the decoded bytes to `out` (no allocation once `out` has grown).
    void appendDecoded(QString& out, const char* bytes, qsizetype size) const;
    QByteArray encode(QStringView text) const;
    // Encodes and cuts to at most `width` bytes without splitting a character.
    QByteArray encodeCut(QStringView text, int width) const;

private:
    // Single-byte code pages: `size` code units into `out`.
    void decodeTo(char16_t* out, const char* bytes, qsizetype size) const;
    QString m_name;
    bool m_utf8 = false;
    std::array<char16_t, 256> m_decode{};
    std::vector<unsigned char> m_encode;  // code unit -> byte; 0 = not in the code page
};

} // namespace sklad::dbf
