#include "dbf.h"

#include "dbf_codepage.h"
#include "dbf_lock.h"
#include "errors.h"
#include "services.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#include <tmmintrin.h>
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sklad::dbf {

namespace {

constexpr int kHeaderFixed = 32;
constexpr int kDescriptorSize = 32;
constexpr qint64 kChunkBytes = 1 << 20;  // sequential reads go in 1 MiB pieces

QString damaged(const QString& path, const QString& reason)
{
    return QStringLiteral("Файл %1: таблица повреждена (%2)").arg(QDir::toNativeSeparators(path), reason);
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

quint32 readLe32(const unsigned char* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

quint16 readLe16(const unsigned char* p)
{
    return quint16(p[0] | (p[1] << 8));
}

void writeLe32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

void writeLe16(char* p, quint16 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

// Reads up to `size` bytes at `offset`; returns how many were read (fewer at
// the end of the file), or -1 on an error.
qint64 readAt(int fd, char* buf, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buf + done, size_t(size - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

bool writeAt(int fd, const char* buf, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, buf + done, size_t(size - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

bool isKnownVersion(unsigned char v)
{
    switch (v) {
    case 0x03: // dBASE III / IV without memo
    case 0x83: // dBASE III with memo
    case 0x8B: // dBASE IV with memo
    case 0x30: // FoxPro
    case 0x31: // FoxPro with autoincrement
    case 0xF5: // FoxPro with memo
    case 0x43:
    case 0x63:
    case 0xCB:
    case 0xFB:
        return true;
    default:
        return false;
    }
}

bool isNumeric(char type)
{
    return type == 'N' || type == 'F';
}

// Field bytes without leading and trailing spaces and NULs.
QByteArrayView trimmedField(QByteArrayView raw)
{
    qsizetype b = 0;
    qsizetype e = raw.size();
    while (b < e && (raw[b] == ' ' || raw[b] == '\0'))
        ++b;
    while (e > b && (raw[e - 1] == ' ' || raw[e - 1] == '\0'))
        --e;
    return raw.sliced(b, e - b);
}

// The length of a text field's bytes without the trailing spaces and NULs
// that pad it; 16 bytes at a time where the padding is long.
int paddedLength(const char* p, int len)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i zero = _mm_setzero_si128();
    while (len >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + len - 16));
        const int pad = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, zero)));
        if (pad != 0xFFFF) {
            // The highest byte that is not padding ends the text.
            const int notPad = ~pad & 0xFFFF;
            return len - 16 + (31 - __builtin_clz(unsigned(notPad))) + 1;
        }
        len -= 16;
    }
#endif
    while (len > 0 && (p[len - 1] == ' ' || p[len - 1] == '\0'))
        --len;
    return len;
}

#if defined(__x86_64__)
#define SKLAD_FAST_FIELDS 1
// Fast paths for fields of at most 16 bytes: the field is looked at through a
// 16-byte window of its record, and blanks, padding, digits and the point are
// found with bit masks instead of byte loops; the wanted bytes are moved into
// place with one shuffle (SSSE3, checked at run time).
#define SKLAD_SSSE3 __attribute__((target("ssse3"), always_inline)) inline
#define SKLAD_SSSE3_LAMBDA __attribute__((target("ssse3"), always_inline))

struct Window {
    __m128i bytes;
    int shift;          // position of the field's first byte in the window
    unsigned fieldMask; // the window bytes that belong to the field
};

bool haveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// Shuffle masks that move byte n of a register to byte 0 (zeros shifted in).
struct ShiftMasks {
    alignas(16) unsigned char m[17][16];
    constexpr ShiftMasks() : m{}
    {
        for (int n = 0; n <= 16; ++n)
            for (int i = 0; i < 16; ++i)
                m[n][i] = i + n < 16 ? static_cast<unsigned char>(i + n) : 0x80;
    }
};
constexpr ShiftMasks kShiftMasks;

SKLAD_SSSE3 __m128i shiftDown(__m128i v, int n)
{
    return _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(kShiftMasks.m[n])));
}

SKLAD_SSSE3 unsigned maskOf(__m128i eq)
{
    return unsigned(_mm_movemask_epi8(eq));
}

// The bytes that pad a text: spaces and NULs.
SKLAD_SSSE3 unsigned padOf(__m128i v)
{
    return maskOf(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_setzero_si128())));
}

// The bytes 0x80..0xBF, which the Windows-1251 block does not cover.
SKLAD_SSSE3 __m128i irregularBytes(__m128i v)
{
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(char(0x80)));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(0x3F)), t);
}

SKLAD_SSSE3 unsigned bitsBetween(int from, int to)  // bits [from, to)
{
    return ((1u << to) - 1u) & ~((1u << from) - 1u);
}

// Widens 16 bytes to 16 code units at out (Windows-1251 block mapping), the
// code units '.' and ',' replaced by `point` when it is not 0.
SKLAD_SSSE3 void widenTo(__m128i v, char16_t* out, char16_t point)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i xbf = _mm_set1_epi16(0xBF);
    const __m128i delta = _mm_set1_epi16(0x350);
    __m128i lo = _mm_unpacklo_epi8(v, zero);
    __m128i hi = _mm_unpackhi_epi8(v, zero);
    lo = _mm_add_epi16(lo, _mm_and_si128(_mm_cmpgt_epi16(lo, xbf), delta));
    hi = _mm_add_epi16(hi, _mm_and_si128(_mm_cmpgt_epi16(hi, xbf), delta));
    if (point) {
        const __m128i dot = _mm_set1_epi16('.');
        const __m128i comma = _mm_set1_epi16(',');
        const __m128i sep = _mm_set1_epi16(short(point));
        const __m128i mlo = _mm_or_si128(_mm_cmpeq_epi16(lo, dot), _mm_cmpeq_epi16(lo, comma));
        const __m128i mhi = _mm_or_si128(_mm_cmpeq_epi16(hi, dot), _mm_cmpeq_epi16(hi, comma));
        lo = _mm_or_si128(_mm_andnot_si128(mlo, lo), _mm_and_si128(mlo, sep));
        hi = _mm_or_si128(_mm_andnot_si128(mhi, hi), _mm_and_si128(mhi, sep));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), hi);
}

// The text of a short C field: its length, -1 for a blank field, -2 when the
// bytes need the code page's table. Writes 16 code units (out has room).
SKLAD_SSSE3 int shortText(const Window& w, char16_t* out)
{
    const unsigned content = w.fieldMask & ~padOf(w.bytes);
    if (content == 0)
        return -1;
    const int end = 32 - __builtin_clz(content);
    if (maskOf(irregularBytes(w.bytes)) & bitsBetween(w.shift, end))
        return -2;
    widenTo(shiftDown(w.bytes, w.shift), out, 0);
    return end - w.shift;
}

