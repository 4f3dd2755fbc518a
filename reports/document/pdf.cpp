#include "pdf.h"

#include "data/errors.h"
#include "data/value.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <deque>
#include <numeric>

namespace sklad::document {

namespace {

// Sizes in points (1/72 inch), type sizes in points too.
constexpr double kMm = 72.0 / 25.4;
constexpr double kBody = 8;      // the table's type
constexpr double kSmallest = 5;  // the smallest type a wide table is set in
constexpr double kTitle = 12;
constexpr double kInfo = 9;               // whose it is, the date, the signature lines
constexpr double kFoot = 7;               // the page's foot
constexpr double kLine = 1.15;            // line height, in type sizes
constexpr double kPadH = 0.35;            // cell padding left and right, in type sizes
constexpr double kPadV = 0.2;             // cell padding above and below, in type sizes
constexpr double kWordCap = 14;           // a text column may wrap down to words of this many type sizes
const QMarginsF kMargins(15, 10, 10, 8);  // millimetres; the wider left one leaves room to bind
constexpr double kMetricSize = 100;       // the size fonts are measured at

const QColor kHeaderShade(0xdd, 0xdd, 0xdd);
const QColor kTotalsShade(0xee, 0xee, 0xee);

template <class F> void forEachCodePoint(QStringView text, F f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        f(c);
    }
}

// ---------------------------------------------------------------- glyphs

// The glyphs of one page, one run per font and size, drawn at once: the
// PDF writer's cost goes with the number of runs as much as with the glyphs.
class Glyphs {
public:
    struct Run {
        QRawFont font;
        QList<quint32> indexes;
        QList<QPointF> positions;
    };
    // The run of a font and size, started when there is none yet.
    Run& runOf(const QRawFont& font)
    {
        for (Run& r : m_runs)
            if (r.font == font)
                return r;
        m_runs.push_back({font, {}, {}});
        return m_runs.back();
    }
    void paint(QPainter& painter) const
    {
        for (const Run& r : m_runs) {
            QGlyphRun run;
            run.setRawFont(r.font);
            run.setGlyphIndexes(r.indexes);
            run.setPositions(r.positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
    }

private:
    std::deque<Run> m_runs;  // a run stays where it is while others are added
};

// A typeface laid out without shaping: every character has its glyph and
// advance, looked up once. The documents hold Cyrillic and Latin names and
// numbers, which need no shaping; a character the first font lacks is taken
// from the next one.
class Face {
public:
    explicit Face(bool bold) : m_low(0x2200)
    {
        m_font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        m_font.setBold(bold);
        for (const char* family : {"Liberation Sans", "DejaVu Sans"}) {
            QFont font(QString::fromLatin1(family));
            font.setBold(bold);
            font.setPixelSize(int(kMetricSize));
            QRawFont raw = QRawFont::fromFont(font);
            if (raw.isValid())
                m_fonts.push_back(raw);
        }
        if (m_fonts.empty())
            throw Error(QStringLiteral("Нет шрифта для печати: установите пакет fonts-liberation"));
        m_ascent = m_fonts.front().ascent() / kMetricSize;
        m_descent = m_fonts.front().descent() / kMetricSize;
    }

    double ascent() const { return m_ascent; }
    double descent() const { return m_descent; }
    // The typeface as a font of `size` points on a painter laid out in points
    // over a device of `dpi` dots per inch.
    QFont font(double size, double dpi) const
    {
        QFont f = m_font;
        f.setPointSizeF(size * 72.0 / dpi);
        return f;
    }

    // The width of the text on one line, at type size 1.
    double width(QStringView text) const
    {
        double w = 0;
        forEachCodePoint(text, [&](char32_t c) { w += glyph(c).advance; });
        return w;
    }
    // The widest word of the text, at type size 1.
    double widestWord(QStringView text) const
    {
        double widest = 0;
        double word = 0;
        forEachCodePoint(text, [&](char32_t c) {
            if (c == u' ') {
                word = 0;
                return;
            }
            word += glyph(c).advance;
            widest = std::max(widest, word);
        });
        return widest;
    }

    // The lines of the text in a column `width` wide (at type size 1): broken
    // at spaces, a word wider than the column broken where it must be.
    std::vector<QStringView> wrap(QStringView text, double width) const
    {
        std::vector<QStringView> lines;
        const double space = glyph(u' ').advance;
        qsizetype lineStart = -1;
        qsizetype lineEnd = 0;
        double lineWidth = 0;
        qsizetype i = 0;
        const qsizetype n = text.size();
        while (i < n) {
            while (i < n && text[i] == u' ')
                ++i;
            if (i == n)
                break;
            qsizetype j = i;
            while (j < n && text[j] != u' ')
                ++j;
            const double w = this->width(text.sliced(i, j - i));
            if (lineStart >= 0 && lineWidth + space + w <= width) {
                lineEnd = j;
                lineWidth += space + w;
                i = j;
                continue;
            }
            if (lineStart >= 0) {
                lines.push_back(text.sliced(lineStart, lineEnd - lineStart));
                lineStart = -1;
            }
            if (w <= width) {
                lineStart = i;
                lineEnd = j;
                lineWidth = w;
                i = j;
                continue;
            }
            // A word wider than the column: as much of it as fits, at least one character.
            qsizetype k = i;
            double used = 0;
            while (k < j) {
                const qsizetype step = text[k].isHighSurrogate() && k + 1 < j ? 2 : 1;
                const double cw = this->width(text.sliced(k, step));
                if (k > i && used + cw > width)
                    break;
                used += cw;
                k += step;
            }
            lines.push_back(text.sliced(i, k - i));
            i = k;
        }
        if (lineStart >= 0)
            lines.push_back(text.sliced(lineStart, lineEnd - lineStart));
        if (lines.empty())
            lines.push_back(QStringView());
        return lines;
    }

    // Adds the glyphs of the text, its baseline starting at `origin`.
    void lay(QStringView text, double size, QPointF origin, Glyphs& out) const
    {
        double x = origin.x();
        int font = -1;
        Glyphs::Run* run = nullptr;
        forEachCodePoint(text, [&](char32_t c) {
            const Glyph g = glyph(c);
            if (g.font != font) {
                font = g.font;
                run = &out.runOf(fontAt(font, size));
            }
            run->indexes.append(g.index);
            run->positions.append(QPointF(x, origin.y()));
            x += g.advance * size;
        });
    }

private:
    struct Glyph {
        quint32 index = 0;
        float advance = 0;  // at type size 1
        quint8 font = 0;
        bool known = false;
    };

    Glyph glyph(char32_t c) const
    {
        if (c < 0x20)
            c = u' ';  // a control character in a stored text shows as a space
        Glyph& g = c < m_low.size() ? m_low[c] : m_high[c];
        if (!g.known) {
            g.known = true;
            const QString text = QString::fromUcs4(&c, 1);
            for (size_t f = 0; f < m_fonts.size(); ++f) {
                if (!m_fonts[f].supportsCharacter(c))
                    continue;
                const QList<quint32> indexes = m_fonts[f].glyphIndexesForString(text);
                if (indexes.isEmpty() || indexes.front() == 0)
                    continue;
                g.index = indexes.front();
                g.font = quint8(f);
                break;
            }
            // A character no font has shows as the first font's empty box.
            const QList<QPointF> advances = m_fonts[g.font].advancesForGlyphIndexes(QList<quint32>{g.index},
                                                                                    QRawFont::UseDesignMetrics);
            g.advance = float(advances.value(0).x() / kMetricSize);
        }
        return g;
    }

    const QRawFont& fontAt(int font, double size) const
    {
        for (const Sized& s : m_sized)
            if (s.font == font && s.size == size)
                return s.raw;
        QRawFont raw = m_fonts[size_t(font)];
        raw.setPixelSize(size);
        m_sized.push_back({font, size, raw});
        return m_sized.back().raw;
    }

    struct Sized {
        int font;
        double size;
        QRawFont raw;
    };

    QFont m_font;
    std::vector<QRawFont> m_fonts;
    mutable std::vector<Glyph> m_low;  // code points below U+2200: Latin, Cyrillic, punctuation
    mutable QHash<char32_t, Glyph> m_high;
    mutable std::deque<Sized> m_sized;
    double m_ascent = 0.9;
    double m_descent = 0.2;
};

QString pageNumber(int page, int pages)
{
    return QStringLiteral("стр. %1 из %2").arg(page).arg(pages);
}

}  // namespace

// ---------------------------------------------------------------- layout

struct Printout::Impl {
    // Where the table lies on pages of one size.
    struct Geometry {
        double size = kBody;           // the table's type size
        std::vector<double> x;         // the columns' left edges and the table's right edge
        std::vector<quint8> lines;     // per row, the lines it takes (row 0 the header)
        std::vector<int> pageStarts;   // the first body row of each page with table rows
        bool signaturesAlone = false;  // the signature lines alone on the last page (rows too tall to carry)
        int pages() const { return int(pageStarts.size()) + (signaturesAlone ? 1 : 0); }
        double rowHeight(int row) const { return (lines[size_t(row)] * kLine + 2 * kPadV) * size; }
    };

