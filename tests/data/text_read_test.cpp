// Reading fields as text: texts must give what the code page's own converter
// gives, for every byte value, every mix of bytes and every field width, and
// stored numbers their general form.
#include "data/dbf.h"
#include "data/dbf_codepage.h"
#include "data/errors.h"
#include "data/value.h"
#include "support/testing.h"

#include <QFile>
#include <QStringDecoder>

#include <cstring>

using namespace sklad;

namespace {

using dbf::field;

// The reference decoding: each byte through Qt's converter on its own, a
// byte the code page lacks giving the replacement character.
QString referenceDecode(const QByteArray& bytes, const char* codePage)
{
    QString out;
    for (const char byte : bytes) {
        QStringDecoder one(codePage);
        const QString s = one.decode(QByteArrayView(&byte, 1));
        out += s.size() == 1 && !one.hasError() ? s.at(0) : QChar(QChar::ReplacementCharacter);
    }
    return out;
}

// A little generator of the same bytes on every run.
struct Random {
    quint64 state = 2024;
    int below(int n)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int((state >> 33) % quint64(n));
    }
};

// Bytes of one of the three ranges the decoding treats apart: ASCII,
// 0x80..0xBF (through the table), 0xC0..0xFF (the Cyrillic block).
char byteOfRange(Random& rnd, int range)
{
    switch (range) {
    case 0:
        return char(0x21 + rnd.below(0x5F));
    case 1:
        return char(0x80 + rnd.below(0x40));
    default:
        return char(0xC0 + rnd.below(0x40));
    }
}

// Texts of `length` bytes: mostly Cyrillic and ASCII, sometimes a byte of
// the middle range, sometimes spaces inside.
QByteArray mixedText(Random& rnd, int length)
{
    QByteArray text;
    const int irregularEvery = 1 + rnd.below(40);
    for (int i = 0; i < length; ++i) {
        const int pick = rnd.below(irregularEvery);
        text += pick == 0 ? byteOfRange(rnd, 1) : rnd.below(8) == 0 ? ' ' : byteOfRange(rnd, rnd.below(2) ? 0 : 2);
    }
    return text;
}

QByteArray withoutPadding(QByteArray bytes)
{
    while (!bytes.isEmpty() && (bytes.back() == ' ' || bytes.back() == '\0'))
        bytes.chop(1);
    return bytes;
}

TEST(TextRead, CodePagesDecodeEveryByteAtEveryPlaceAsTheirConverter)
{
    struct Case {
        const char* name;
    };
    const Case cases[] = {{"windows-1251"}, {"IBM866"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = dbf::CodePage::byName(QString::fromLatin1(c.name));
        ASSERT_TRUE(page);
        // All 256 values, then the same run shifted so each value meets each
        // place of a 16-byte piece.
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all += char(b);
        for (int shift = 0; shift < 16; ++shift) {
            const QByteArray bytes = all.mid(shift) + all.left(shift);
            ASSERT_EQ(page->decode(bytes), referenceDecode(bytes, c.name)) << "shift " << shift;
        }
        // Pieces of one range each, in every order, cut at every length.
        Random rnd;
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes;
            const int pieces = 1 + rnd.below(5);
            for (int k = 0; k < pieces; ++k) {
                const int range = rnd.below(3);
                for (int i = 0; i < 16; ++i)
                    bytes += byteOfRange(rnd, rnd.below(16) == 0 ? rnd.below(3) : range);
            }
            bytes.truncate(1 + rnd.below(int(bytes.size())));
            ASSERT_EQ(page->decode(bytes), referenceDecode(bytes, c.name)) << "round " << round;
            // Appending to a text that is there already.
            QString out = QStringLiteral("x");
            page->appendDecoded(out, bytes.constData(), bytes.size());
            ASSERT_EQ(out, u'x' + referenceDecode(bytes, c.name)) << "round " << round;
        }
    }
}