// The general form of a short N field: its length, -1 for a blank field
// (spaces and NULs; '*' goes the slow way), -2 for the slow path. Writes up
// to 18 code units.
SKLAD_SSSE3 int shortNumber(const Window& w, char16_t sep, char16_t* out)
{
    const __m128i v = w.bytes;
    const unsigned content = w.fieldMask & ~padOf(v);
    if (content == 0)
        return -1;
    const int b = __builtin_ctz(content);
    const int e = 32 - __builtin_clz(content);
    const unsigned range = bitsBetween(b, e);
    if (content != range)
        return -2;
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const unsigned digits = maskOf(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)) & range;
    const unsigned points = maskOf(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')),
                                                _mm_cmpeq_epi8(v, _mm_set1_epi8(',')))) & range;
    const unsigned minus = maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8('-'))) & range;
    const unsigned plus = maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8('+'))) & range;
    const unsigned signs = minus | plus;
    if ((digits | points | signs) != range || (signs & ~(1u << b)) || (points & (points - 1)) || digits == 0)
        return -2;
    const int ds = b + (signs ? 1 : 0);
    const int P = points ? __builtin_ctz(points) : e;
    const unsigned nonZero = digits & ~maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8('0')));
    const unsigned nzInt = nonZero & bitsBetween(ds, P);
    const unsigned nzFrac = points ? nonZero & bitsBetween(P + 1, e) : 0u;
    const int i0 = nzInt ? __builtin_ctz(nzInt) : P;
    const int fracEnd = nzFrac ? 32 - __builtin_clz(nzFrac) : P;
    const int intLen = P - i0;
    const int fracLen = fracEnd > P ? fracEnd - P - 1 : 0;
    const int significant = intLen > 0 ? intLen + fracLen : (nzFrac ? fracEnd - __builtin_ctz(nzFrac) : 0);
    // A number below one starts with the stored zero before the point
    // ("0.35"); one stored without it (".35") goes the slow way.
    const bool zeroBefore = P > ds && ((digits >> (P - 1)) & 1u);
    if (significant > 15 || (intLen == 0 && !zeroBefore))
        return -2;
    // No data-dependent jumps from here: the sign is written always and
    // kept only for a number other than zero.
    out[0] = u'-';
    const int k = (minus != 0) & (significant != 0);
    const int from = intLen ? i0 : P - 1;
    const int to = fracLen ? fracEnd : P;
    widenTo(shiftDown(v, from), out + k, sep);
    return k + (to - from);
}

#endif

QString latin(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.data(), bytes.size());
}

[[noreturn]] void failNumber(QByteArrayView text)
{
    throw ConversionError(QStringLiteral("'%1' is not a valid floating point value").arg(latin(text)));
}

[[noreturn]] void failDate(QByteArrayView text)
{
    throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(latin(text)));
}

// A stored number. Other programs write a decimal point; a decimal comma
// (written by programs that format numbers by the user's locale) is read too.
double parseNumber(QByteArrayView text)
{
    char buf[64];
    if (text.size() >= qsizetype(sizeof buf))
        failNumber(text);
    qsizetype n = 0;
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    bool digits = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == ',')
            c = '.';
        else if (c != '.' && c != 'e' && c != 'E' && c != '-' && c != '+')
            failNumber(text);
        buf[n++] = c;
    }
    if (!digits)
        failNumber(text);
    double value = 0;
    const auto res = std::from_chars(buf, buf + n, value);
    if (res.ec != std::errc() || res.ptr != buf + n || !std::isfinite(value))
        failNumber(text);
    return negative ? -value : value;
}

