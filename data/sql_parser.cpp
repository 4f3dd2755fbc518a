/*
 * Turns the text of one statement into a Statement, or throws EngineError telling where it
 * stopped. The whole text is first cut into tokens; then a recursive-descent parser walks them
 * once from left to right, choosing each branch by the token ahead and never stepping back. Each
 * token keeps its offset in the statement, and operands inherit it, so that a complaint can point
 * at something already consumed. Both stages report through the same throwing helper, so a result
 * is returned only for a statement accepted to its end.
 */
#include "sql_parser.h"

#include "errors.h"

#include <set>

namespace sklad::sql {

namespace {

// The End token has empty text, and its position equals the statement's length, which is how an
// error there comes to be reported as being at the end.
struct Token {
    enum class Kind { Word, Text, DoubleText, Number, Param, Symbol, End };
    Kind kind = Kind::End;
    QString text;  // word, undoubled text, parameter name, or the symbol
    qint64 number = 0;
    int position = 0;
};

// Shows where the statement stopped: the rest of it from that place, shortened.
QString restFrom(const QString& text, int position)
{
    // simplified() folds line breaks and runs of blanks, so the excerpt stays on one line of the
    // message.
    QString rest = text.mid(position).simplified();
    if (rest.size() > 40)
        rest = rest.left(40) + QStringLiteral("…");
    return rest;
}

// `position` is 0-based here and shown 1-based. Since this never returns, callers may go on as if
// the condition they tested holds.
[[noreturn]] void refuse(const QString& statement, int position, const QString& what)
{
    QString where = position >= statement.size()
                        ? QStringLiteral("в конце запроса")
                        : QStringLiteral("на позиции %1 («%2»)").arg(position + 1).arg(restFrom(statement, position));
    // A statement of a few hundred characters is quoted whole, a longer one
    // (no window writes such) by its beginning.
    constexpr qsizetype kQuoted = 500;
    const QString shown = statement.size() > kQuoted ? statement.left(kQuoted) + QStringLiteral("…") : statement;
    // The three texts go in with a single arg() call: chained calls would replace a "%2" or "%3"
    // that happens to stand in the quoted statement.
    throw EngineError(QStringLiteral("Ошибка в запросе: %1 %2; запрос: «%3»").arg(what, where, shown));
}

// Letters are judged by Unicode, so Cyrillic field names are words like Latin ones.
bool isWordChar(QChar c)
{
    return c == u'_' || c.isLetterOrNumber();
}

// The result always ends with an End token, so it is never empty and the parser can look ahead
// without checking bounds. The order of the branches matters: digits are word characters too, so
// numbers must be tried before words.
std::vector<Token> tokenize(const QString& s)
{
    std::vector<Token> tokens;
    const int n = int(s.size());
    int i = 0;
    while (true) {
        while (i < n && s.at(i).isSpace())
            ++i;
        Token t;
        t.position = i;
        if (i >= n) {
            tokens.push_back(t);
            return tokens;
        }
        const QChar c = s.at(i);
        if (c == u'\'' || c == u'"') {
            // A quoted text: the quote itself inside it is written twice.
            t.kind = c == u'\'' ? Token::Kind::Text : Token::Kind::DoubleText;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s.at(i) == c) {
                    // A doubled quote adds one quote and reading goes on; a single one closes the
                    // text. So '''' opens, takes the middle pair as one quote and closes at the
                    // fourth. The other kind of quote needs no doubling.
                    if (i + 1 < n && s.at(i + 1) == c) {
                        t.text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                t.text += s.at(i++);
            }
            if (!closed)
                refuse(s, t.position, QStringLiteral("кавычка не закрыта"));
        } else if (c.isDigit() || (c == u'-' && i + 1 < n && s.at(i + 1).isDigit())) {
            // A minus belongs to the number only when a digit follows directly; otherwise it
            // becomes a symbol, which no rule of the grammar accepts. There is no arithmetic, so
            // "5-3" is simply the numbers 5 and -3 side by side, and the parser refuses it.
            t.kind = Token::Kind::Number;
            const int start = i;
            if (c == u'-')
                ++i;
            while (i < n && s.at(i).isDigit())
                ++i;
            // The dialect has whole numbers only.
            if (i < n && (isWordChar(s.at(i)) || s.at(i) == u'.'))
                refuse(s, start, QStringLiteral("ожидалось целое число"));
            bool ok = false;
            // The sign is part of the converted slice, so the lowest qint64 value is readable as
            // well; anything outside the range clears `ok`.
            t.number = s.mid(start, i - start).toLongLong(&ok);
            if (!ok)
                refuse(s, start, QStringLiteral("слишком большое число"));
            t.text = s.mid(start, i - start);
        } else if (c == u':') {
            t.kind = Token::Kind::Param;
            ++i;
            const int start = i;
            while (i < n && isWordChar(s.at(i)))
                ++i;
            // The name must follow the colon without a blank. Unlike a word, it may start with a
            // digit, as in ":1".
            if (i == start)
                refuse(s, t.position, QStringLiteral("после двоеточия ожидалось имя параметра"));
            t.text = s.mid(start, i - start);
        } else if (isWordChar(c)) {
            t.kind = Token::Kind::Word;
            const int start = i;
            while (i < n && isWordChar(s.at(i)))
                ++i;
            t.text = s.mid(start, i - start);
        } else {
            t.kind = Token::Kind::Symbol;
            // Only >= and <= are joined into one symbol. "<>" comes out as two, and the parser
            // refuses it at the "<".
            if ((c == u'>' || c == u'<') && i + 1 < n && s.at(i + 1) == u'=') {
                t.text = s.mid(i, 2);
                i += 2;
            } else {
                t.text = c;
                ++i;
            }
        }
        tokens.push_back(std::move(t));
    }
}

// Each parsing method starts at the current token and leaves the position just behind what it
// consumed. A failure throws and abandons the parser, so no state is restored on the way out.
class Parser {
public:
    explicit Parser(const QString& text) : m_text(text), m_tokens(tokenize(text)) {}