    explicit Impl(const Document& d) : doc(d), cols(d.columnCount()), rows(d.table.rowCount())
    {
        shown.reserve(size_t(rows) * size_t(cols));
        natural.assign(size_t(cols), 0);
        narrowest.assign(size_t(cols), 0);
        std::vector<double> word(size_t(cols), 0);
        for (int r = 0; r < rows; ++r) {
            const Face& face = faceOf(r);
            for (int c = 0; c < cols; ++c) {
                QString text = r == 0 ? d.table.cell(c, r) : shownText(d.kinds[size_t(c)], d.table.cell(c, r));
                if (r == 0) {
                    // Headers wrap: their widest word is what the column needs.
                    const double w = face.widestWord(text);
                    natural[size_t(c)] = std::max(natural[size_t(c)], w);
                    narrowest[size_t(c)] = std::max(narrowest[size_t(c)], w);
                } else if (!text.isEmpty()) {
                    natural[size_t(c)] = std::max(natural[size_t(c)], face.width(text));
                    if (d.kinds[size_t(c)] == Kind::Text)
                        word[size_t(c)] = std::max(word[size_t(c)], face.widestWord(text));
                }
                shown.push_back(std::move(text));
            }
        }
        // Numbers and dates keep to one line; texts may wrap down to their
        // widest word (a very long one breaks).
        for (int c = 0; c < cols; ++c) {
            const size_t i = size_t(c);
            if (d.kinds[i] == Kind::Text)
                narrowest[i] = std::max(narrowest[i], std::min({word[i], natural[i], kWordCap}));
            else
                narrowest[i] = natural[i];
        }
    }