// Writes the general form straight from a stored decimal text (spaces and
// NULs around already cut off) when it has at most 15 significant digits:
// then the double it spells prints back the same digits. Returns the length
// written, or -1 when the slow path is needed.
int generalFromText(const char* text, int size, char16_t sep, char16_t* out)
{
    int i = 0;
    bool negative = false;
    if (i < size && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int intBegin = i;
    while (i < size && unsigned(text[i] - '0') < 10u)
        ++i;
    const int intEnd = i;
    int fracBegin = i;
    int fracEnd = i;
    if (i < size && (text[i] == '.' || text[i] == ',')) {
        ++i;
        fracBegin = i;
        while (i < size && unsigned(text[i] - '0') < 10u)
            ++i;
        fracEnd = i;
    }
    if (i != size || (intEnd == intBegin && fracEnd == fracBegin))
        return -1;
    while (intBegin < intEnd && text[intBegin] == '0')
        ++intBegin;
    while (fracEnd > fracBegin && text[fracEnd - 1] == '0')
        --fracEnd;
    int significant = (intEnd - intBegin) + (fracEnd - fracBegin);
    if (intBegin == intEnd) {
        // 0.00ddd: the zeros after the point are not significant
        int f = fracBegin;
        while (f < fracEnd && text[f] == '0')
            ++f;
        significant = fracEnd - f;
    }
    if (significant > 15)
        return -1;
    char16_t* p = out;
    if (significant == 0) {
        *p++ = u'0';
        return 1;
    }
    if (negative)
        *p++ = u'-';
    if (intBegin == intEnd)
        *p++ = u'0';
    for (int k = intBegin; k < intEnd; ++k)
        *p++ = char16_t(text[k]);
    if (fracEnd > fracBegin) {
        *p++ = sep;
        for (int k = fracBegin; k < fracEnd; ++k)
            *p++ = char16_t(text[k]);
    }
    return int(p - out);
}

// Writes a date in the short date form (the same as forms::date); returns
// the length, or -1 for a year that needs the slow path.
int dateText(int year, int month, int day, const RegionalSettings& regional, char16_t* out)
{
    if (year < 1000 || year > 9999)
        return -1;
    char16_t* p = out;
    auto two = [&p](int v) {
        *p++ = char16_t(u'0' + v / 10);
        *p++ = char16_t(u'0' + v % 10);
    };
    two(day);
    *p++ = regional.dateSeparator.unicode();
    two(month);
    *p++ = regional.dateSeparator.unicode();
    if (regional.fourDigitYear)
        two(year / 100);
    two(year % 100);
    return int(p - out);
}

int copyText(const QString& text, char16_t* out)
{
    std::memcpy(out, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return int(text.size());
}

QDate parseDate(QByteArrayView text)
{
    if (text.size() != 8)
        failDate(text);
    int parts[3] = {0, 0, 0};
    const int lengths[3] = {4, 2, 2};
    qsizetype pos = 0;
    for (int p = 0; p < 3; ++p) {
        for (int k = 0; k < lengths[p]; ++k, ++pos) {
            const char c = text[pos];
            if (c < '0' || c > '9')
                failDate(text);
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    const QDate date(parts[0], parts[1], parts[2]);
    if (!date.isValid())
        failDate(text);
    return date;
}

// The decimal text of `number` rounded to `decimals` digits after the point,
// a half going to the even neighbour. The rounding works on the shortest
// decimal text that spells the double (12.345 rounds as "12.345" to 12.34),
// not on its binary value.
std::string decimalText(double number, int decimals)
{
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed);
    std::string text(buf, res.ptr);
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        text.erase(0, 1);
    }
    const size_t point = text.find('.');
    std::string intPart = point == std::string::npos ? text : text.substr(0, point);
    std::string frac = point == std::string::npos ? std::string() : text.substr(point + 1);
    if (int(frac.size()) > decimals) {
        const std::string rest = frac.substr(size_t(decimals));
        frac.resize(size_t(decimals));
        bool up = false;
        if (rest[0] > '5') {
            up = true;
        } else if (rest[0] == '5') {
            const bool moreAfter = rest.find_first_not_of('0', 1) != std::string::npos;
            const char last = decimals > 0 ? frac.back() : intPart.back();
            up = moreAfter || ((last - '0') % 2 == 1);
        }
        if (up) {
            std::string digits = intPart + frac;
            int k = int(digits.size()) - 1;
            while (k >= 0 && digits[size_t(k)] == '9') {
                digits[size_t(k)] = '0';
                --k;
            }
            if (k >= 0)
                ++digits[size_t(k)];
            else
                digits.insert(digits.begin(), '1');
            intPart = digits.substr(0, digits.size() - frac.size());
            frac = digits.substr(digits.size() - frac.size());
        }
    }
    frac.append(size_t(decimals) - frac.size(), '0');
    const bool zero = intPart.find_first_not_of('0') == std::string::npos
        && frac.find_first_not_of('0') == std::string::npos;
    std::string out = (negative && !zero) ? "-" : "";
    out += intPart.empty() ? "0" : intPart;
    if (decimals > 0)
        out += "." + frac;
    return out;
}

// How one field is read as text, worked out once when the table is opened so
// that a read looks at no descriptor: where the field lies, what it needs and
// the reader for its kind.
struct FieldPlan;
using FieldReader = int (*)(const char* record, const FieldPlan& plan, char16_t* out);

struct FieldPlan {
    FieldReader read = nullptr;
    int offset = 0;
    int length = 0;
    const CodePage* page = nullptr;
    // The settings object lives for the whole run; read through the pointer
    // so a change of the settings applies at once.
    const RegionalSettings* regional = nullptr;
    // Fields of at most 16 bytes: the 16-byte window of the record they are
    // looked at through (never beyond the record).
    int window = 0;
    int shift = 0;
    unsigned fieldMask = 0;
    // Short numbers as this program and others write them: right-aligned,
    // the point (if the field has decimals) at its place. The window bit of
    // the point, 0 without decimals.
    unsigned pointBit = 0;
    // The window position of the point (the top of the field without
    // decimals) and the bit of the digit before it.
    int pointAt = 0;
    unsigned unitsBit = 0;
    bool writtenForm = false;  // the field is short enough for that way
};

// True when every byte of the field is a space, a NUL or `filler`.
bool blankOf(const char* p, int length, char filler)
{
    for (int i = 0; i < length; ++i) {
        if (p[i] != ' ' && p[i] != '\0' && p[i] != filler)
            return false;
    }
    return true;
}

// Numbers and dates have spaces and NULs around them; `begin` and `end` are
// set to the stored text between. False for a field of only those.
bool storedSpan(const char* p, int length, int& begin, int& end)
{
    begin = 0;
    end = length;
    while (begin < end && (p[begin] == ' ' || p[begin] == '\0'))
        ++begin;
    if (begin == end)
        return false;
    while (p[end - 1] == ' ' || p[end - 1] == '\0')
        --end;
    return true;
}

// Texts: one pass from the end finds the padding and blankness at once.
int readText(const char* record, const FieldPlan& f, char16_t* out)
{
    const char* p = record + f.offset;
    const int len = paddedLength(p, f.length);
    if (len == 0)
        return -1;
    if (f.page->isUtf8())
        return copyText(f.page->decode(QByteArrayView(p, len)), out);
    // A field of 16 bytes or more is decoded 16 bytes at a time even when
    // the text is shorter: the bytes after it are padding, and `out` has room.
    f.page->decodeInto(out, p, len < 16 && f.length >= 16 ? 16 : len);
    return len;
}

// The stored text of a number or a date between the spaces and NULs around
// it; false for a blank field: only those, or the field all `filler`.
bool storedValue(const char* p, int length, char filler, int& begin, int& end)
{
    return storedSpan(p, length, begin, end) && !(p[begin] == filler && blankOf(p, length, filler));
}

// A number in the general form; '*' fills a blank number.
int readNumber(const char* record, const FieldPlan& f, char16_t* out)
{
    const char* p = record + f.offset;
    int begin = 0;
    int end = 0;
    if (!storedValue(p, f.length, '*', begin, end))
        return -1;
    const int n = generalFromText(p + begin, end - begin, f.regional->decimalSeparator.unicode(), out);
    return n >= 0 ? n : copyText(forms::general(parseNumber(QByteArrayView(p + begin, end - begin))), out);
}

// A date in the short date form; zeros fill a blank date.
int readDate(const char* record, const FieldPlan& f, char16_t* out)
{
    const char* p = record + f.offset;
    int begin = 0;
    int end = 0;
    if (!storedValue(p, f.length, '0', begin, end))
        return -1;
    const QDate date = parseDate(QByteArrayView(p + begin, end - begin));
    const int n = dateText(date.year(), date.month(), date.day(), *f.regional, out);
    return n >= 0 ? n : copyText(forms::date(date), out);
}

#if defined(SKLAD_FAST_FIELDS)
SKLAD_SSSE3 Window windowOf(const char* record, const FieldPlan& f)
{
    return Window{_mm_loadu_si128(reinterpret_cast<const __m128i*>(record + f.window)), f.shift, f.fieldMask};
}

// Short texts of a code page with the Windows-1251 block; bytes that need
// the table go the general way.
__attribute__((target("ssse3"))) int readShortText(const char* record, const FieldPlan& f, char16_t* out)
{
    const int n = shortText(windowOf(record, f), out);
    return n != -2 ? n : readText(record, f, out);
}

// Texts of 16 bytes or more in a code page with the Windows-1251 block: the
// field is widened 16 bytes at a time (the last piece overlapping the one
// before), and the end of the text is found on the way: `Pieces` steps, no
// jumps that depend on the text. Bytes that need the table send the field
// the general way.
template <int Pieces>
__attribute__((target("ssse3"))) int readLongText(const char* record, const FieldPlan& f, char16_t* out)
{
    const char* p = record + f.offset;
    const int n = f.length;
    int end = 0;
    unsigned irregular = 0;
#pragma GCC unroll 16
    for (int k = 0; k < Pieces; ++k) {
        const int i = k + 1 < Pieces ? 16 * k : n - 16;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned content = ~padOf(v) & 0xFFFFu;
        end = content ? i + 32 - __builtin_clz(content) : end;
        irregular |= maskOf(irregularBytes(v));
        widenTo(v, out + i, 0);
    }
    if (end == 0)
        return -1;
    if (irregular)
        f.page->decodeInto(out, p, end);
    return end;
}

// The reader of a text field of `length` bytes, 17 to 256 (2 to 16 pieces).
template <int... Pieces>
FieldReader longTextReader(int length, std::integer_sequence<int, Pieces...>)
{
    static constexpr FieldReader readers[] = {readLongText<Pieces + 1>...};
    return readers[(length + 15) / 16 - 1];
}

// A short number in the written form: spaces, an optional minus, digits
// without leading zeros (but the one before the point), the point at its
// place with digits after it. Its general form is the stored text from the
// sign on, the trailing zeros of the fraction (and the point when nothing is
// left after it) cut off, the point written as the user's separator. At most
// 15 digits always (the plan takes this way only then). Other stored forms
// go the general ways.
// The written form's bounds in the window: the text is window bytes [from,
// to) with the point at `point` (when to > point). False for other forms.
SKLAD_SSSE3 bool writtenNumber(const Window& w, const FieldPlan& f, const char* record, int& from, int& to,
                               int& point)
{
    const __m128i v = w.bytes;
    const unsigned spaces = maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))) & w.fieldMask;
    const unsigned content = w.fieldMask & ~spaces;
    const unsigned first = content & (0u - content);  // lowest content bit
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const unsigned digits = maskOf(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)) & content;
    const unsigned zeros = maskOf(_mm_cmpeq_epi8(v, _mm_set1_epi8('0'))) & content;
    // What is not a digit may only be a minus first and the point at its place.
    const char* bytes = record + f.window;
    const unsigned nonDigits = content & ~digits;
    const unsigned minus = (nonDigits & first) && bytes[__builtin_ctz(first)] == '-' ? first : 0u;
    // The lowest digit, and the digit before the point (the top of the field without decimals).
    const unsigned lead = minus ? first << 1 : first;
    const bool written = f.writtenForm && first != 0 && spaces < first && nonDigits == (f.pointBit | minus)
        && (f.pointBit == 0 || bytes[f.pointAt] == '.') && (lead & digits)
        && ((lead & zeros) == 0 || lead == f.unitsBit) && (minus == 0 || (digits & ~zeros) != 0);
    if (!written)
        return false;
    from = __builtin_ctz(first);
    const unsigned fraction = digits & ~zeros & ~(f.pointBit | (f.pointBit - 1));
    point = f.pointAt;
    to = fraction ? 32 - __builtin_clz(fraction) : point;
    return true;
}

