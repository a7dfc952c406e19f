#pragma once
// Local SQL tokenizer. In: the query text (lines joined with '\n'). Out: its
// tokens with line, column and offsets, ending with an End token. Also the
// errors every later stage raises at a line and column.
#include "types.h"

#include <QString>
#include <vector>

namespace cribanel::sql::detail {

// " (línea L, columna C)", appended to messages.
QString where(int line, int col);

// A semantic error at a place of the query.
[[noreturn]] void semantic(const QString& msg, int line, int col);

// A syntax error at a place of the query.
[[noreturn]] void syntaxAt(int line, int col, const QString& what);

enum class Tok { Ident, DQ, SQ, Num, Op, End };

struct Token {
    Tok kind = Tok::End;
    QString text;  // identifier, unquoted constant, number or operator
    int line = 1, col = 1;
    int begin = 0, end = 0;  // offsets in the source text
};

std::vector<Token> tokenize(const QString& src);

}  // namespace cribanel::sql::detail