    Statement statement()
    {
        Statement st;
        if (isWord("SELECT")) {
            st.kind = Statement::Kind::Select;
            st.select = select();
        } else if (isWord("CREATE")) {
            st.kind = Statement::Kind::CreateTable;
            st.create = createTable();
        } else {
            fail(QStringLiteral("ожидалось SELECT или CREATE TABLE"));
        }
        // Without this check, a valid beginning would be accepted and the rest silently dropped;
        // even a closing semicolon is refused here.
        if (peek().kind != Token::Kind::End)
            fail(QStringLiteral("лишний текст после конца запроса"));
        return st;
    }

private:
    const Token& peek() const { return m_tokens[m_pos]; }
    // The position never moves past the End token, which keeps peek() within the vector however
    // often this is called.
    Token take() { return m_tokens[m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos]; }

    // Blames the token not yet taken, so it must be called before take(); complaints about earlier
    // tokens call refuse() with a saved position.
    [[noreturn]] void fail(const QString& what) const { refuse(m_text, peek().position, what); }

    // Only unquoted words count: 'select' in quotes is a text and never matches.
    bool isWord(const char* keyword) const
    {
        return peek().kind == Token::Kind::Word
               && peek().text.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char* symbol) const
    {
        return peek().kind == Token::Kind::Symbol && peek().text == QLatin1String(symbol);
    }
    void expectWord(const char* keyword)
    {
        if (!isWord(keyword))
            fail(QStringLiteral("ожидалось %1").arg(QLatin1String(keyword)));
        take();
    }
    void expectSymbol(const char* symbol)
    {
        if (!isSymbol(symbol))
            fail(QStringLiteral("ожидалось «%1»").arg(QLatin1String(symbol)));
        take();
    }
    // `what` is decoded as UTF-8 because callers pass Russian wording, while the keywords and
    // symbols elsewhere are plain ASCII.
    QString name(const char* what)
    {
        if (peek().kind != Token::Kind::Word || isKeyword(peek().text))
            fail(QStringLiteral("ожидалось %1").arg(QString::fromUtf8(what)));
        return take().text;
    }
    // Both bounds are included. Callers narrow the result to int, which loses nothing as long as
    // the bounds they pass fit one.
    qint64 wholeNumber(qint64 low, qint64 high)
    {
        if (peek().kind != Token::Kind::Number || peek().number < low || peek().number > high)
            fail(QStringLiteral("ожидалось число от %1 до %2").arg(low).arg(high));
        return take().number;
    }