__attribute__((target("ssse3"))) int readShortNumber(const char* record, const FieldPlan& f, char16_t* out)
{
    const Window w = windowOf(record, f);
    int from = 0;
    int to = 0;
    int point = 0;
    if (!writtenNumber(w, f, record, from, to, point)) {
        const int n = shortNumber(w, f.regional->decimalSeparator.unicode(), out);
        return n != -2 ? n : readNumber(record, f, out);
    }
    const __m128i shifted = shiftDown(w.bytes, from);
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(shifted, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(shifted, zero));
    out[point - from] = f.regional->decimalSeparator.unicode();
    return to - from;
}
#endif

// The plan of field `f` of a record `recordLength` bytes long.
FieldPlan planOf(const FieldDesc& f, int recordLength, const CodePage& page)
{
    FieldPlan plan;
    plan.offset = f.offset;
    plan.length = f.length;
    plan.page = &page;
    plan.regional = &services().regional();
    if (isNumeric(f.type))
        plan.read = readNumber;
    else if (f.type == 'D')
        plan.read = readDate;
    else
        plan.read = readText;
#if defined(SKLAD_FAST_FIELDS)
    if (!haveSsse3() || f.type == 'D' || (!isNumeric(f.type) && !page.hasCyrillicBlock()))
        return plan;
    if (f.length > 16) {
        if (!isNumeric(f.type) && f.length <= 256)
            plan.read = longTextReader(f.length, std::make_integer_sequence<int, 16>());
        return plan;
    }
    if (f.offset + 16 <= recordLength) {
        plan.window = f.offset;
        plan.shift = 0;
    } else if (f.offset + f.length >= 16) {
        plan.window = f.offset + f.length - 16;
        plan.shift = 16 - f.length;
    } else {
        return plan;
    }
    plan.fieldMask = ((1u << f.length) - 1u) << plan.shift;
    if (isNumeric(f.type) && f.decimals > 0 && f.decimals <= f.length - 2)
        plan.pointBit = 1u << (plan.shift + f.length - f.decimals - 1);
    plan.pointAt = plan.pointBit ? __builtin_ctz(plan.pointBit) : 32 - __builtin_clz(plan.fieldMask);
    plan.unitsBit = 1u << (plan.pointAt - 1);
    // At most 15 digits: then the double the digits spell prints them back.
    plan.writtenForm = f.length - (plan.pointBit ? 1 : 0) <= 15;
    plan.read = isNumeric(f.type) ? readShortNumber : readShortText;
#else
    Q_UNUSED(recordLength);
#endif
    return plan;
}

// How File::readRow takes a field: `ShortText` and `LongText`, a text that
// is its own bytes widened in place (looked at through the field's 16-byte
// window, or 16 bytes at a time from its end); `Number`, a short number
// whose general form is its stored text with the point given the user's
// separator; `Own`, the field's reader writing after the widened record.
enum class RowKind : unsigned char { ShortText, LongText, Number, Own };

// One field of one row by the field's own reader, written at `used` in
// `text` (grown to have `room` there); false, with the refusal in `error`,
// when the field cannot be read.
inline bool ownText(const FieldPlan& f, const char* record, std::vector<char16_t>& text, size_t& used, size_t room,
                    TextSpan& span, std::exception_ptr& error)
{
    if (used + room > text.size())
        text.resize(std::max(text.size() * 2, used + room));
    try {
        const int n = f.read(record, f, text.data() + used);
        span = {int(used), n};
        used += size_t(std::max(n, 0));
        return true;
    } catch (...) {
        error = std::current_exception();
        return false;
    }
}

#if defined(SKLAD_FAST_FIELDS)
// A record widened, byte i to code unit i, by the Windows-1251 block, 16
// bytes at a time (the last piece overlapping the one before; the record has
// at least 16 bytes). True when a byte the block does not cover is in it.
__attribute__((target("ssse3"))) bool widenSsse3(const char* record, int length, char16_t* out)
{
    __m128i irregular = _mm_setzero_si128();
    for (int i = 0;; i += 16) {
        const int at = std::min(i, length - 16);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record + at));
        irregular = _mm_or_si128(irregular, irregularBytes(v));
        widenTo(v, out + at, 0);
        if (at == length - 16)
            break;
    }
    return maskOf(irregular) != 0;
}

// The same 32 bytes at a time with AVX2, for records of at least 32 bytes.
__attribute__((target("avx2"))) bool widenAvx2(const char* record, int length, char16_t* out)
{
    const __m256i x80 = _mm256_set1_epi8(char(0x80));
    const __m256i x3f = _mm256_set1_epi8(0x3F);
    const __m256i xbf = _mm256_set1_epi16(0xBF);
    const __m256i delta = _mm256_set1_epi16(0x350);
    __m256i irregular = _mm256_setzero_si256();
    auto widen = [&](int at) __attribute__((target("avx2"), always_inline)) {
        const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(record + at)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + at),
                            _mm256_add_epi16(w, _mm256_and_si256(_mm256_cmpgt_epi16(w, xbf), delta)));
    };
    for (int i = 0;; i += 32) {
        const int at = std::min(i, length - 32);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(record + at));
        const __m256i t = _mm256_sub_epi8(v, x80);
        irregular = _mm256_or_si256(irregular, _mm256_cmpeq_epi8(_mm256_min_epu8(t, x3f), t));
        widen(at);
        widen(at + 16);
        if (at == length - 32)
            break;
    }
    return !_mm256_testz_si256(irregular, irregular);
}

using Widener = bool (*)(const char* record, int length, char16_t* out);

Widener widenerFor(int length)
{
    return length >= 32 && haveAvx2() ? &widenAvx2 : &widenSsse3;
}

