#include "xlsx.h"

#include "failure.h"
#include "replace.h"

#include "data/errors.h"
#include "data/value.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sklad::document {

namespace {

// The table starts below the title, whose it is, the date and a blank row
// (and the organisation's line above them when it is set).
constexpr int kHeaderRow = 4;

// What went wrong in the book's writer, in Russian (the writer's own texts
// are English).
QString bookErrorText(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return systemErrorText(ENOMEM);
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return errno != 0 ? systemErrorText(errno) : QStringLiteral("не удалось записать временный файл");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("не удалось упаковать книгу");
    default:
        return QStringLiteral("ошибка записи книги (код %1)").arg(int(error));
    }
}

// The book's writer prints its numbers (cells, column widths, margins) with
// the C library's printf, which follows the numeric rules of the locale: a
// program under a Russian locale would write «585,72» into the file, which
// spreadsheets misread or refuse. While it lives, this thread writes numbers
// by the C rules (a decimal point); the rest of the program keeps its own.
class CNumbers {
public:
    CNumbers()
    {
        locale_t base = duplocale(uselocale(locale_t(nullptr)));
        if (!base)
            return;
        m_c = newlocale(LC_NUMERIC_MASK, "C", base);
        if (!m_c) {
            freelocale(base);
            return;
        }
        m_old = uselocale(m_c);
    }
    ~CNumbers()
    {
        if (!m_c)
            return;
        uselocale(m_old);
        freelocale(m_c);
    }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t m_c = locale_t(nullptr);
    locale_t m_old = locale_t(nullptr);
};

// Freeing drops the book without writing the file. It serves the exits before workbook_close,
// which frees the book itself.
struct BookClose {
    void operator()(lxw_workbook* book) const { lxw_workbook_free(book); }
};
using Book = std::unique_ptr<lxw_workbook, BookClose>;

// One set of cell formats: for the body rows and for the totals row.
struct Formats {
    // Also used for blank cells and for texts in number or date columns that do not convert.
    lxw_format* text;
    lxw_format* date;
    lxw_format* whole;     // a whole quantity
    lxw_format* fraction;  // a quantity with decimals: as many as it has
    lxw_format* money;
};

class Sheet {
public:
    Sheet(lxw_workbook* book, lxw_worksheet* sheet, const QString& path) : m_book(book), m_sheet(sheet), m_path(path)
    {
        // formats() and lxw() read m_book and m_path, which the initializer list has already set.
        m_body = formats(false);
        m_totals = formats(true);
        m_title = lxw(workbook_add_format(book));
        format_set_bold(m_title);
        format_set_font_size(m_title, 14);
        m_header = lxw(workbook_add_format(book));
        format_set_bold(m_header);
        format_set_text_wrap(m_header);
        format_set_align(m_header, LXW_ALIGN_CENTER);
        format_set_align(m_header, LXW_ALIGN_VERTICAL_CENTER);
        format_set_bg_color(m_header, 0xDDDDDD);
        format_set_border(m_header, LXW_BORDER_THIN);
    }

