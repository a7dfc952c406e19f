// Local SQL tokenizer: query text in, tokens out (see sqllexer.h).
#include "sqllexer.h"

namespace cribanel::sql::detail {

// ---------------------------------------------------------------------------
// Errors

QString where(int line, int col)
{
    // For example, where(3, 7) gives " (línea 3, columna 7)", which semantic and the parser's
    // unknown-function error append to their messages.
    return QStringLiteral(" (línea %1, columna %2)").arg(line).arg(col);
}

[[noreturn]] void semantic(const QString& msg, int line, int col)
{
    // The place is written into the message text through where and is also passed to Error as its
    // line and column.
    throw Error(msg + where(line, col), line, col);
}

// ---------------------------------------------------------------------------
// Tokenizer

[[noreturn]] void syntaxAt(int line, int col, const QString& what)
{
    // Unlike semantic, the place leads the message and the description follows the colon.
    throw Error(QStringLiteral("Error de sintaxis en la línea %1, columna %2: %3")
                    .arg(line)
                    .arg(col)
                    .arg(what),
                line, col);
}

std::vector<Token> tokenize(const QString& src)
{
    std::vector<Token> out;
    // lineStart is the offset just after the last newline seen, so columns are 1-based within the
    // line. In "ab\ncd", 'd' is at offset 4 with lineStart 3, so its column is 2.
    int i = 0, line = 1, lineStart = 0;
    const int n = src.size();
    auto colOf = [&](int pos) { return pos - lineStart + 1; };
    // Each pass skips blanks and comments, then pushes exactly one token. The loop ends only by
    // returning after the End token or by throwing.
    while (true) {
        // Blanks and comments.
        while (i < n) {
            const QChar c = src[i];
            // Newlines are counted here, in block comments and in quoted constants, so every
            // token's line is right.
            if (c == QLatin1Char('\n')) {
                ++i;
                ++line;
                lineStart = i;
            } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
                       || c == QLatin1Char('\f') || c == QChar(0xA0)) {
                ++i;
            } else if (c == QLatin1Char('-') && i + 1 < n && src[i + 1] == QLatin1Char('-')) {
                // The scan stops before the newline, leaving it to the branch above, which counts
                // the line.
                while (i < n && src[i] != QLatin1Char('\n'))
                    ++i;
            } else if (c == QLatin1Char('/') && i + 1 < n && src[i + 1] == QLatin1Char('*')) {
                const int sl = line, sc = colOf(i);
                i += 2;
                bool closed = false;
                while (i < n) {
                    if (src[i] == QLatin1Char('*') && i + 1 < n && src[i + 1] == QLatin1Char('/')) {
                        i += 2;
                        closed = true;
                        break;
                    }
                    if (src[i] == QLatin1Char('\n')) {
                        ++line;
                        lineStart = i + 1;
                    }
                    ++i;
                }
                if (!closed)
                    syntaxAt(sl, sc, QStringLiteral("comentario sin cerrar"));
            } else {
                break;
            }
        }
        Token t;
        t.line = line;
        t.col = colOf(i);
        t.begin = i;
        // The End token has begin == end == n, and its place is after any trailing blanks and
        // comments.
        if (i >= n) {
            t.kind = Tok::End;
            t.end = i;
            out.push_back(t);
            return out;
        }
        const QChar c = src[i];
        // Identifiers start with any Unicode letter or '_' and may go on with letters, digits,
        // '_', '$' and '#'. The text is kept as written, and keywords are matched
        // case-insensitively later.
        if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i + 1;
            while (j < n && (src[j].isLetterOrNumber() || src[j] == QLatin1Char('_')
                             || src[j] == QLatin1Char('$') || src[j] == QLatin1Char('#')))
                ++j;
            t.kind = Tok::Ident;
            t.text = src.mid(i, j - i);
            i = j;
        } else if ((c.isDigit() && c.unicode() < 128)
                   || (c == QLatin1Char('.') && i + 1 < n && src[i + 1].isDigit()
                       && src[i + 1].unicode() < 128)) {
            int j = i;
            // Only ASCII digits make up a number, because isDigit alone also accepts digits of
            // other scripts.
            auto digit = [&](int k) { return k < n && src[k].unicode() >= '0' && src[k].unicode() <= '9'; };
            while (digit(j))
                ++j;
            if (j < n && src[j] == QLatin1Char('.')) {
                ++j;
                while (digit(j))
                    ++j;
            }
            // The exponent is taken only when digits follow the 'e' and its optional sign.
            // Otherwise j stays on the 'e', which the letter check below refuses: "1e+" is an
            // error, while "2e5" is one token.
            if (j < n && (src[j] == QLatin1Char('e') || src[j] == QLatin1Char('E'))) {
                int k = j + 1;
                if (k < n && (src[k] == QLatin1Char('+') || src[k] == QLatin1Char('-')))
                    ++k;
                if (digit(k)) {
                    j = k;
                    while (digit(j))
                        ++j;
                }
            }
            // A letter or '_' right after a number, as in "12abc", is an error. A second '.' is
            // not: "1.2.3" gives "1.2", then ".3" as another number.
            if (j < n && (src[j].isLetter() || src[j] == QLatin1Char('_')))
                syntaxAt(line, colOf(i), QStringLiteral("número mal escrito"));
            t.kind = Tok::Num;
            t.text = src.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Both quote kinds escape by doubling, so 'it''s' gives it's. text holds the unquoted
            // value, so its length can differ from end - begin.
            const QChar q = c;
            int j = i + 1;
            QString value;
            bool closed = false;
            while (j < n) {
                if (src[j] == q) {
                    if (j + 1 < n && src[j + 1] == q) {
                        value += q;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                if (src[j] == QLatin1Char('\n')) {
                    ++line;
                    lineStart = j + 1;
                }
                if (src[j].unicode() == 0)
                    syntaxAt(t.line, t.col, QStringLiteral("carácter no válido en el texto"));
                value += src[j];
                ++j;
            }
            if (!closed)
                syntaxAt(t.line, t.col, QStringLiteral("falta cerrar la comilla"));
            // A double-quoted constant becomes DQ, which the parser reads as a table path, a
            // column name or a string. A single-quoted one becomes SQ.
            t.kind = (q == QLatin1Char('"')) ? Tok::DQ : Tok::SQ;
            t.text = value;
            i = j;
        } else {
            // Two-character operators are tried first, so "<=" is not split into "<" and "=".
            static const char* two[] = {"<>", "!=", "<=", ">=", "||"};
            t.kind = Tok::Op;
            bool done = false;
            for (const char* op : two) {
                if (i + 1 < n && src[i] == QLatin1Char(op[0]) && src[i + 1] == QLatin1Char(op[1])) {
                    t.text = QString::fromLatin1(op, 2);
                    i += 2;
                    done = true;
                    break;
                }
            }
            if (!done) {
                if (QStringLiteral("(),.;*+-/=<>").contains(c)) {
                    t.text = QString(c);
                    ++i;
                } else {
                    // Any other character, such as '%', is refused. A character that cannot be
                    // printed is shown by its code, for example U+0007.
                    const QString shown = c.isPrint() ? QString(c)
                                                      : QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                    syntaxAt(t.line, t.col, QStringLiteral("carácter inesperado '%1'").arg(shown));
                }
            }
        }
        t.end = i;
        out.push_back(t);
    }
}

}  // namespace cribanel::sql::detail
