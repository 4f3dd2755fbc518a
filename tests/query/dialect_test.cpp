// The statement dialect: every statement shape the windows run is parsed as
// meant, and statements outside the dialect are refused with a message that
// quotes them and says where reading stopped.
#include "data/errors.h"
#include "data/sql_filter.h"
#include "data/sql_parser.h"

#include <gtest/gtest.h>

namespace sklad::sql {
namespace {

// A compact picture of a parsed statement, so a table of cases can state it.
QString describe(const Statement& st)
{
    // A column reads as name, type letter, length and decimals: NKART CHARACTER(4) becomes "NKART
    // C4,0", and DATE, which takes no length in the statement, becomes "D8,0".
    if (st.kind == Statement::Kind::CreateTable) {
        QStringList cols;
        for (const ColumnDef& c : st.create.columns)
            cols << QStringLiteral("%1 %2%3,%4").arg(c.name).arg(QChar(c.type)).arg(c.length).arg(c.decimals);
        return QStringLiteral("create [%1] (%2)").arg(st.create.table, cols.join(u"; "));
    }
    QStringList where;
    // The conditions form a flat list that holds only if all of them do, so parentheses leave no
    // trace in the picture.
    for (const Comparison& c : st.select.where) {
        QString value;
        // The marks around a value tell its kind: single quotes for a text, double quotes for a
        // pattern, a colon for a parameter, nothing for a number. A constant that is parsed as the
        // wrong kind therefore fails the comparison even when its characters agree.
        switch (c.value.kind) {
        case Operand::Kind::Text:
            value = u'\'' + c.value.text + u'\'';
            break;
        case Operand::Kind::Pattern:
            value = u'"' + c.value.text + u'"';
            break;
        case Operand::Kind::Number:
            // Prints at most six significant digits, enough for the 1000 and -5 used here; 1000000
            // would appear as 1e+06.
            value = QString::number(c.value.number);
            break;
        case Operand::Kind::Param:
            value = u':' + c.value.text;
            break;
        case Operand::Kind::Field:
            value = QStringLiteral("field");
            break;
        }
        // The last branch takes whatever the first three do not, so an operator added to Op would
        // be shown as "like" until it gets a branch here.
        const char* op = c.op == Op::Equal            ? "="
                         : c.op == Op::GreaterOrEqual ? ">="
                         : c.op == Op::LessOrEqual    ? "<="
                                                      : "like";
        where << QStringLiteral("%1 %2 %3").arg(c.field.text, QLatin1String(op), value);
    }
    // All three texts go in with one arg call. In a chain of calls, a percent sign followed by a
    // digit in a pattern or a file name could be taken for a place to fill.
    return QStringLiteral("select [%1] from [%2] where [%3]")
        .arg(st.select.fields.isEmpty() ? QStringLiteral("*") : st.select.fields.join(u','), st.select.table,
             where.join(u" & "));
}

// The meaning of expected depends on the table: the picture made by describe in the first test,
// the unread rest of the statement in the second.
struct Case {
    const char* statement;
    const char* expected;
};

// The picture shows what the parser settles by itself. A constant on the left is moved to the
// right and the operator turned round, so "5 <= NAKL" becomes "NAKL >= 5". Doubled quotes come out
// single, as in O'Neil. Field and table names keep the letter case of the statement, while
// keywords may have any.
TEST(Dialect, ParsesEveryStatementShapeTheWindowsRun)
{
    const Case cases[] = {
        // The catalog, by full path, whole and searched by name.
        {"Select * from '/srv/Склад/KACZCH.DBF'", "select [*] from [/srv/Склад/KACZCH.DBF] where []"},
        {"Select * from '/srv/Склад/KACZCH.DBF' where NCHTO like :p",
         "select [*] from [/srv/Склад/KACZCH.DBF] where [NCHTO like :p]"},
        {"Select * from '/srv/Склад/KACZCH.DBF' where NCHTO = :name",
         "select [*] from [/srv/Склад/KACZCH.DBF] where [NCHTO = :name]"},
        // A folder whose name holds a quote: the quote is written twice.
        {"Select * from '/srv/O''Neil/KACZCH.DBF'", "select [*] from [/srv/O'Neil/KACZCH.DBF] where []"},
        // The two creation statements, the first ending in a blank before ")".
        {"CREATE TABLE \"OSGP.DBF\"(NKART CHARACTER(4), DOST DATE, CHTO CHARACTER(18), NCHTO CHARACTER(50), "
         "OCN DECIMAL(12,2), VES DECIMAL(10,3), NKL CHARACTER(1), NSKL CHARACTER(2), EI CHARACTER(2), "
         "CI CHARACTER(2), OST DECIMAL(5), KZK CHARACTER(6) )",
         "create [OSGP.DBF] (NKART C4,0; DOST D8,0; CHTO C18,0; NCHTO C50,0; OCN N12,2; VES N10,3; NKL C1,0; "
         "NSKL C2,0; EI C2,0; CI C2,0; OST N5,0; KZK C6,0)"},
        {"CREATE TABLE \"Prin.dbf\"(NKL DECIMAL(2), NAKL CHARACTER(4), NCHTO CHARACTER(50), DOST DATE, "
         "KOL DECIMAL(10), NKOL DECIMAL(10), CI CHARACTER(2))",
         "create [Prin.dbf] (NKL N2,0; NAKL C4,0; NCHTO C50,0; DOST D8,0; KOL N10,0; NKOL N10,0; CI C2,0)"},
        // Receipts and handovers.
        {"Select * from 'Prin.dbf'", "select [*] from [Prin.dbf] where []"},
        {"Select CI, NCHTO, KOL, NAKL from 'ARA.DBF'", "select [CI,NCHTO,KOL,NAKL] from [ARA.DBF] where []"},
        {"Select NCHTO, KOL, NAKL, CI from 'ARA.DBF' where CI = :ci and (NAKL >= :low) and (NAKL <= :high)",
         "select [NCHTO,KOL,NAKL,CI] from [ARA.DBF] where [CI = :ci & NAKL >= :low & NAKL <= :high]"},
        // Balances list and the movement statement.
        {"Select * from 'OSGP.DBF'", "select [*] from [OSGP.DBF] where []"},
        {"Select KOL, NCHTO, OCN from 'RAS.dbf'", "select [KOL,NCHTO,OCN] from [RAS.dbf] where []"},
        {"Select NCHTO, OCN from 'ARA.dbf'", "select [NCHTO,OCN] from [ARA.dbf] where []"},
        {"Select OST, NCHTO, OCN from 'OSGP.dbf'", "select [OST,NCHTO,OCN] from [OSGP.dbf] where []"},
        {"Select NKOL, NCHTO from 'Prin.dbf'", "select [NKOL,NCHTO] from [Prin.dbf] where []"},
        {"Select OST, NCHTO, OCN, NKL from 'OSGP.dbf' where NKL = '3'",
         "select [OST,NCHTO,OCN,NKL] from [OSGP.dbf] where [NKL = '3']"},
        {"Select NKOL, NCHTO, NKL from 'Prin.dbf' where NKL = '3'",
         "select [NKOL,NCHTO,NKL] from [Prin.dbf] where [NKL = '3']"},
        // The card-file index.
        {"Select NKART, NCHTO, NKL from 'OSGP.DBF' where NKART = :card and NKL = :keeper",
         "select [NKART,NCHTO,NKL] from [OSGP.DBF] where [NKART = :card & NKL = :keeper]"},
        {"Select NKART, NCHTO, NKL from 'OSGP.DBF' where (NCHTO like :name) and (NKL = :keeper)",
         "select [NKART,NCHTO,NKL] from [OSGP.DBF] where [NCHTO like :name & NKL = :keeper]"},
        {"Select * from 'OSGP.DBF' where NKL = '3'", "select [*] from [OSGP.DBF] where [NKL = '3']"},
        // Spelling freedoms: letter case of keywords, runs of blanks, a keyword
        // right after a closing quote, a constant on the left, nesting.
        {"select   *\n\tFROM 'OSGP.DBF'WHERE NKL='3'", "select [*] from [OSGP.DBF] where [NKL = '3']"},
        {"SeLeCt nchto from 'a.dbf' where ((NAKL>=1) AnD NAKL<=1000)",
         "select [nchto] from [a.dbf] where [NAKL >= 1 & NAKL <= 1000]"},
        {"Select * from 'a.dbf' where 5 <= NAKL", "select [*] from [a.dbf] where [NAKL >= 5]"},
        {"Select * from 'a.dbf' where NCHTO like \"%БОЛТ%\"", "select [*] from [a.dbf] where [NCHTO like \"%БОЛТ%\"]"},
        {"Select * from 'a.dbf' where NCHTO like \"10\"\" труба%\"",
         "select [*] from [a.dbf] where [NCHTO like \"10\" труба%\"]"},
        {"Select * from 'a.dbf' where NCHTO = 'Д''Артаньян'", "select [*] from [a.dbf] where [NCHTO = 'Д'Артаньян']"},
        {"Select * from 'a.dbf' where OST >= -5", "select [*] from [a.dbf] where [OST >= -5]"},
        {"create table \"x.dbf\" ( A character ( 3 ) , B decimal(4 , 2) , C date )",
         "create [x.dbf] (A C3,0; B N4,2; C D8,0)"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.statement);
        SCOPED_TRACE(c.statement);
        // A refusal is caught for each case, so one statement that fails to parse is reported with
        // its message and the rest are still checked.
        try {
            EXPECT_EQ(describe(parse(text)).toStdString(), std::string(c.expected));
        } catch (const EngineError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// The place where reading stopped is part of the contract. An unclosed quote is reported at its
// opening quote, and double quotes after "=" are refused because they mark a pattern for like.
// DECIMAL(2,1) stops at the 1: a digit, the point and one decimal need 3 places and only 2 are
// given. "a DATE" after "A DATE" counts as a repeated name, and ABCDEFGHIJK has 11 letters where a
// DBF field name has room for 10.
TEST(Dialect, RefusesStatementsOutsideItAndSaysWhereItStopped)
{
    const Case cases[] = {
        // statement, the rest of it where reading stopped (empty: at its end)
        {"Select * from OSGP.DBF", "OSGP.DBF"},
        {"Select * from 'OSGP.DBF' where NKL <> '3'", "<> '3'"},
        {"Select * from 'OSGP.DBF' where NKL > '3'", "> '3'"},
        {"Select * from 'OSGP.DBF' where NKL = '3' or NKL = '4'", "or NKL = '4'"},
        {"Select * from 'OSGP.DBF' where NKL = \"3\"", "\"3\""},
        {"Select * from 'OSGP.DBF' where NKL = '3", "'3"},
        {"Select * from 'OSGP.DBF' where", ""},
        {"Select * from 'OSGP.DBF' where (NKL = '3'", ""},
        {"Select * from 'OSGP.DBF' order by NCHTO", "order by NCHTO"},
        {"Select * from 'OSGP.DBF' where NCHTO like NKART", "NKART"},
        {"Select * from 'OSGP.DBF' where '3' = '3'", "'3' = '3'"},
        {"Select * from 'OSGP.DBF' where NKL = 3.5", "3.5"},
        {"Select * from 'OSGP.DBF'; Delete from 'OSGP.DBF'", "; Delete from"},
        {"Select from 'OSGP.DBF'", "from 'OSGP.DBF'"},
        {"Delete from 'OSGP.DBF'", "Delete from 'OSGP.DBF'"},
        {"", ""},
        {"CREATE TABLE 'x.dbf'(A CHARACTER(4))", "'x.dbf'"},
        {"CREATE TABLE \"x.dbf\"(A CHAR(4))", "CHAR(4))"},
        {"CREATE TABLE \"x.dbf\"(A CHARACTER(0))", "0))"},
        {"CREATE TABLE \"x.dbf\"(A DECIMAL(2,1))", "1))"},
        {"CREATE TABLE \"x.dbf\"(A DATE, a DATE)", "a DATE)"},
        {"CREATE TABLE \"x.dbf\"(ABCDEFGHIJK DATE)", "ABCDEFGHIJK DATE)"},
        {"CREATE TABLE \"x.dbf\"(A DATE", ""},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.statement);
        SCOPED_TRACE(c.statement);
        try {
            parse(text);
            // Reached only when parse returned without throwing, that is, when a statement outside
            // the dialect was let through.
            ADD_FAILURE() << "accepted";
        } catch (const EngineError& e) {
            const QString message = e.message();
            EXPECT_TRUE(message.startsWith(QStringLiteral("Ошибка в запросе: "))) << e.what();
            // The statement is quoted whole, which holds for short ones like these; a very long
            // one is cut, as the test of nested parentheses checks.
            EXPECT_TRUE(message.contains(QStringLiteral("«") + text + QStringLiteral("»"))) << e.what();
            const QString rest = QString::fromUtf8(c.expected);
            // An empty rest means that reading reached the end, for which the message has words of
            // its own. Otherwise the rest is compared only from its beginning, so "; Delete from"
            // is enough for the longer remainder of that statement.
            if (rest.isEmpty())
                EXPECT_TRUE(message.contains(QStringLiteral("в конце запроса"))) << e.what();
            else
                EXPECT_TRUE(message.contains(QStringLiteral("(«") + rest)) << e.what();
        }
    }
}

// Parentheses nest up to a fixed depth; deeper is refused as any other
// statement outside the dialect, however deep (no stack runs out), and the
// refusal quotes only the beginning of a statement that long.
TEST(Dialect, ParenthesesNestedTooDeepAreRefused)
{
    // A depth of 2 gives "((NKL = '3'))" after the where.
    auto nested = [](int depth) {
        return QStringLiteral("Select * from 'OSGP.DBF' where ") + QString(depth, u'(') + QStringLiteral("NKL = '3'")
               + QString(depth, u')');
    };
    // 100 is the deepest nesting allowed, and 101 in the loop below is the first refused. The two
    // together pin the limit from both sides.
    EXPECT_EQ(describe(parse(nested(100))).toStdString(), "select [*] from [OSGP.DBF] where [NKL = '3']");
    // The larger depths show that the parser gives up at the limit instead of recursing through
    // the whole statement first.
    for (const int depth : {101, 1000, 40000, 1000000}) {
        SCOPED_TRACE(depth);
        try {
            parse(nested(depth));
            ADD_FAILURE() << "accepted";
        } catch (const EngineError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Ошибка в запросе: скобки вложены глубже 100 уровней")))
                << e.message().left(200).toStdString();
            // From depth 1000 on the statement alone has more than 2000 characters, so this bound
            // can hold only if the message quotes a part of it.
            EXPECT_LT(e.message().size(), 1000);
        }
    }
    // Many parentheses one after another are no nesting.
    QString flat = QStringLiteral("Select * from 'OSGP.DBF' where (NKL = '3')");
    // Each parenthesis closes before the next one opens, so the depth never exceeds 1. The parser
    // has to count open parentheses and not all it has met, or this would be refused after 100.
    for (int i = 0; i < 1000; ++i)
        flat += QStringLiteral(" and (NKL = '3')");
    // One condition from the start of the statement and 1000 from the loop.
    EXPECT_EQ(parse(flat).select.where.size(), 1001u);
}

// Inside the literal a single quote ends the name unless it is doubled: a''b has to be written as
// 'a''''b', and a name that is just one quote as ''''. Other characters, such as blanks and
// Cyrillic letters, need no change.
TEST(Dialect, QuotedDoublesTheQuoteSoAnyNameReadsBack)
{
    for (const QString& name : {QStringLiteral("/srv/O'Neil/KACZCH.DBF"), QStringLiteral("a''b"), QStringLiteral("'"),
                                QStringLiteral("/tmp/Склад данные/OSGP.DBF")}) {
        // The where follows the literal without a blank, so a closing quote read in the wrong
        // place would disturb the condition as well as the name.
        const Statement st = parse(QStringLiteral("Select * from ") + quoted(name) + QStringLiteral("where NKL='1'"));
        EXPECT_EQ(st.select.table, name);
        ASSERT_EQ(st.select.where.size(), 1u);
    }
}

// Each case is tried in three ways, on a QString, on plain bytes and on bytes padded as in a
// record, and all must agree. "%aab" against "aaab" needs a second attempt: with an empty run the
// third letter fails, and only a run of one "a" leaves "aab". "a%a%a" needs three letters a of its
// own, so "aa" fails, and "_%_" needs at least two characters. Letter case counts.
TEST(LikePattern, PercentIsAnyRunAndUnderscoreAnyOne)
{
    // Hides the Case of the enclosing namespace within this test, because a match needs two texts
    // and a flag.
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"%", "", true},
        {"%%", "abc", true},
        {"", "", true},
        {"", "a", false},
        {"abc", "abc", true},
        {"abc", "abcd", false},
        {"abc", "ABC", false},
        {"ab%", "abc", true},
        {"ab%", "ab", true},
        {"ab%", "a", false},
        {"ab%", "xab", false},
        {"%bc", "abc", true},
        {"%bc", "abcd", false},
        {"%bc", "bc", true},
        {"%bc%", "abcd", true},
        {"%bc%", "acbd", false},
        {"%b%", "b", true},
        {"a_c", "abc", true},
        {"a_c", "ac", false},
        {"a_c", "abbc", false},
        {"%a%b%c%", "xxaxxbxxcxx", true},
        {"%a%b%c%", "xxcxxbxxaxx", false},
        {"%aab", "aaab", true},
        {"a%a%a", "aa", false},
        {"a%a%a", "aaa", true},
        {"_%_", "a", false},
        {"_%_", "ab", true},
        {"%_", "", false},
        // A blank inside the literal: padding after the text is no part of it.
        {"%b %", "ab", false},
        {"%b %", "ab c", true},
        {"ab ", "ab", false},
        {"% ", "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        const QByteArray pattern(c.pattern), text(c.text);
        // Patterns and texts are plain ASCII, so the QString and the byte form hold the same
        // characters and one expected result serves both.
        EXPECT_EQ(LikePattern::fromText(QString::fromLatin1(pattern)).matches(QString::fromLatin1(text)), c.match);
        const LikePattern bytes = LikePattern::fromBytes(pattern);
        EXPECT_EQ(bytes.matches(text.constData(), text.size()), c.match);
        // As stored: the text padded to a field of 40 with blanks, or with NULs,
        // alone or followed by other bytes.
        for (char pad : {' ', '\0'}) {
            // The text "ab" becomes 2 characters and 38 pads. The padding must be cut off before
            // matching: otherwise "abc" would not match its own field, and the pattern "ab " would
            // wrongly match "ab" padded with blanks. A blank inside the text still counts, as "%b
            // %" on "ab c" shows.
            QByteArray field = text + QByteArray(40 - text.size(), pad);
            EXPECT_EQ(bytes.matchesStored(field.constData(), field.size()), c.match);
            field += QByteArray(24, 'x');
            // The buffer now has 64 bytes, but 40 is passed as the length, as for a field with
            // another one behind it in the record. If matching read on into the x bytes, the
            // padding would no longer be at the end and "abc" would fail.
            EXPECT_EQ(bytes.matchesStored(field.constData(), 40), c.match);
        }
    }
}

}  // namespace
}  // namespace sklad::sql