// Many records read as texts field after field, each field over all the
// rows: the rows were widened into `text`, row r from r * length on
// (`irregular[r]` true when it has a byte the block does not cover). The
// text fields and the written numbers become spans of the widened rows;
// other fields are written by their own readers after the rows, from
// `used` on. A field that refuses ends the rows at its row (`rows` becomes
// that row, `error` its refusal), so the rows left are those before the
// first refusal in record order, and in that record the first field in
// field order is the one that refused.
__attribute__((target("ssse3"))) void columnFields(const char* const* records, int length, const FieldPlan* plans,
                                                   const RowKind* kinds, const int* capacities, size_t count,
                                                   const CodePage& page, const unsigned char* irregular,
                                                   std::vector<char16_t>& text, size_t used, TextSpan* spans,
                                                   int& rowsLeft, std::exception_ptr& error)
{
    // Locals, so that the stores of the spans do not make the compiler read
    // the field's plan and the row count again for every row.
    int rows = rowsLeft;
    for (size_t k = 0; k < count; ++k) {
        const FieldPlan& f = plans[k];
        const RowKind kind = kinds[k];
        const int offset = f.offset;
        const int window = f.window;
        const unsigned fieldMask = f.fieldMask;
        TextSpan* column = spans + k;
        auto textSpan = [&](int r, int end) SKLAD_SSSE3_LAMBDA {
            TextSpan& span = column[size_t(r) * count];
            if (end == offset) {
                span = {0, -1};
                return;
            }
            const int start = r * length + offset;
            if (irregular[r])
                page.decodeInto(text.data() + start, records[r] + offset, end - offset);
            span = {start, end - offset};
        };
        if (kind == RowKind::ShortText) {
            for (int r = 0; r < rows; ++r) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(records[r] + window));
                const unsigned content = fieldMask & ~padOf(v);
                textSpan(r, content ? window + 32 - __builtin_clz(content) : offset);
            }
        } else if (kind == RowKind::LongText) {
            const int last = offset + f.length - 16;
            for (int r = 0; r < rows; ++r) {
                const char* record = records[r];
                int end = offset;
                for (int from = last;; from = std::max(from - 16, offset)) {
                    const unsigned content = ~padOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(record + from))) & 0xFFFFu;
                    if (content) {
                        end = from + 32 - __builtin_clz(content);
                        break;
                    }
                    if (from == offset)
                        break;
                }
                textSpan(r, end);
            }
        } else {
            const size_t room = size_t(capacities[k]);
            const FieldPlan& plan = f;
            const char16_t separator = plan.regional->decimalSeparator.unicode();
            for (int r = 0; r < rows; ++r) {
                const char* record = records[r];
                int from = 0;
                int to = 0;
                int point = 0;
                if (kind == RowKind::Number && writtenNumber(windowOf(record, plan), plan, record, from, to, point)) {
                    const int base = r * length + window;
                    if (to > point)
                        text[size_t(base + point)] = separator;
                    column[size_t(r) * count] = {base + from, to - from};
                } else if (!ownText(plan, record, text, used, room, column[size_t(r) * count], error)) {
                    rows = r;
                }
            }
        }
    }
    rowsLeft = rows;
}
#endif

} // namespace

struct File::Impl {
    int fd = -1;
    bool writable = false;
    unsigned char version = 0x03;
    int headerLength = 0;
    std::shared_ptr<const CodePage> codePage;
    std::vector<FieldPlan> plans;  // one a field
    // Whole-record reads: whether the records are widened whole, how each
    // field is taken, the room each field's own reader needs, and the way
    // records are widened.
    bool rowWidened = false;
    std::vector<RowKind> rowKinds;
    std::vector<int> rowCapacities;  // textCapacity of each field
#if defined(SKLAD_FAST_FIELDS)
    Widener widen = nullptr;
#endif
    QByteArray chunk;
    quint32 chunkFirst = 0;
    quint32 chunkCount = 0;

    ~Impl()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

File::~File() = default;

QString File::resolve(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && info.isFile())
        return info.absoluteFilePath();
    const QDir dir = info.absoluteDir();
    if (!dir.exists())
        return QString();
    const QString name = info.fileName();
    QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.absoluteFilePath(entry);
    }
    return QString();
}

