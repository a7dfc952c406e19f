#pragma once
// Syntax tree of a Local SQL statement, as the parser builds it and the
// translator reads it. Names and constants are kept as written.
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace cribanel::sql::detail {

struct Select;

// Chain: operands kids[0] ops[0] kids[1] ops[1] kids[2] ..., of one level of
// binary operators (OR; AND; + - ||; * /), read from left to right. A flat
// chain stays one node however long it is, so that no stage recurses once
// per operator.
enum class NK {
    Column, Str, Num, Bool, Null, Neg, Not, Bin, Chain, Between, InList, InSub, Like, IsNull, Func,
    Agg, Cast, Extract, Trim, Exists, ScalarSub, Quant
};

struct Node;
using NodeP = std::unique_ptr<Node>;

struct Node {
    NK k;
    int line = 0, col = 0;
    QString a, b;       // see the parser for each kind
    bool flag = false;  // negation, DISTINCT, qualifier written as a path, boolean value
    int n1 = 0;         // CAST size
    std::vector<NodeP> kids;
    struct ChainOp {
        QString op;  // keywords upper-case
        int line = 0, col = 0;
    };
    std::vector<ChainOp> ops;  // Chain: the operator after each operand but the last
    std::unique_ptr<Select> sub;
};

struct TableRefAst {
    QString path;
    QString alias;
    int line = 0, col = 0;
};

enum class JoinKind { First, Comma, Inner, Left, Right, Full };

struct FromItem {
    TableRefAst table;
    JoinKind kind = JoinKind::First;
    NodeP on;
};

struct SelItem {
    NodeP expr;         // null for * and t.*
    QString starQual;   // for t.*
    bool starQualIsPath = false;
    QString alias;
    QString source;     // the item's text, for a name when there is no alias
    int line = 0, col = 0;
};

struct OrderItem {
    NodeP expr;
    bool desc = false;
};

struct Select {
    bool distinct = false;
    std::vector<SelItem> items;
    std::vector<FromItem> from;
    NodeP where;
    std::vector<NodeP> groupBy;
    NodeP having;
    std::vector<OrderItem> orderBy;
    int line = 0, col = 0;
};

struct Statement {
    std::vector<std::unique_ptr<Select>> selects;
    std::vector<bool> unionAll;
    std::vector<std::pair<int, int>> unionPos;
};

}  // namespace cribanel::sql::detail