    const QString& text(int row, int col) const { return shown[size_t(row) * size_t(cols) + size_t(col)]; }
    bool isTotals(int row) const { return doc.totals && row > 0 && row == rows - 1; }
    const Face& faceOf(int row) const { return row == 0 || isTotals(row) ? bold : regular; }

    // The column widths in points at type size `size`, fitted to `width`.
    std::vector<double> columnWidths(double width, double& size) const
    {
        const auto padded = [](const std::vector<double>& w, double s) {
            std::vector<double> out;
            for (double v : w)
                out.push_back((v + 2 * kPadH) * s);
            return out;
        };
        const auto sum = [](const std::vector<double>& w) { return std::accumulate(w.begin(), w.end(), 0.0); };
        size = kBody;
        std::vector<double> need = padded(natural, size);
        const double total = sum(need);
        if (total <= width) {
            // Room to spare: every column gets its share, so the table spans the page.
            for (double& w : need)
                w *= width / total;
            return need;
        }
        std::vector<double> least = padded(narrowest, size);
        const double leastTotal = sum(least);
        if (leastTotal <= width) {
            // The text columns give up what the table is too wide by, in
            // proportion to what each can give.
            const double slack = total - leastTotal;
            for (size_t c = 0; c < need.size(); ++c)
                need[c] -= (need[c] - least[c]) * (total - width) / slack;
            return need;
        }
        // Too wide even so: a smaller type, down to the smallest, then every
        // column narrowed alike (texts break inside words).
        size = std::max(kSmallest, kBody * width / leastTotal);
        least = padded(narrowest, size);
        const double smallTotal = sum(least);
        if (smallTotal > width)
            for (double& w : least)
                w *= width / smallTotal;
        return least;
    }