std::unique_ptr<File> File::open(const QString& path, bool writable)
{
    const QString found = resolve(path);
    if (found.isEmpty())
        throw EngineError(QStringLiteral("Файл %1: таблица не найдена").arg(QDir::toNativeSeparators(path)));

    std::unique_ptr<File> file(new File);
    file->m_impl = std::make_unique<Impl>();
    file->m_path = found;
    Impl& d = *file->m_impl;
    d.writable = writable;
    d.fd = ::open(QFile::encodeName(found).constData(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (d.fd < 0)
        throw EngineError(QStringLiteral("Файл %1: не удаётся открыть таблицу (%2)")
                              .arg(QDir::toNativeSeparators(found), systemError()));

    Lock lock(d.fd, Lock::Shared, found);
    struct stat st {};
    if (::fstat(d.fd, &st) != 0)
        throw EngineError(QStringLiteral("Файл %1: не удаётся прочитать таблицу (%2)")
                              .arg(QDir::toNativeSeparators(found), systemError()));
    const qint64 fileSize = st.st_size;
    if (fileSize < kHeaderFixed)
        throw EngineError(damaged(found, QStringLiteral("файл короче заголовка")));

    unsigned char fixed[kHeaderFixed];
    if (readAt(d.fd, reinterpret_cast<char*>(fixed), kHeaderFixed, 0) != kHeaderFixed)
        throw EngineError(damaged(found, QStringLiteral("не удаётся прочитать заголовок")));
    d.version = fixed[0];
    if (!isKnownVersion(d.version))
        throw EngineError(damaged(found, QStringLiteral("неизвестная версия файла 0x%1")
                                             .arg(QString::number(d.version, 16).toUpper().rightJustified(2, u'0'))));
    const quint32 headerCount = readLe32(fixed + 4);
    d.headerLength = readLe16(fixed + 8);
    file->m_recordLength = readLe16(fixed + 10);
    if (d.headerLength < kHeaderFixed + 1)
        throw EngineError(damaged(found, QStringLiteral("неверная длина заголовка %1").arg(d.headerLength)));
    if (fileSize < d.headerLength)
        throw EngineError(damaged(found, QStringLiteral("файл короче заголовка")));

    QByteArray header(d.headerLength, Qt::Uninitialized);
    if (readAt(d.fd, header.data(), d.headerLength, 0) != d.headerLength)
        throw EngineError(damaged(found, QStringLiteral("не удаётся прочитать заголовок")));
    lock.release();

    // Field descriptors up to the 0x0D terminator (or to the end of the header).
    const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
    std::vector<int> highBytes;
    int pos = kHeaderFixed;
    while (pos < d.headerLength && h[pos] != 0x0D) {
        if (pos + kDescriptorSize > d.headerLength)
            throw EngineError(damaged(found, QStringLiteral("описание поля обрезано")));
        const unsigned char* desc = h + pos;
        int nameLen = 0;
        while (nameLen < 11 && desc[nameLen] != 0)
            ++nameLen;
        FieldDesc f;
        f.name = QString::fromLatin1(reinterpret_cast<const char*>(desc), nameLen).trimmed();
        f.type = char(desc[11]);
        if (f.type >= 'a' && f.type <= 'z')
            f.type = char(f.type - 'a' + 'A');
        f.length = desc[16];
        f.decimals = desc[17];
        highBytes.push_back(f.type == 'C' ? desc[17] : 0);
        if (f.type == 'C')
            f.decimals = 0;
        file->m_fields.push_back(f);
        pos += kDescriptorSize;
    }
    if (file->m_fields.empty())
        throw EngineError(damaged(found, QStringLiteral("нет описаний полей")));

    // Record layout: fields one after another after the deletion flag. Some
    // writers keep text fields longer than 255 with the high byte of the
    // length in the decimals byte; that reading is taken only when it makes
    // the fields fill the record exactly.
    std::vector<int> lengths;
    for (const FieldDesc& f : file->m_fields)
        lengths.push_back(f.length);
    auto layout = [&](bool longText) {
        int offset = 1;
        for (size_t i = 0; i < file->m_fields.size(); ++i) {
            FieldDesc& f = file->m_fields[i];
            f.length = lengths[i] + (longText ? highBytes[i] * 256 : 0);
            f.offset = offset;
            offset += f.length;
        }
        return offset;
    };
    const int used = layout(false);
    if (used < file->m_recordLength && layout(true) != file->m_recordLength)
        layout(false);
    if (file->m_recordLength <= 1 || used > file->m_recordLength)
        throw EngineError(damaged(found, QStringLiteral("длина записи %1 не сходится с описаниями полей")
                                             .arg(file->m_recordLength)));
    for (const FieldDesc& f : file->m_fields) {
        if (f.length <= 0)
            throw EngineError(damaged(found, QStringLiteral("поле %1 нулевой длины").arg(f.name)));
    }

    // Code page: a .cpg file beside the table, then the language-driver byte.
    const QFileInfo info(found);
    const QString cpg = resolve(info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".cpg"));
    if (!cpg.isEmpty()) {
        QFile cpgFile(cpg);
        if (cpgFile.open(QIODevice::ReadOnly))
            d.codePage = CodePage::byCpgText(cpgFile.read(256));
    }
    if (!d.codePage)
        d.codePage = CodePage::byLanguageDriver(h[29]);
    if (!d.codePage)
        d.codePage = CodePage::windows1251();

    for (const FieldDesc& f : file->m_fields)
        d.plans.push_back(planOf(f, file->m_recordLength, *d.codePage));
    file->planRows();

    const qint64 whole = (fileSize - d.headerLength) / file->m_recordLength;
    file->m_recordCount = quint32(std::min<qint64>(headerCount, whole));
    return file;
}

void File::create(const QString& path, const std::vector<FieldDesc>& fields)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (fields.empty())
        throw EngineError(QStringLiteral("Файл %1: у таблицы нет полей").arg(shown));
    if (fields.size() > 255)
        throw EngineError(QStringLiteral("Файл %1: слишком много полей").arg(shown));
    if (!resolve(path).isEmpty())
        throw EngineError(QStringLiteral("Файл %1: таблица уже существует").arg(shown));

    const int headerLength = kHeaderFixed + kDescriptorSize * int(fields.size()) + 1;
    QByteArray bytes(headerLength, '\0');
    int offset = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDesc& f = fields[i];
        const QByteArray name = f.name.toUpper().toLatin1();
        bool nameOk = !name.isEmpty() && name.size() <= 10;
        for (char c : name)
            nameOk = nameOk && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
        if (!nameOk)
            throw EngineError(QStringLiteral("Файл %1: недопустимое имя поля %2").arg(shown, f.name));
        int length = f.length;
        int decimals = 0;
        switch (f.type) {
        case 'C':
            if (length < 1 || length > 254)
                throw EngineError(QStringLiteral("Файл %1: недопустимая ширина поля %2").arg(shown, f.name));
            break;
        case 'N':
        case 'F':
            decimals = f.decimals;
            if (length < 1 || length > 20 || decimals < 0 || decimals > 15 || (decimals > 0 && decimals > length - 2))
                throw EngineError(QStringLiteral("Файл %1: недопустимая ширина поля %2").arg(shown, f.name));
            break;
        case 'D':
            length = 8;
            break;
        default:
            throw EngineError(QStringLiteral("Файл %1: недопустимый тип поля %2").arg(shown, f.name));
        }
        char* desc = bytes.data() + kHeaderFixed + kDescriptorSize * int(i);
        std::memcpy(desc, name.constData(), size_t(name.size()));
        desc[11] = f.type;
        writeLe32(desc + 12, quint32(offset));
        desc[16] = char(length);
        desc[17] = char(decimals);
        offset += length;
    }
    if (offset > 65535)
        throw EngineError(QStringLiteral("Файл %1: слишком длинная запись").arg(shown));
    const QDate today = services().today();
    bytes[0] = 0x03;
    bytes[1] = char(today.year() - 1900);
    bytes[2] = char(today.month());
    bytes[3] = char(today.day());
    writeLe16(bytes.data() + 8, quint16(headerLength));
    writeLe16(bytes.data() + 10, quint16(offset));
    bytes[29] = char(0xC9);
    bytes[headerLength - 1] = 0x0D;
    bytes.append(char(0x1A));

    // The header is written under a temporary name and the table then linked
    // to its own name, so a program killed meanwhile never leaves an empty
    // file under the table's name (the next save would take it for the table
    // and fail on it for good). Where the file system has no links, the file
    // is written under its name directly.
    const QFileInfo target(path);
    const QString temp = target.absolutePath() + QStringLiteral("/.%1.%2.new").arg(target.fileName()).arg(::getpid());
    auto writeNew = [&](const QString& name) {
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            throw EngineError(QStringLiteral("Файл %1: не удаётся создать таблицу (%2)").arg(shown, systemError()));
        const bool ok = writeAt(fd, bytes.constData(), bytes.size(), 0);
        const QString error = ok ? QString() : systemError();
        ::close(fd);
        if (!ok) {
            QFile::remove(name);
            throw EngineError(QStringLiteral("Файл %1: не удаётся создать таблицу (%2)").arg(shown, error));
        }
    };
    QFile::remove(temp);
    bool linked = false;
    try {
        writeNew(temp);
        if (::link(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0) {
            linked = true;
        } else if (errno == EEXIST) {
            QFile::remove(temp);
            throw EngineError(QStringLiteral("Файл %1: таблица уже существует").arg(shown));
        }
    } catch (const EngineError&) {
        QFile::remove(temp);
        if (QFileInfo::exists(path))
            throw;
        // No temporary file could be written beside the table: the direct write
        // below reports the reason.
    }
    QFile::remove(temp);
    if (!linked)
        writeNew(path);
}

