#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace sklad::dbf {

// The code page of a table's texts. Single-byte code pages go through tables
// built once from Qt's converters; UTF-8 goes through Qt's converters.
class CodePage {
public:
    // A code page by its converter name ("windows-1251", "IBM866", "UTF-8");
    // null when Qt does not know the name.
    static std::shared_ptr<const CodePage> byName(const QString& name);
    static std::shared_ptr<const CodePage> windows1251();
    static std::shared_ptr<const CodePage> dos866();

    // The code page a table's language-driver byte (byte 29 of the header)
    // names: the dBASE marks of DOS 437, 850, 852 and 866 and of Windows
    // 1250, 1251 and 1252. Null for 0 (no mark) and for any other byte.
    static std::shared_ptr<const CodePage> byLanguageDriver(unsigned char id);
    // The code page named by the first line of a .cpg file ("1251", "CP1251",
    // "ANSI 1251", "866", "UTF-8"); null when the text names none we know.
    static std::shared_ptr<const CodePage> byCpgText(const QByteArray& text);

    // How often each byte value occurs in a table's text fields.
    using ByteCounts = std::array<quint64, 256>;
    // The code page of a table whose header names none and that has no .cpg
    // file: DOS 866 when its texts are plainly DOS 866 Cyrillic, otherwise
    // Windows-1251. Only the bytes from 0x80 on tell the two apart (below, both
    // are ASCII). "Plainly" is: at least 95 % of those bytes are Russian
    // letters when read as DOS 866 (0x80-0xAF, 0xE0-0xF1), and at most half of
    // them are when read as Windows-1251 (0xC0-0xFF, 0xA8, 0xB8).
    //
    // Why it holds: in DOS 866 text every letter falls into the first set, while
    // read as Windows-1251 its capitals (0x80-0x9F) and its letters а-п
    // (0xA0-0xAF, some 70 % of running lower-case Russian) are punctuation and
    // symbols, so no more than about 40 % read as letters. Windows-1251 text
    // reads as letters almost wholly in its own code page, and as DOS 866 its
    // capitals are box-drawing characters and its letters т-я symbols, so it
    // stays far below 95 % (some 80 % for lower-case text, nothing for
    // capitals). A table with no byte from 0x80 on is Windows-1251.
    static std::shared_ptr<const CodePage> forUnmarked(const ByteCounts& counts);

    // The converter's name ("windows-1251", "IBM866") and the name shown to
    // people ("Windows-1251", "DOS 866").
    const QString& name() const { return m_name; }
    QString displayName() const;
    bool isUtf8() const { return m_utf8; }

    QString decode(QByteArrayView bytes) const;
    // Appends the decoded bytes to `out` (no allocation once `out` has grown).
    void appendDecoded(QString& out, const char* bytes, qsizetype size) const;
    // The text in this code page; empty when the code page lacks one of its
    // characters (no character is ever replaced).
    std::optional<QByteArray> encode(QStringView text) const;
    // The same cut to at most `width` bytes without splitting a character; a
    // character the code page lacks counts only within the part kept. It is
    // given in `missing` when the text cannot be encoded.
    std::optional<QByteArray> encodeCut(QStringView text, int width, QString* missing = nullptr) const;

private:
    // Single-byte code pages: `size` code units into `out`.
    void decodeTo(char16_t* out, const char* bytes, qsizetype size) const;
    QString m_name;
    bool m_utf8 = false;
    std::array<char16_t, 256> m_decode{};
    std::vector<unsigned char> m_encode;  // code unit -> byte; 0 = not in the code page
};

}  // namespace sklad::dbf