    // The lines a cell takes in a column `inner` points wide.
    int cellLines(int row, int col, double inner, double size) const
    {
        const QString& t = text(row, col);
        if (t.isEmpty() || (row > 0 && isNumber(doc.kinds[size_t(col)])))
            return 1;
        const Face& face = faceOf(row);
        if (face.width(t) * size <= inner)
            return 1;
        return int(face.wrap(t, inner / size).size());
    }

    double innerWidth(const Geometry& g, int col) const
    {
        return g.x[size_t(col) + 1] - g.x[size_t(col)] - 2 * kPadH * g.size;
    }

    // The organisation's line when set, the title, whose it is and the date.
    double organisationBlock() const { return doc.organisation.isEmpty() ? 0 : kInfo * kLine + 2; }
    double titleBlock() const { return organisationBlock() + (kTitle + kInfo) * kLine + 8; }
    static double footBlock() { return kFoot * kLine + 4; }
    static double signatureBlock() { return 2 * (kInfo * kLine + 18); }

    Geometry geometry(QSizeF area) const
    {
        Geometry g;
        const std::vector<double> widths = columnWidths(area.width(), g.size);
        g.x.push_back(0);
        for (double w : widths)
            g.x.push_back(g.x.back() + w);
        g.lines.resize(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            int lines = 1;
            for (int c = 0; c < cols; ++c)
                lines = std::max(lines, cellLines(r, c, innerWidth(g, c), g.size));
            g.lines[size_t(r)] = quint8(std::min(lines, 255));
        }
        const double bottom = area.height() - footBlock();
        const double header = g.rowHeight(0);
        g.pageStarts.push_back(1);
        double y = titleBlock() + header;
        for (int r = 1; r < rows; ++r) {
            const double h = g.rowHeight(r);
            if (y + h > bottom && r > g.pageStarts.back()) {
                g.pageStarts.push_back(r);
                y = header;
            }
            y += h;
        }
        if (y + signatureBlock() > bottom) {
            // The signatures do not stand on a page of their own: the last
            // rows go over with them, leaving at least one on the page before.
            const int carried = std::max(g.pageStarts.back() + 1, rows - 3);
            if (carried < rows)
                g.pageStarts.push_back(carried);
            else
                g.signaturesAlone = true;
        }
        return g;
    }

    // ------------------------------------------------------------ painting

    // What a page shows, gathered and then painted at once.
    struct Page {
        // Texts as glyphs of the fonts (for a PDF) or as texts a painter lays
        // out itself (a print preview keeps texts, not glyphs).
        bool asText = false;
        Glyphs glyphs;
        struct Text {
            const Face* face;
            double size;
            QString text;
            QPointF at;
        };
        std::vector<Text> texts;
        QList<QRectF> shaded[2];  // header, totals
        QList<QLineF> thin;
        QList<QLineF> thick;

        void text(const Face& face, double size, QStringView t, QPointF baseline)
        {
            if (asText)
                texts.push_back({&face, size, t.toString(), baseline});
            else
                face.lay(t, size, baseline, glyphs);
        }
    };