int File::fieldIndex(QStringView name) const
{
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (QStringView(m_fields[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void File::refresh()
{
    Impl& d = *m_impl;
    Lock lock(d.fd, Lock::Shared, m_path);
    unsigned char count[4];
    if (readAt(d.fd, reinterpret_cast<char*>(count), 4, 4) != 4)
        throw EngineError(damaged(m_path, QStringLiteral("не удаётся прочитать заголовок")));
    struct stat st {};
    if (::fstat(d.fd, &st) != 0)
        throw EngineError(damaged(m_path, systemError()));
    lock.release();
    const qint64 whole = std::max<qint64>(0, (qint64(st.st_size) - d.headerLength) / m_recordLength);
    m_recordCount = quint32(std::min<qint64>(readLe32(count), whole));
    d.chunkCount = 0;
}

const char* File::record(quint32 index)
{
    Impl& d = *m_impl;
    if (index >= m_recordCount)
        throw EngineError(QStringLiteral("Файл %1: нет записи %2").arg(QDir::toNativeSeparators(m_path)).arg(index + 1));
    if (index >= d.chunkFirst && index - d.chunkFirst < d.chunkCount)
        return d.chunk.constData() + qint64(index - d.chunkFirst) * m_recordLength;

    const qint64 perChunk = std::max<qint64>(1, kChunkBytes / m_recordLength);
    const qint64 wanted = std::min<qint64>(perChunk, m_recordCount - index);
    const qint64 bytes = wanted * m_recordLength;
    if (d.chunk.size() < bytes)
        d.chunk.resize(bytes);
    d.chunkCount = 0;
    d.chunkCount = readRecords(index, quint32(wanted), d.chunk.data());
    d.chunkFirst = index;
    return d.chunk.constData();
}

quint32 File::readRecords(quint32 first, quint32 count, char* buffer) const
{
    const Impl& d = *m_impl;
    // A shared lock for the moment of the read, so a record that another
    // program is writing is read either before or after its write, whole.
    Lock lock(d.fd, Lock::Shared, m_path);
    const qint64 got = readAt(d.fd, buffer, qint64(count) * m_recordLength, d.headerLength + qint64(first) * m_recordLength);
    lock.release();
    if (got < 0)
        throw EngineError(QStringLiteral("Файл %1: ошибка чтения таблицы (%2)")
                              .arg(QDir::toNativeSeparators(m_path), systemError()));
    if (got < m_recordLength)
        throw EngineError(damaged(m_path, QStringLiteral("файл стал короче, чем записей в таблице")));
    return quint32(got / m_recordLength);
}

QByteArrayView File::raw(const char* record, int field) const
{
    const FieldDesc& f = m_fields[size_t(field)];
    return QByteArrayView(record + f.offset, f.length);
}

bool File::isBlank(const char* record, int field) const
{
    const FieldDesc& f = m_fields[size_t(field)];
    const char* p = record + f.offset;
    if (isNumeric(f.type)) {
        for (int i = 0; i < f.length; ++i) {
            if (p[i] != ' ' && p[i] != '*' && p[i] != '\0')
                return false;
        }
        return true;
    }
    if (f.type == 'D') {
        for (int i = 0; i < f.length; ++i) {
            if (p[i] != ' ' && p[i] != '0' && p[i] != '\0')
                return false;
        }
        return true;
    }
    for (int i = 0; i < f.length; ++i) {
        if (p[i] != ' ' && p[i] != '\0')
            return false;
    }
    return true;
}

QString File::text(const char* record, int field) const
{
    const FieldDesc& f = m_fields[size_t(field)];
    const char* p = record + f.offset;
    const int len = paddedLength(p, f.length);
    return m_impl->codePage->decode(QByteArrayView(p, len));
}

Value File::value(const char* record, int field) const
{
    if (isBlank(record, field))
        return Value();
    const FieldDesc& f = m_fields[size_t(field)];
    if (isNumeric(f.type))
        return Value::number(parseNumber(trimmedField(raw(record, field))));
    if (f.type == 'D')
        return Value::date(parseDate(trimmedField(raw(record, field))));
    return Value::text(text(record, field));
}

int File::textCapacity(int field) const
{
    const FieldDesc& f = m_fields[size_t(field)];
    if (isNumeric(f.type))
        return 340;  // the general form of any double
    if (f.type == 'D')
        return std::max(f.length, 16);
    // UTF-8 never decodes to more code units than bytes; short fields are
    // written 16 code units at a time.
    return std::max(f.length, 16);
}

int File::textInto(const char* record, int field, char16_t* out) const
{
    const FieldPlan& plan = m_impl->plans[size_t(field)];
    return plan.read(record, plan, out);
}

void File::planRows()
{
    Impl& d = *m_impl;
    d.rowKinds.assign(m_fields.size(), RowKind::Own);
    d.rowCapacities.clear();
#if defined(SKLAD_FAST_FIELDS)
    d.rowWidened = haveSsse3() && d.codePage->hasCyrillicBlock() && m_recordLength >= 16;
    if (d.rowWidened)
        d.widen = widenerFor(m_recordLength);
#endif
    for (size_t k = 0; k < m_fields.size(); ++k) {
        const FieldDesc& f = m_fields[k];
        const FieldPlan& plan = d.plans[k];
        if (d.rowWidened) {
            const bool text = !isNumeric(f.type) && f.type != 'D';
            if (text && plan.fieldMask != 0)
                d.rowKinds[k] = RowKind::ShortText;
            else if (text && f.length >= 16)
                d.rowKinds[k] = RowKind::LongText;
            else if (isNumeric(f.type) && plan.fieldMask != 0 && plan.writtenForm)
                d.rowKinds[k] = RowKind::Number;
        }
        d.rowCapacities.push_back(textCapacity(int(k)));
    }
}

int File::textsOfRows(const char* const* records, int rows, std::vector<char16_t>& text, TextSpan* spans,
                      std::exception_ptr& error) const
{
    const Impl& d = *m_impl;
    const size_t fields = m_fields.size();
    error = nullptr;
#if defined(SKLAD_FAST_FIELDS)
    if (d.rowWidened) {
        const size_t widened = size_t(rows) * size_t(m_recordLength);
        if (text.size() < widened)
            text.resize(widened);
        thread_local std::vector<unsigned char> irregular;
        irregular.resize(size_t(rows));
        for (int r = 0; r < rows; ++r)
            irregular[size_t(r)] = d.widen(records[r], m_recordLength, text.data() + size_t(r) * m_recordLength);
        columnFields(records, m_recordLength, d.plans.data(), d.rowKinds.data(), d.rowCapacities.data(), fields,
                     *d.codePage, irregular.data(), text, widened, spans, rows, error);
        return rows;
    }
#endif
    size_t used = 0;
    for (size_t k = 0; k < fields; ++k)
        for (int r = 0; r < rows; ++r)
            if (!ownText(d.plans[k], records[r], text, used, size_t(d.rowCapacities[k]), spans[size_t(r) * fields + k],
                         error))
                rows = r;
    return rows;
}

int File::readRows(const char* records, quint32 count, quint32 first, std::vector<char16_t>& text,
                   std::vector<TextSpan>& spans, std::vector<quint32>& index, std::exception_ptr& error) const
{
    thread_local std::vector<const char*> live;
    live.clear();
    index.resize(count);
    for (quint32 i = 0; i < count; ++i) {
        const char* record = records + size_t(i) * size_t(m_recordLength);
        if (!isDeleted(record)) {
            index[live.size()] = first + i;
            live.push_back(record);
        }
    }
    const int rows = int(live.size());
    spans.resize(size_t(rows) * m_fields.size());
    error = nullptr;
    if (rows == 0)
        return 0;
    return textsOfRows(live.data(), rows, text, spans.data(), error);
}

void File::readRow(const char* record, RowText& row) const
{
    row.m_spans.resize(m_fields.size());
    std::exception_ptr error;
    textsOfRows(&record, 1, row.m_text, row.m_spans.data(), error);
    if (error)
        std::rethrow_exception(error);
}

QString File::asText(const char* record, int field) const
{
    const int capacity = textCapacity(field);
    char16_t small[512];
    if (capacity <= 512) {
        const int n = textInto(record, field, small);
        return n < 0 ? QString() : QString(reinterpret_cast<const QChar*>(small), n);
    }
    QString out(capacity, Qt::Uninitialized);
    const int n = textInto(record, field, reinterpret_cast<char16_t*>(out.data()));
    if (n < 0)
        return QString();
    out.truncate(n);
    return out;
}

bool File::appendText(const char* record, int field, QString& out) const
{
    const qsizetype start = out.size();
    out.resize(start + textCapacity(field));
    const int n = textInto(record, field, reinterpret_cast<char16_t*>(out.data()) + start);
    out.resize(start + std::max(n, 0));
    return n >= 0;
}

QByteArray File::encode(QStringView text) const
{
    return m_impl->codePage->encode(text);
}

QString File::decode(QByteArrayView bytes) const
{
    return m_impl->codePage->decode(bytes);
}

QByteArray File::blankRecord() const
{
    return QByteArray(m_recordLength, ' ');
}

void File::store(QByteArray& record, int field, const Value& value) const
{
    if (record.size() != m_recordLength)
        record = blankRecord();
    const FieldDesc& f = m_fields[size_t(field)];
    char* p = record.data() + f.offset;
    auto fill = [&](QByteArrayView bytes, bool rightAligned) {
        const qsizetype n = std::min<qsizetype>(bytes.size(), f.length);
        std::memset(p, ' ', size_t(f.length));
        std::memcpy(p + (rightAligned ? f.length - n : 0), bytes.data(), size_t(n));
    };
    auto invalid = [&](const QString& shown) {
        return InvalidValueError(QStringLiteral("Недопустимое значение '%1' для поля %2").arg(shown, f.name));
    };
    // A text read by a value form; a text the form does not read is an invalid
    // value of this field.
    auto fromText = [&](auto convert) {
        try {
            return convert(value.textValue());
        } catch (const ConversionError&) {
            throw invalid(value.textValue());
        }
    };

    if (value.isNull()) {
        std::memset(p, ' ', size_t(f.length));
        return;
    }
    if (isNumeric(f.type)) {
        double number = 0;
        switch (value.kind()) {
        case Value::Kind::Number:
            number = value.numberValue();
            break;
        case Value::Kind::Text:
            number = fromText(forms::toReal);
            break;
        default:
            throw invalid(forms::date(value.dateValue()));
        }
        if (!std::isfinite(number))
            throw invalid(forms::general(number));
        const std::string digits = decimalText(number, f.decimals);
        if (qsizetype(digits.size()) > f.length)
            throw InvalidValueError(QStringLiteral("Значение %1 не помещается в поле %2")
                                        .arg(forms::general(number), f.name));
        fill(QByteArrayView(digits.data(), qsizetype(digits.size())), true);
        return;
    }
    if (f.type == 'D') {
        QDate date;
        switch (value.kind()) {
        case Value::Kind::Date:
            date = value.dateValue();
            break;
        case Value::Kind::Text:
            date = fromText(forms::toDate);
            break;
        default:
            throw invalid(forms::general(value.numberValue()));
        }
        if (!date.isValid() || date.year() < 1 || date.year() > 9999 || f.length != 8)
            throw invalid(forms::date(date));
        fill(date.toString(QStringLiteral("yyyyMMdd")).toLatin1(), false);
        return;
    }
    fill(m_impl->codePage->encodeCut(forms::text(value), f.length), false);
}

void File::writeHeaderAfterWrite(quint32 count)
{
    Impl& d = *m_impl;
    const QDate today = services().today();
    char bytes[7];
    bytes[0] = char(std::clamp(today.year() - 1900, 0, 255));
    bytes[1] = char(today.month());
    bytes[2] = char(today.day());
    writeLe32(bytes + 3, count);
    if (!writeAt(d.fd, bytes, sizeof bytes, 1))
        throw EngineError(QStringLiteral("Файл %1: ошибка записи в таблицу (%2)")
                              .arg(QDir::toNativeSeparators(m_path), systemError()));
}

void File::checkWritable(const QByteArray& record) const
{
    if (!m_impl->writable)
        throw EngineError(QStringLiteral("Файл %1: таблица открыта только для чтения")
                              .arg(QDir::toNativeSeparators(m_path)));
    if (record.size() != m_recordLength)
        throw EngineError(QStringLiteral("Файл %1: неверная длина записи %2")
                              .arg(QDir::toNativeSeparators(m_path)).arg(record.size()));
}

quint32 File::append(const QByteArray& record)
{
    checkWritable(record);
    return appendRecords(record);
}

quint32 File::appendRecords(const QByteArray& records)
{
    if (records.isEmpty() || records.size() % m_recordLength != 0)
        checkWritable(records);
    checkWritable(records.first(m_recordLength));
    const quint32 added = quint32(records.size() / m_recordLength);
    Impl& d = *m_impl;
    Lock lock(d.fd, Lock::Exclusive, m_path);
    // Another program may have appended since we read the header.
    unsigned char countBytes[4];
    struct stat st {};
    if (readAt(d.fd, reinterpret_cast<char*>(countBytes), 4, 4) != 4 || ::fstat(d.fd, &st) != 0)
        throw EngineError(damaged(m_path, QStringLiteral("не удаётся прочитать заголовок")));
    const qint64 whole = std::max<qint64>(0, (qint64(st.st_size) - d.headerLength) / m_recordLength);
    const quint32 index = quint32(std::min<qint64>(readLe32(countBytes), whole));
    if (quint64(index) + added > 0xFFFFFFFFu)
        throw EngineError(QStringLiteral("Файл %1: таблица переполнена").arg(QDir::toNativeSeparators(m_path)));

    // The records go in marked deleted, then the count that covers them, then
    // their own deletion flags. A program killed after the first write leaves
    // at most records marked deleted beyond the count, which no reader shows
    // (not even one that reads to the end of the file instead of by the
    // count) and the next append writes over; killed after the second, it
    // leaves counted records marked deleted. A write that fails (a full disk)
    // takes the file back to its size before.
    const qint64 at = d.headerLength + qint64(index) * m_recordLength;
    QByteArray bytes = records;
    for (quint32 i = 0; i < added; ++i)
        bytes[qsizetype(i) * m_recordLength] = '*';
    bytes.append(char(0x1A));
    if (!writeAt(d.fd, bytes.constData(), bytes.size(), at)) {
        const QString error = systemError();
        // Back to the size before; the write's error is the one reported.
        [[maybe_unused]] const int undone = ::ftruncate(d.fd, st.st_size);
        throw EngineError(QStringLiteral("Файл %1: ошибка записи в таблицу (%2)")
                              .arg(QDir::toNativeSeparators(m_path), error));
    }
    writeHeaderAfterWrite(index + added);
    m_recordCount = index + added;
    // Bytes another program left after the records (beyond our end-of-file
    // byte) go, so the count and the file agree again.
    if (st.st_size > at + bytes.size()) {
        [[maybe_unused]] const int cut = ::ftruncate(d.fd, at + bytes.size());
    }
    const bool flagsOnly = added == 1;
    if (!writeAt(d.fd, records.constData(), flagsOnly ? 1 : records.size(), at))
        throw EngineError(QStringLiteral("Файл %1: ошибка записи в таблицу (%2)")
                              .arg(QDir::toNativeSeparators(m_path), systemError()));
    d.chunkCount = 0;
    return index;
}

void File::rewrite(quint32 index, const QByteArray& record)
{
    checkWritable(record);
    Impl& d = *m_impl;
    if (index >= m_recordCount)
        throw EngineError(QStringLiteral("Файл %1: нет записи %2").arg(QDir::toNativeSeparators(m_path)).arg(index + 1));
    Lock lock(d.fd, Lock::Exclusive, m_path);
    if (!writeAt(d.fd, record.constData(), record.size(), d.headerLength + qint64(index) * m_recordLength))
        throw EngineError(QStringLiteral("Файл %1: ошибка записи в таблицу (%2)")
                              .arg(QDir::toNativeSeparators(m_path), systemError()));
    unsigned char countBytes[4];
    if (readAt(d.fd, reinterpret_cast<char*>(countBytes), 4, 4) == 4)
        writeHeaderAfterWrite(readLe32(countBytes));
    d.chunkCount = 0;
}

void File::markDeleted(quint32 index)
{
    Impl& d = *m_impl;
    checkWritable(blankRecord());
    if (index >= m_recordCount)
        throw EngineError(QStringLiteral("Файл %1: нет записи %2").arg(QDir::toNativeSeparators(m_path)).arg(index + 1));
    Lock lock(d.fd, Lock::Exclusive, m_path);
    const char flag = '*';
    if (!writeAt(d.fd, &flag, 1, d.headerLength + qint64(index) * m_recordLength))
        throw EngineError(QStringLiteral("Файл %1: ошибка записи в таблицу (%2)")
                              .arg(QDir::toNativeSeparators(m_path), systemError()));
    unsigned char countBytes[4];
    if (readAt(d.fd, reinterpret_cast<char*>(countBytes), 4, 4) == 4)
        writeHeaderAfterWrite(readLe32(countBytes));
    d.chunkCount = 0;
}

} // namespace sklad::dbf