    static bool isKeyword(const QString& word)
    {
        // These words cannot name a field. The type names CHARACTER, DECIMAL and DATE are not
        // listed, so a column may be called DATE.
        static const char* const keywords[] = {"SELECT", "FROM", "WHERE", "AND", "LIKE", "CREATE", "TABLE"};
        for (const char* k : keywords)
            if (word.compare(QLatin1String(k), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    Select select()
    {
        Select sel;
        expectWord("SELECT");
        if (isSymbol("*")) {
            take();
        } else {
            sel.fields << name("имя поля или *");
            while (isSymbol(",")) {
                take();
                sel.fields << name("имя поля");
            }
        }
        expectWord("FROM");
        // The table name is single-quoted here but double-quoted in CREATE TABLE; the token kinds
        // keep the two apart.
        if (peek().kind != Token::Kind::Text || peek().text.isEmpty())
            fail(QStringLiteral("ожидалось имя таблицы в одинарных кавычках"));
        sel.table = take().text;
        if (isWord("WHERE")) {
            take();
            condition(sel.where);
        }
        return sel;
    }

    // condition := term { AND term };  term := "(" condition ")" | comparison
    void condition(std::vector<Comparison>& out)
    {
        term(out);
        while (isWord("AND")) {
            take();
            term(out);
        }
    }

    // Appends to the caller's list at every depth, so "(A = 1 AND B = 2) AND C = 3" gives the same
    // three comparisons as without parentheses. Empty parentheses fail, because a comparison is
    // expected inside.
    void term(std::vector<Comparison>& out)
    {
        if (isSymbol("(")) {
            // Each level of parentheses is a level of recursion: a limit keeps
            // a hostile statement from exhausting the stack.
            if (m_depth >= kMaxNesting)
                fail(QStringLiteral("скобки вложены глубже %1 уровней").arg(kMaxNesting));
            take();
            ++m_depth;
            condition(out);
            --m_depth;
            expectSymbol(")");
            return;
        }
        out.push_back(comparison());
    }

    Operand operand()
    {
        // The reference stays valid through take(), which moves the position but leaves the vector
        // alone.
        const Token& t = peek();
        Operand o;
        o.position = t.position;
        switch (t.kind) {
        case Token::Kind::Word:
            if (isKeyword(t.text))
                fail(QStringLiteral("ожидалось имя поля или значение"));
            o.kind = Operand::Kind::Field;
            o.text = t.text;
            break;
        case Token::Kind::Text:
            o.kind = Operand::Kind::Text;
            o.text = t.text;
            break;
        case Token::Kind::DoubleText:
            o.kind = Operand::Kind::Pattern;
            o.text = t.text;
            break;
        case Token::Kind::Number:
            o.kind = Operand::Kind::Number;
            o.number = t.number;
            break;
        case Token::Kind::Param:
            o.kind = Operand::Kind::Param;
            o.text = t.text;
            break;
        default:
            fail(QStringLiteral("ожидалось имя поля или значение"));
        }
        take();
        return o;
    }

    // Both operands are read before their kinds are checked, because what is allowed on one side
    // depends on the operator and on the other side.
    Comparison comparison()
    {
        Comparison c;
        const Operand left = operand();
        if (isSymbol("="))
            c.op = Op::Equal;
        else if (isSymbol(">="))
            c.op = Op::GreaterOrEqual;
        else if (isSymbol("<="))
            c.op = Op::LessOrEqual;
        else if (isWord("LIKE"))
            c.op = Op::Like;
        else
            fail(QStringLiteral("ожидалось =, >=, <= или LIKE"));
        take();
        const Operand right = operand();

        // LIKE is not symmetric, so its sides are never swapped: the field must be on the left. A
        // single-quoted text serves as a pattern as well.
        if (c.op == Op::Like) {
            if (left.kind != Operand::Kind::Field)
                refuse(m_text, left.position, QStringLiteral("слева от LIKE ожидалось имя поля"));
            if (right.kind != Operand::Kind::Pattern && right.kind != Operand::Kind::Text
                && right.kind != Operand::Kind::Param)
                refuse(m_text, right.position, QStringLiteral("после LIKE ожидался образец в кавычках или параметр"));
            c.field = left;
            c.value = right;
            return c;
        }
        if (left.kind == Operand::Kind::Pattern || right.kind == Operand::Kind::Pattern)
            refuse(m_text, left.kind == Operand::Kind::Pattern ? left.position : right.position,
                   QStringLiteral("текст в двойных кавычках допустим только после LIKE"));
        const bool leftField = left.kind == Operand::Kind::Field;
        const bool rightField = right.kind == Operand::Kind::Field;
        // Equal flags mean two fields or two values, so both "A = B" and "1 = 2" are refused.
        if (leftField == rightField)
            refuse(m_text, left.position, QStringLiteral("сравнение должно связывать поле со значением"));
        if (leftField) {
            c.field = left;
            c.value = right;
        } else {
            // value op field: turn it round so the field stands on the left.
            c.field = right;
            c.value = left;
            // Swapping the sides mirrors the order: "5 >= QTY" becomes "QTY <= 5". Equality stays
            // as it is.
            if (c.op == Op::GreaterOrEqual)
                c.op = Op::LessOrEqual;
            else if (c.op == Op::LessOrEqual)
                c.op = Op::GreaterOrEqual;
        }
        return c;
    }

    CreateTable createTable()
    {
        CreateTable ct;
        expectWord("CREATE");
        expectWord("TABLE");
        if (peek().kind != Token::Kind::DoubleText || peek().text.isEmpty())
            fail(QStringLiteral("ожидалось имя таблицы в двойных кавычках"));
        ct.table = take().text;
        expectSymbol("(");
        std::set<QString> names;
        while (true) {
            // Kept because name() consumes the token, while the checks below must still point at
            // it.
            const int position = peek().position;
            ColumnDef col;
            // Upper-casing comes before the checks, so names differing only in case count as
            // duplicates, and the length limit applies to the form that is stored.
            col.name = name("имя поля").toUpper();
            if (col.name.size() > 10)
                refuse(m_text, position, QStringLiteral("имя поля длиннее 10 знаков"));
            if (!col.name.at(0).isLetter())
                refuse(m_text, position, QStringLiteral("имя поля должно начинаться с буквы"));
            if (!names.insert(col.name).second)
                refuse(m_text, position, QStringLiteral("поле %1 названо дважды").arg(col.name));
            if (isWord("CHARACTER")) {
                take();
                expectSymbol("(");
                col.type = 'C';
                col.length = int(wholeNumber(1, 254));
                expectSymbol(")");
            } else if (isWord("DECIMAL")) {
                take();
                expectSymbol("(");
                col.type = 'N';
                col.length = int(wholeNumber(1, 20));
                // Without a second number, decimals stay 0. DECIMAL(8,2) passes since up to 6 are
                // allowed; for a length of 1 or 2 only 0 is.
                if (isSymbol(",")) {
                    take();
                    // Decimals need the point and a digit before it.
                    col.decimals = int(wholeNumber(0, std::max(0, col.length - 2)));
                }
                expectSymbol(")");
            } else if (isWord("DATE")) {
                take();
                col.type = 'D';
                col.length = 8;
            } else {
                fail(QStringLiteral("ожидался тип поля CHARACTER(n), DECIMAL(p), DECIMAL(p,s) или DATE"));
            }
            ct.columns.push_back(col);
            // A comma demands another column, so a trailing one fails at the next name; the list
            // always has at least one column.
            if (isSymbol(",")) {
                take();
                continue;
            }
            expectSymbol(")");
            break;
        }
        return ct;
    }

    static constexpr int kMaxNesting = 100;

    // A reference, not a copy: the statement text must outlive the parser.
    const QString& m_text;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    int m_depth = 0;
};

}  // namespace

// Tokens are cut in the constructor, so an unclosed quote near the end is reported before a
// grammar error near the beginning.
Statement parse(const QString& text)
{
    Parser parser(text);
    return parser.statement();
}

QString quoted(const QString& text)
{
    QString out = text;
    // Doubling comes before the outer quotes are added, or those would be doubled too. The
    // tokenizer undoes exactly this, giving back the same text.
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

}  // namespace sklad::sql