    // The first line's baseline of a row whose top is at `top`.
    double baseline(const Face& face, double top, double size) const
    {
        return top + (kPadV + (kLine - face.ascent() - face.descent()) / 2 + face.ascent()) * size;
    }

    void paintRow(Page& page, const Geometry& g, int row, double top) const
    {
        const Face& face = faceOf(row);
        const double s = g.size;
        const double height = g.rowHeight(row);
        for (int c = 0; c < cols; ++c) {
            const QString& t = text(row, c);
            if (t.isEmpty())
                continue;
            const double left = g.x[size_t(c)];
            const double right = g.x[size_t(c) + 1];
            const double inner = innerWidth(g, c);
            if (row > 0 && isNumber(doc.kinds[size_t(c)])) {
                page.text(face, s, t, QPointF(right - kPadH * s - face.width(t) * s, baseline(face, top, s)));
                continue;
            }
            const std::vector<QStringView> lines = face.width(t) * s <= inner ? std::vector<QStringView>{t}
                                                                              : face.wrap(t, inner / s);
            // Headers are centred, across and down; texts start at the top left.
            const double down = row == 0 ? (height - (double(lines.size()) * kLine + 2 * kPadV) * s) / 2 : 0;
            for (size_t l = 0; l < lines.size(); ++l) {
                const double w = face.width(lines[l]) * s;
                const double x = row == 0 ? left + (right - left - w) / 2 : left + kPadH * s;
                const double y = baseline(face, top + down, s) + double(l) * kLine * s;
                page.text(face, s, lines[l], QPointF(x, y));
            }
        }
        if (row == 0)
            page.shaded[0].append(QRectF(0, top, g.x.back(), height));
        if (isTotals(row)) {
            page.shaded[1].append(QRectF(0, top, g.x.back(), height));
            page.thick.append(QLineF(0, top, g.x.back(), top));
        }
        page.thin.append(QLineF(0, top + height, g.x.back(), top + height));
    }

    void paintPage(QPainter& painter, const Geometry& g, int index, QSizeF area) const
    {
        Page page;
        page.asText = painter.paintEngine()->type() != QPaintEngine::Pdf;
        const int pages = g.pages();
        double y = 0;
        if (index == 0) {
            const double top = organisationBlock();
            if (!doc.organisation.isEmpty())
                page.text(regular, kInfo, doc.organisation, QPointF(0, regular.ascent() * kInfo));
            const double titleWidth = bold.width(doc.title) * kTitle;
            page.text(bold, kTitle, doc.title,
                      QPointF(std::max(0.0, (area.width() - titleWidth) / 2), top + bold.ascent() * kTitle));
            const double infoLine = top + kTitle * kLine + 2 + regular.ascent() * kInfo;
            page.text(regular, kInfo, doc.ownerLine(), QPointF(0, infoLine));
            const QString date = doc.madeLine();
            page.text(regular, kInfo, date, QPointF(area.width() - regular.width(date) * kInfo, infoLine));
            y = titleBlock();
        }
        if (index < int(g.pageStarts.size())) {
            const double tableTop = y;
            paintRow(page, g, 0, y);
            y += g.rowHeight(0);
            const int end = index + 1 < int(g.pageStarts.size()) ? g.pageStarts[size_t(index) + 1] : rows;
            for (int r = g.pageStarts[size_t(index)]; r < end; ++r) {
                paintRow(page, g, r, y);
                y += g.rowHeight(r);
            }
            page.thin.append(QLineF(0, tableTop, g.x.back(), tableTop));
            for (double x : g.x)
                page.thin.append(QLineF(x, tableTop, x, y));
        }
        if (index == pages - 1) {
            // The lines start one under the other, after the wider label.
            const QString labels[] = {QStringLiteral("Кладовщик"), QStringLiteral("Бухгалтер")};
            const double ruleAt = (std::max(regular.width(labels[0]), regular.width(labels[1])) + 0.5) * kInfo;
            const QString rule(24, u'_');
            double line = y;
            for (const QString& label : labels) {
                line += 18 + regular.ascent() * kInfo;
                page.text(regular, kInfo, label, QPointF(0, line));
                const bool storekeeper = &label == &labels[0] && !doc.signer.isEmpty();
                page.text(regular, kInfo, storekeeper ? rule + u' ' + doc.signer : rule, QPointF(ruleAt, line));
                line += regular.descent() * kInfo;
            }
        }
        const double foot = area.height() - regular.descent() * kFoot;
        page.text(regular, kFoot, doc.title + QStringLiteral(", ") + forms::date(doc.made), QPointF(0, foot));
        const QString number = pageNumber(index + 1, pages);
        page.text(regular, kFoot, number, QPointF(area.width() - regular.width(number) * kFoot, foot));

        painter.setPen(Qt::NoPen);
        for (int k = 0; k < 2; ++k)
            for (const QRectF& r : page.shaded[k])
                painter.fillRect(r, k == 0 ? kHeaderShade : kTotalsShade);
        painter.setPen(QPen(Qt::black, 0.4));
        painter.drawLines(page.thin);
        painter.setPen(QPen(Qt::black, 1.2));
        painter.drawLines(page.thick);
        page.glyphs.paint(painter);
        const double dpi = painter.device()->logicalDpiY();
        for (const Page::Text& t : page.texts) {
            painter.setFont(t.face->font(t.size, dpi));
            painter.drawText(t.at, t.text);
        }
    }

