#include "document.h"

#include "csv.h"
#include "failure.h"
#include "pdf.h"
#include "xlsx.h"

#include "data/errors.h"
#include "data/services.h"
#include "data/tables.h"
#include "data/value.h"
#include "receipts/core/receipts.h"
#include "reports/core/balances.h"
#include "reports/core/statement.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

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

QString groupedNumber(double number, int decimals)
{
    if (!std::isfinite(number))
        return forms::general(number);
    // The shortest digits that read back as the number: those the value
    // forms wrote into the cell it came from.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(number), std::chars_format::fixed);
    const std::string_view spelled(buf, size_t(res.ptr - buf));
    const size_t point = spelled.find('.');
    std::string whole(spelled.substr(0, point));
    std::string fraction(point == std::string_view::npos ? std::string_view() : spelled.substr(point + 1));
    if (decimals >= 0) {
        const bool up = fraction.size() > size_t(decimals) && fraction[size_t(decimals)] >= '5';
        fraction.resize(size_t(decimals), '0');
        if (up) {
            std::string digits = whole + fraction;
            size_t i = digits.size();
            while (i > 0 && digits[i - 1] == '9')
                digits[--i] = '0';
            if (i == 0)
                digits.insert(digits.begin(), '1');
            else
                ++digits[i - 1];
            whole = digits.substr(0, digits.size() - fraction.size());
            fraction = digits.substr(whole.size());
        }
    }
    const bool zero = (whole + fraction).find_first_not_of('0') == std::string::npos;
    QString out;
    out.reserve(qsizetype(whole.size() + whole.size() / 3 + fraction.size() + 2));
    if (number < 0 && !zero)
        out += u'-';
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += QChar(0x00A0);
        out += QLatin1Char(whole[i]);
    }
    if (!fraction.empty()) {
        out += services().regional().decimalSeparator;
        out += QLatin1StringView(fraction.data(), qsizetype(fraction.size()));
    }
    return out;
}

QString shownText(Kind kind, const QString& cell)
{
    if (cell.isEmpty() || !isNumber(kind))
        return cell;
    try {
        return groupedNumber(forms::toReal(cell), kind == Kind::Money ? 2 : -1);
    } catch (const ConversionError&) {
        return cell;
    }
}

std::optional<Format> formatNamed(QStringView name)
{
    for (const Format f : {Format::Pdf, Format::Xlsx, Format::Csv})
        if (name.compare(extensionOf(f), Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

std::optional<Format> formatOfPath(const QString& path)
{
    return formatNamed(QFileInfo(path).suffix());
}

QString extensionOf(Format format)
{
    switch (format) {
    case Format::Pdf:
        return QStringLiteral("pdf");
    case Format::Xlsx:
        return QStringLiteral("xlsx");
    case Format::Csv:
        break;
    }
    return QStringLiteral("csv");
}

QString cannotWrite(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удалось сохранить файл «%1»: %2. Проверьте, что папка есть и в неё можно писать, "
                          "и что файл не открыт в другой программе")
        .arg(QFileInfo(path).absoluteFilePath(), reason);
}

bool save(const Document& document, Format format, const QString& path, const Progress& progress)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(cannotWrite(path, file.errorString()));
    if (format == Format::Xlsx) {
        QByteArray bytes;
        if (!writeXlsx(document, bytes, path, progress)) {
            file.cancelWriting();
            return false;
        }
        file.write(bytes);
    } else if (format == Format::Csv) {
        file.write(csvOf(document.table));
    } else if (!writePdf(document, file, progress)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        throw Error(cannotWrite(path, file.errorString()));
    return true;
}

} // namespace sklad::document