    // A text cell. A control character (a damaged name) becomes a space, as
    // on paper: a sheet would keep it only as an escape that not every reader
    // turns back.
    void string(int row, int col, const QString& text, lxw_format* format)
    {
        // Bytes can be tested one by one because multi-byte UTF-8 characters consist of bytes from
        // 0x80 up. The uchar cast matters where char is signed: Cyrillic bytes would be negative
        // there and turn into spaces.
        QByteArray utf8 = text.toUtf8();
        for (char& c : utf8)
            if (uchar(c) < 0x20)
                c = ' ';
        check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(col), utf8.constData(), format));
    }

    // A cell of the table, as its column's kind says.
    void cell(int row, int col, Kind kind, const QString& text, bool totals)
    {
        const Formats& f = totals ? m_totals : m_body;
        const auto r = lxw_row_t(row);
        const auto c = lxw_col_t(col);
        // A blank still carries a format, so the cell borders and the totals shading have no gaps.
        if (text.isEmpty()) {
            check(worksheet_write_blank(m_sheet, r, c, f.text));
            return;
        }
        // A ConversionError from toDate or toReal leaves the block and ends in the text write
        // below.
        try {
            if (kind == Kind::Date) {
                const QDate d = forms::toDate(text);
                lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0};
                check(worksheet_write_datetime(m_sheet, r, c, &when, f.date));
                return;
            }
            if (isNumber(kind)) {
                const double v = forms::toReal(text);
                // 12 gets the whole format and shows as 12; under the fraction format it would
                // show as 12.0. Money keeps two decimals even when whole.
                lxw_format* format = kind == Kind::Money ? f.money : v == std::trunc(v) ? f.whole : f.fraction;
                check(worksheet_write_number(m_sheet, r, c, v, format));
                return;
            }
        } catch (const ConversionError&) {
            // Not a number or date after all ("Итого:"): kept as the text it is.
        }
        // Goes through string() so that control characters are replaced here too.
        string(row, col, text, f.text);
    }

    lxw_format* title() const { return m_title; }
    lxw_format* header() const { return m_header; }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw Error(cannotWrite(m_path, bookErrorText(error)));
    }

private:
    lxw_format* lxw(lxw_format* format) const
    {
        // Without this stop the format_set_ calls that follow would write through a null pointer.
        if (!format)
            throw Error(cannotWrite(m_path, QStringLiteral("не хватает памяти")));
        return format;
    }

    Formats formats(bool totals)
    {
        const auto make = [&](const char* number) {
            lxw_format* f = lxw(workbook_add_format(m_book));
            format_set_border(f, LXW_BORDER_THIN);
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
            if (number)
                format_set_num_format(f, number);
            if (totals) {
                format_set_bold(f);
                // Must follow format_set_border, which sets all four sides and would put the thin
                // line back on top.
                format_set_top(f, LXW_BORDER_MEDIUM);
                format_set_bg_color(f, 0xEEEEEE);
            }
            return f;
        };
        Formats f{};
        f.text = make(nullptr);
        f.date = make("dd.mm.yyyy");
        f.whole = make("#,##0");
        f.fraction = make("#,##0.0##############");
        f.money = make("#,##0.00");
        return f;
    }

    lxw_workbook* m_book;
    lxw_worksheet* m_sheet;
    QString m_path;
    Formats m_body{};
    Formats m_totals{};
    lxw_format* m_title = nullptr;
    lxw_format* m_header = nullptr;
};

// Column widths in characters: the longest cell (numbers with their group
// separators and decimals), the widest header word, within 6..60.
std::vector<double> columnWidths(const Document& doc)
{
    std::vector<double> widths(size_t(doc.columnCount()), 6);
    const TextTable& t = doc.table;
    for (int c = 0; c < doc.columnCount(); ++c) {
        double& w = widths[size_t(c)];
        // Header cells wrap, so only the longest word has to fit, not the whole heading.
        for (const QString& word : t.cell(c, 0).split(u' '))
            w = std::max(w, double(word.size()) + 2);
        const Kind kind = doc.kinds[size_t(c)];
        for (int r = 1; r < t.rowCount(); ++r) {
            const qsizetype n = t.cell(c, r).size();
            // 1234567 has 7 characters: 7 + 7/3 + 3 = 12, the length of 1,234,567.00.
            const qsizetype shown = isNumber(kind) ? n + n / 3 + 3 : n;
            w = std::max(w, double(shown) + 2);
        }
        // The upper limit comes last: a text of 200 characters gives 60, not 202.
        w = std::min(w, 60.0);
    }
    return widths;
}