    const Document& doc;
    const int cols;
    const int rows;
    Face regular{false};
    Face bold{true};
    std::vector<QString> shown;     // the cells as shown, row after row
    std::vector<double> natural;    // a column's widest cell on one line, at type size 1
    std::vector<double> narrowest;  // the narrowest a column may get, at type size 1
};

Printout::Printout(const Document& document) : m(std::make_unique<Impl>(document)) {}

Printout::~Printout() = default;

QPageLayout::Orientation Printout::orientation() const
{
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    const double portraitWidth = a4.width() - (kMargins.left() + kMargins.right()) * kMm;
    double total = 0;
    for (double w : m->natural)
        total += (w + 2 * kPadH) * kBody;
    return total <= portraitWidth ? QPageLayout::Portrait : QPageLayout::Landscape;
}

void Printout::setUpPage(QPagedPaintDevice& device) const
{
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientation(), kMargins, QPageLayout::Millimeter));
}

int Printout::pageCount(QSizeF page) const
{
    return m->geometry(page).pages();
}

bool Printout::paint(QPagedPaintDevice& device, const Progress& progress) const
{
    const QRectF area = device.pageLayout().paintRect(QPageLayout::Point);
    const Impl::Geometry g = m->geometry(area.size());
    QPainter painter;
    if (!painter.begin(&device))
        throw Error(QStringLiteral("Не удалось начать печать: принтер или файл недоступен"));
    // Everything is laid out in points.
    painter.scale(device.logicalDpiX() / 72.0, device.logicalDpiY() / 72.0);
    const int pages = g.pages();
    for (int i = 0; i < pages; ++i) {
        if (progress && !progress(i, pages)) {
            painter.end();
            return false;
        }
        if (i > 0 && !device.newPage())
            throw Error(QStringLiteral("Не удалось начать новую страницу печати"));
        m->paintPage(painter, g, i, area.size());
    }
    if (!painter.end())
        throw Error(QStringLiteral("Не удалось завершить печать"));
    if (progress)
        progress(pages, pages);
    return true;
}

bool writePdf(const Document& document, QIODevice& out, const Progress& progress)
{
    Printout printout(document);
    QPdfWriter writer(&out);
    writer.setTitle(document.title);
    writer.setCreator(QStringLiteral("Склад"));
    printout.setUpPage(writer);
    return printout.paint(writer, progress);
}

}  // namespace sklad::document
