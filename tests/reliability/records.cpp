/*
 * Derives the schema and the expected content of the two test tables purely from a kind and a
 * record number k, with no state kept between calls. The creation statement, the field names and
 * the expected texts are parallel lists: a column added, dropped or moved in one has to change in
 * the others, since texts are matched to fields by position. The window kinds share the schema of
 * their table and differ only in one expected value.
 */
#include "records.h"

#include "data/value.h"

#include <utility>

namespace sklad::reliability {

QString tableFile(Kind kind)
{
    return isBalances(kind) ? QStringLiteral("OSGP.DBF") : QStringLiteral("Prin.dbf");
}

QString createStatement(Kind kind)
{
    if (isBalances(kind))
        return QStringLiteral(
            "CREATE TABLE \"OSGP.DBF\"(NKART CHARACTER(4), DOST DATE, CHTO CHARACTER(18), NCHTO CHARACTER(50), "
            "OCN DECIMAL(12,2), VES DECIMAL(10,3), NKL CHARACTER(1), NSKL CHARACTER(2), EI CHARACTER(2), "
            "CI CHARACTER(2), OST DECIMAL(5), KZK CHARACTER(6) )");
    return QStringLiteral("CREATE TABLE \"Prin.dbf\"(NKL DECIMAL(2), NAKL CHARACTER(4), NCHTO CHARACTER(50), "
                          "DOST DATE, KOL DECIMAL(10), NKOL DECIMAL(10), CI CHARACTER(2))");
}

QString quantityField(Kind kind)
{
    return isBalances(kind) ? QStringLiteral("OST") : QStringLiteral("NKOL");
}

QStringList fieldNames(Kind kind)
{
    if (isBalances(kind))
        return {u"NKART"_qs, u"DOST"_qs, u"CHTO"_qs, u"NCHTO"_qs, u"OCN"_qs, u"VES"_qs,
                u"NKL"_qs,   u"NSKL"_qs, u"EI"_qs,   u"CI"_qs,    u"OST"_qs, u"KZK"_qs};
    return {u"NKL"_qs, u"NAKL"_qs, u"NCHTO"_qs, u"DOST"_qs, u"KOL"_qs, u"NKOL"_qs, u"CI"_qs};
}

QString productName(qint64 k)
{
    return QStringLiteral("Изделие ЧТО-%1 оцинкованное").arg(k);
}

// Gives 50000 to 89999, while an unedited OST is k % 50000, at most 49999, so the two can't be
// confused; both fit DECIMAL(5). Card 60000 goes from 10000 to 70000.
QString editedQuantity(qint64 k)
{
    return QString::number(50000 + k % 40000);
}

QStringList expectedTexts(Kind kind, qint64 k)
{
    // Dates repeat every 365 records: k = 364 gives 30 December 2024, k = 365 is 1 January again.
    const QString date = forms::date(QDate(2024, 1, 1).addDays(k % 365));
    // The remainders keep numbers within their columns, and steps of 0.25 and 0.125 are exact in
    // binary, so no rounding reaches the text.
    if (isBalances(kind))
        return {QString::number(k % 10000),
                kind == Kind::BalanceWindow ? forms::date(QDate(2024, 3, 15)) : date,
                QStringLiteral("Ч%1").arg(k),
                productName(k),
                forms::general(double(k % 1000) + 0.25),
                forms::general(double(k % 100) * 0.125),
                QString::number(k % 5 + 1),
                QStringLiteral("72"),
                QStringLiteral("шт"),
                QStringLiteral("01"),
                QString::number(k % 50000),
                QStringLiteral("З%1").arg(k % 1000)};
    return {kind == Kind::ReceiptWindow ? QStringLiteral("1") : QString::number(k % 5 + 1),
            QString::number(k % 10000),
            productName(k),
            date,
            QString::number(k),
            QString::number(k % 1000),
            QStringLiteral("16")};
}

// Matches the whole name, case included; on false, kind keeps its previous value.
bool kindFromName(const QString& name, Kind& kind)
{
    static const std::pair<const char16_t*, Kind> names[] = {{u"balances", Kind::Balances},
                                                             {u"receipts", Kind::Receipts},
                                                             {u"balance-window", Kind::BalanceWindow},
                                                             {u"receipt-window", Kind::ReceiptWindow}};
    for (const auto& [text, k] : names)
        if (name == QStringView(text)) {
            kind = k;
            return true;
        }
    return false;
}

}  // namespace sklad::reliability