// A table with text fields of every width from 1 to 50 and a few longer,
// its records filled with mixed bytes, read by the code page the table names.
TEST(TextRead, TextFieldsOfEveryWidthReadAsTheConverterDecodes)
{
    sklad::testing::DataFolder folder;
    std::vector<dbf::FieldDesc> fields;
    std::vector<int> widths;
    for (int w = 1; w <= 50; ++w)
        widths.push_back(w);
    for (int w : {63, 64, 65, 100, 200, 254})
        widths.push_back(w);
    for (int w : widths)
        fields.push_back({QStringLiteral("C%1").arg(w), 'C', w, 0, 0});
    // A short field ends the record.
    fields.push_back(field("LAST", 'C', 3));

    struct Case {
        const char* file;
        const char* codePage;  // the converter name
        char languageByte;     // 0: no change to the created table's mark
        const char* cpg;       // the .cpg file's text, or nullptr
    };
    const Case cases[] = {
        {"T1251.DBF", "windows-1251", 0, nullptr},
        {"T866.DBF", "IBM866", char(0x26), nullptr},
        {"TUTF.DBF", "UTF-8", 0, "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = folder.file(QString::fromLatin1(c.file));
        dbf::File::create(path, fields);
        if (c.languageByte) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(29);
            f.write(&c.languageByte, 1);
        }
        if (c.cpg) {
            QFile f(folder.file(QString::fromLatin1(c.file).replace(QStringLiteral(".DBF"), QStringLiteral(".cpg"))));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.cpg);
        }
        const bool utf8 = std::strcmp(c.codePage, "UTF-8") == 0;
        auto file = dbf::File::open(path, true);
        Random rnd;
        std::vector<QByteArray> stored;  // field bytes record after record
        for (int r = 0; r < 200; ++r) {
            QByteArray record = file->blankRecord();
            for (size_t k = 0; k < fields.size(); ++k) {
                const dbf::FieldDesc& f = file->fields()[k];
                // Blank, full, or shorter and padded with spaces or NULs.
                const int kind = rnd.below(5);
                const int length = kind == 0 ? 0 : kind == 1 ? f.length : rnd.below(f.length + 1);
                QByteArray text = mixedText(rnd, length);
                if (utf8) {
                    // Cyrillic in UTF-8: bytes 0xD0 and 0xD1 that the Windows-1251 way would widen.
                    text = QStringLiteral("Болт М6х16 ст.45 Шестерня d=63 ё").toUtf8().left(length);
                    while (!text.isEmpty() && (uchar(text.back()) & 0xC0) == 0x80)
                        text.chop(1);
                    if (!text.isEmpty() && uchar(text.back()) >= 0xC0)
                        text.chop(1);
                }
                QByteArray bytes = text + QByteArray(f.length - text.size(), rnd.below(4) == 0 ? '\0' : ' ');
                std::memcpy(record.data() + f.offset, bytes.constData(), size_t(f.length));
                stored.push_back(bytes);
            }
            file->append(record);
        }
        for (quint32 r = 0; r < file->recordCount(); ++r) {
            const char* rec = file->record(r);
            for (size_t k = 0; k < fields.size(); ++k) {
                const int field = int(k);
                const QByteArray text = withoutPadding(stored[r * fields.size() + k]);
                const QString expected = text.isEmpty() ? QString()
                                         : utf8         ? QString::fromUtf8(text)
                                                        : referenceDecode(text, c.codePage);
                const QString got = forms::text(file->value(rec, field));
                ASSERT_EQ(got.isNull(), expected.isNull())
                    << "record " << r << " field " << fields[k].name.toStdString();
                ASSERT_EQ(got, expected) << "record " << r << " field " << fields[k].name.toStdString();
                ASSERT_EQ(file->text(rec, field), expected);
            }
        }
    }
}

// Numbers as they are stored by this program and by others, each read as
// text in the general form, and the texts that matter spelled out.
TEST(TextRead, StoredNumbersReadInTheGeneralForm)
{
    sklad::testing::DataFolder folder;
    const QString path = folder.file("NUM.DBF");
    dbf::File::create(path,
                      {field("A", 'N', 8, 2), field("B", 'N', 10, 0), field("C", 'N', 16, 0), field("D", 'N', 12, 3)});
    auto file = dbf::File::open(path, true);
    struct Case {
        int field;
        const char* stored;
        const char* expected;  // nullptr: blank
    };
    const Case cases[] = {
        {0, "   12.30", "12,3"},
        {0, "   -7.05", "-7,05"},
        {0, "    0.50", "0,5"},
        {0, "   -0.50", "-0,5"},
        {0, "    0.00", "0"},
        {0, "   -0.00", "0"},
        {0, "  100.00", "100"},
        {0, "12345.67", "12345,67"},
        {0, "     .50", "0,5"},
        {0, "    -.50", "-0,5"},
        {0, "  007.50", "7,5"},
        {0, "   +1.50", "1,5"},
        {0, "    1,50", "1,5"},
        {0, "1.5     ", "1,5"},
        {0, "        ", nullptr},
        {0, "********", nullptr},
        {0, "  12.3  ", "12,3"},
        {0, "    12.3", "12,3"},
        {1, "        42", "42"},
        {1, "       -42", "-42"},
        {1, "         0", "0"},
        {1, "        -0", "0"},
        {1, "0000000042", "42"},
        {1, "9999999999", "9999999999"},
        {1, "      1e10", "10000000000"},
        {2, "1234567890123456", "1234567890123460"},
        {2, "         1234567", "1234567"},
        {3, "    -123.450", "-123,45"},
        {3, "       0.001", "0,001"},
        {3, "12345678.125", "12345678,125"},
        {3, "       0.100", "0,1"},
    };
    for (const Case& c : cases) {
        QByteArray record = file->blankRecord();
        const dbf::FieldDesc& f = file->fields()[size_t(c.field)];
        ASSERT_EQ(int(std::strlen(c.stored)), f.length) << c.stored;
        std::memcpy(record.data() + f.offset, c.stored, size_t(f.length));
        const QString got = forms::text(file->value(record.constData(), c.field));
        if (!c.expected) {
            EXPECT_TRUE(got.isNull()) << c.stored;
            continue;
        }
        EXPECT_EQ(got.toStdString(), c.expected) << "[" << c.stored << "]";
    }

    // The separator is the user's at the moment of the read.
    QByteArray record = file->blankRecord();
    std::memcpy(record.data() + file->fields()[0].offset, "   12.30", 8);
    RegionalSettings dot = RegionalSettings::russian();
    dot.decimalSeparator = u'.';
    services().setRegional(dot);
    const QString withDot = forms::text(file->value(record.constData(), 0));
    sklad::testing::pinRussianSettings();
    EXPECT_EQ(withDot, QStringLiteral("12.3"));
    EXPECT_EQ(forms::text(file->value(record.constData(), 0)), QStringLiteral("12,3"));
}

}  // namespace