// A file without a name in the temporary folder, gone with its descriptor:
// nothing stays behind when the writing fails, is cancelled or the program is
// killed. libxlsxwriter opens it again by its /proc name.
class Scratch {
public:
    explicit Scratch(const QString& path) : m_file(std::tmpfile()), m_path(path)
    {
        if (!m_file)
            throw Error(cannotWrite(path, QStringLiteral("не удалось создать временный файл: ") + reasonOf(errno)));
    }
    ~Scratch() { std::fclose(m_file); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    QByteArray name() const { return "/proc/self/fd/" + QByteArray::number(fileno(m_file)); }

    QByteArray contents() const
    {
        struct stat st {};
        if (::fstat(fileno(m_file), &st) != 0)
            throw Error(cannotWrite(m_path, reasonOf(errno)));
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pread(fileno(m_file), bytes.data() + done, size_t(bytes.size() - done), off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw Error(cannotWrite(m_path, reasonOf(n < 0 ? errno : EIO)));
            done += n;
        }
        return bytes;
    }

private:
    std::FILE* m_file;
    QString m_path;
};

}  // namespace

bool writeXlsx(const Document& doc, QByteArray& out, const QString& path, const Progress& progress)
{
    const TextTable& t = doc.table;
    const int rows = t.rowCount();
    const int top = doc.organisation.isEmpty() ? 0 : 1;
    const int headerRow = kHeaderRow + top;
    if (headerRow + rows > LXW_ROW_MAX)
        throw Error(QStringLiteral("В таблице %1 строк, а лист XLSX вмещает не больше %2: сохраните её в CSV")
                        .arg(rows)
                        .arg(LXW_ROW_MAX - headerRow));

    // The workbook is made in a file of its own and handed over once complete.
    const CNumbers numbers;
    const Scratch built(path);
    const QByteArray builtName = built.name();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // rows go to disk as they are written, into unnamed files
    Book book(workbook_new_opt(builtName.constData(), &options));
    if (!book)
        throw Error(cannotWrite(path, QStringLiteral("не удалось начать книгу")));

    QByteArray title = doc.title.toUtf8();
    QByteArray creator = QStringLiteral("Склад").toUtf8();
    lxw_doc_properties properties{};
    properties.title = title.data();
    properties.author = creator.data();
    workbook_set_properties(book.get(), &properties);

    const QByteArray sheetName = (doc.name.isEmpty() ? QStringLiteral("Лист1") : doc.name.left(31)).toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(book.get(), sheetName.constData());
    if (!ws)
        throw Error(cannotWrite(path, QStringLiteral("не удалось добавить лист")));
    Sheet sheet(book.get(), ws, path);

    const std::vector<double> widths = columnWidths(doc);
    double total = 0;
    for (int c = 0; c < doc.columnCount(); ++c) {
        sheet.check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[size_t(c)], nullptr));
        total += widths[size_t(c)];
    }
    // Printed from the spreadsheet: A4, one page wide, the header row on every page.
    worksheet_set_paper(ws, 9);
    if (total > 100)
        worksheet_set_landscape(ws);
    worksheet_fit_to_pages(ws, 1, 0);
    sheet.check(worksheet_repeat_rows(ws, lxw_row_t(headerRow), lxw_row_t(headerRow)));
    sheet.check(worksheet_set_footer(ws, QStringLiteral("&Rстр. &P из &N").toUtf8().constData()));
    worksheet_freeze_panes(ws, lxw_row_t(headerRow + 1), 0);

    if (top)
        sheet.string(0, 0, doc.organisation, nullptr);
    sheet.string(top, 0, doc.title, sheet.title());
    sheet.string(top + 1, 0, doc.ownerLine(), nullptr);
    sheet.string(top + 2, 0, doc.madeLine(), nullptr);
    for (int c = 0; c < doc.columnCount(); ++c)
        sheet.string(headerRow, c, t.cell(c, 0), sheet.header());
    for (int r = 1; r < rows; ++r) {
        if (progress && r % 1024 == 0 && !progress(r, rows))
            return false;
        const bool totals = doc.totals && r == rows - 1;
        for (int c = 0; c < doc.columnCount(); ++c)
            sheet.cell(headerRow + r, c, doc.kinds[size_t(c)], t.cell(c, r), totals);
    }
    const lxw_error closed = workbook_close(book.release());
    if (closed != LXW_NO_ERROR)
        throw Error(cannotWrite(path, bookErrorText(closed)));
    if (progress && !progress(rows, rows))
        return false;
    out = built.contents();
    return true;
}

}  // namespace sklad::document
