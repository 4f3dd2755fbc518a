#include "document.h"

#include "csv.h"
#include "failure.h"
#include "pdf.h"
#include "replace.h"
#include "xlsx.h"

#include "data/errors.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"
#include "receipts/core/receipts.h"
#include "reports/core/balances.h"
#include "reports/core/decimal.h"
#include "reports/core/statement.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QBuffer>

#include <charconv>
#include <cmath>
#include <string>

namespace sklad::document {

namespace {

QString warehouseTitle(const char16_t* start)
{
    return QString::fromUtf16(start) + QStringLiteral(" № ") + tables::warehouseNumber;
}

Document assemble(QString name, QString title, std::optional<int> storekeeper, std::vector<Kind> kinds, TextTable table)
{
    Document d;
    d.name = std::move(name);
    d.title = std::move(title);
    d.owner = storekeeper ? storekeeperName(*storekeeper) : QStringLiteral("все кладовщики");
    d.signer = storekeeper ? storekeeperName(*storekeeper) : QString();
    d.made = services().today();
    d.kinds = std::move(kinds);
    d.table = std::move(table);
    d.table.setColumnCount(d.columnCount());
    return d;
}

} // namespace

QString Document::ownerLine() const
{
    return QStringLiteral("Кладовщик: ") + owner;
}

QString Document::madeLine() const
{
    return QStringLiteral("Дата составления: ") + forms::date(made);
}

QString storekeeperName(int storekeeper)
{
    const QStringList list = tables::storekeeperList();
    if (storekeeper < 1 || storekeeper > list.size())
        return QString::number(storekeeper);
    static const QRegularExpression number(QStringLiteral("^\\d+\\.\\s*"));
    return QString(list.at(storekeeper - 1)).remove(number);
}

Document statementDocument(TextTable statement, std::optional<int> storekeeper)
{
    using enum Kind;
    Document d = assemble(QStringLiteral("Ведомость"),
                      warehouseTitle(u"Ведомость движения товарной номенклатуры по складу ГП"), storekeeper,
                      {Text, Quantity, Money, Quantity, Money, Quantity, Money, Quantity, Money}, std::move(statement));
    // The statement ends in its totals row; a table without product rows has it too.
    d.totals = d.table.rowCount() > 1 && d.table.cell(StatementName, d.table.rowCount() - 1) == u"Итого:";
    return d;
}

Document balancesDocument(TextTable balances, std::optional<int> storekeeper)
{
    using enum Kind;
    std::vector<Kind> kinds(BalancesColumnCount, Text);
    kinds[BalancesDate] = Date;
    kinds[BalancesPrice] = Money;
    kinds[BalancesWeight] = Quantity;
    kinds[BalancesQuantity] = Quantity;
    return assemble(QStringLiteral("Остатки"), warehouseTitle(u"Остатки по складу готовой продукции"), storekeeper,
                std::move(kinds), std::move(balances));
}

Document acceptedReceiptsDocument(TextTable acceptedView)
{
    using enum Kind;
    std::vector<Kind> kinds(receipts::colReceiptSum + 1, Text);
    kinds[receipts::colDate] = Date;
    kinds[receipts::colHanded] = Quantity;
    kinds[receipts::colAccepted] = Quantity;
    kinds[receipts::colReceiptSum] = Money;
    return assemble(QStringLiteral("Принято"), warehouseTitle(u"Принятая продукция по складу ГП"), std::nullopt,
                std::move(kinds), std::move(acceptedView));
}

QString groupedNumber(const Decimal& number, int decimals)
{
    const QString plain = decimals >= 0 ? number.fixedText(decimals, u'.') : number.text(u'.');
    const qsizetype sign = plain.startsWith(u'-') ? 1 : 0;
    qsizetype point = plain.indexOf(u'.');
    if (point < 0)
        point = plain.size();
    const qsizetype whole = point - sign;
    QString out;
    out.reserve(plain.size() + whole / 3 + 1);
    out += plain.left(sign);
    for (qsizetype i = 0; i < whole; ++i) {
        if (i > 0 && (whole - i) % 3 == 0)
            out += QChar(0x00A0);
        out += plain.at(sign + i);
    }
    if (point < plain.size()) {
        out += services().regional().decimalSeparator;
        out += QStringView(plain).mid(point + 1);
    }
    return out;
}

QString groupedNumber(double number, int decimals)
{
    if (!std::isfinite(number))
        return forms::general(number);
    // The shortest digits that read back as the number: those the value
    // forms wrote into the cell it came from.
    return groupedNumber(Decimal::fromDouble(number), decimals);
}

QString shownText(Kind kind, const QString& cell)
{
    if (cell.isEmpty() || !isNumber(kind))
        return cell;
    // Every digit of the cell, never a trip through a double.
    const std::optional<Decimal> number = Decimal::parse(cell, services().regional().decimalSeparator);
    if (!number)
        return cell;
    return groupedNumber(*number, kind == Kind::Money ? 2 : -1);
}

std::optional<Format> formatNamed(QStringView name)
{
    for (const Format f : {Format::Pdf, Format::Xlsx, Format::Csv, Format::SpreadsheetCsv})
        if (name.compare(nameOf(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

std::optional<Format> formatOfPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    for (const Format f : {Format::Pdf, Format::Xlsx, Format::Csv})
        if (suffix.compare(extensionOf(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

QString extensionOf(Format format)
{
    switch (format) {
    case Format::Pdf:
        return QStringLiteral("pdf");
    case Format::Xlsx:
        return QStringLiteral("xlsx");
    case Format::Csv:
    case Format::SpreadsheetCsv:
        break;
    }
    return QStringLiteral("csv");
}

QString nameOf(Format format)
{
    return format == Format::SpreadsheetCsv ? QStringLiteral("csv-excel") : extensionOf(format);
}

QByteArray spreadsheetCsvOf(const Document& document)
{
    const TextTable& t = document.table;
    CsvWriter csv(nullptr);
    csv.setSeparator(u';');
    QString cell;
    for (int r = 0; r < t.rowCount(); ++r) {
        for (int c = 0; c < t.columnCount(); ++c) {
            const QString& text = t.cell(c, r);
            const Kind kind = c < document.columnCount() ? document.kinds[size_t(c)] : Kind::Text;
            // A number cell with a decimal comma and no groups: a number to the spreadsheet.
            std::optional<Decimal> number;
            if (r > 0 && isNumber(kind) && !text.isEmpty())
                number = Decimal::parse(text, services().regional().decimalSeparator);
            if (number) {
                csv.writeCell(kind == Kind::Money ? number->fixedText(2, u',') : number->text(u','));
                continue;
            }
            const QChar first = text.isEmpty() ? QChar() : text.front();
            if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' || first == u'\r') {
                cell = u'\'' + text;
                csv.writeCell(cell);
            } else {
                csv.writeCell(text);
            }
        }
        csv.endRow();
    }
    return QByteArray("\xEF\xBB\xBF") + csv.take();
}

QString cannotWrite(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удалось сохранить файл «%1»: %2. Проверьте, что папка есть и в неё можно писать, "
                          "и что файл не открыт в другой программе")
        .arg(QFileInfo(path).absoluteFilePath(), reason);
}

bool save(const Document& document, Format format, const QString& path, const Progress& progress)
{
    refuseDataTable(path);
    QByteArray bytes;
    switch (format) {
    case Format::Xlsx:
        if (!writeXlsx(document, bytes, path, progress))
            return false;
        break;
    case Format::Pdf: {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!writePdf(document, buffer, progress))
            return false;
        break;
    }
    case Format::Csv:
        bytes = csvOf(document.table);
        break;
    case Format::SpreadsheetCsv:
        bytes = spreadsheetCsvOf(document);
        break;
    }
    replaceFile(path, bytes);
    return true;
}

} // namespace sklad::document
