// Filter-row conditions by column type, the grid's display text, text folding
// and the plain data-set model.
#include "table/celltext.h"
#include "table/datasetmodel.h"
#include "grid/filtercondition.h"
#include "grid/gridindex.h"
#include "grid/textfold.h"
#include "grid/vectordataset.h"

#include <QAbstractItemModelTester>
#include <QDate>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QTime>
#include <algorithm>
#include <random>

using namespace cribanel;
using cribanel::test::VectorDataSet;

// Registers FieldType with Qt's metatype system so QTest data columns and QFETCH can carry it.
Q_DECLARE_METATYPE(cribanel::FieldType)

namespace {
// The name "C" maps to QLocale::c(); any other name goes to QLocale's name constructor, so data
// rows can give "es_ES" or "en_US".
QLocale localeNamed(const QString& name) { return name == QLatin1String("C") ? QLocale::c() : QLocale(name); }
}

// Qt Test class: each slot ending in _data fills a table, and QTest runs the slot of the same name
// once for each row of that table.
class TstGridFilter : public QObject {
    Q_OBJECT
private slots:
    void conditions_data();
    void conditions();
    void invalidOperandsExplainThemselves_data();
    void invalidOperandsExplainThemselves();
    void incompleteOperatorDoesNotFilter();
    void cellText_data();
    void cellText();
    void folding();
    void rankingMatchesAReferenceSort_data();
    void rankingMatchesAReferenceSort();
    void containsMaskMatchesAPlainSearch();
    void dataSetModelFollowsTheDataSet();
    void dataSetModelToleratesNullAndClosed();
};

// Each row gives a column type, a locale name, the text typed in the filter row, a cell value and
// whether that cell passes. Text without a leading operator is a contains search; "=", "<>", ">",
// "<", ">=" and "<=" compare the whole value, with the operand parsed by the column type.
void TstGridFilter::conditions_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("passes");

    // A default QVariant is the null cell used by the empty-cell rows.
    const QVariant null;
    const auto T = FieldType::Text;
    // Text: contains without regard to case or accents; operators compare whole values.
    QTest::newRow("text contains accent") << T << "C" << "jose" << QVariant("José Luis") << true;
    QTest::newRow("text contains upper") << T << "C" << "JOSÉ" << QVariant("maria jose") << true;
    QTest::newRow("text contains enye folded") << T << "C" << "nino" << QVariant("Niño") << true;
    QTest::newRow("text contains miss") << T << "C" << "ose" << QVariant("Rosa") << false;
    QTest::newRow("text contains null") << T << "C" << "a" << null << false;
    QTest::newRow("text contains trimmed") << T << "C" << "  luis " << QVariant("José Luis") << true;
    QTest::newRow("text = equal") << T << "C" << "=jose" << QVariant("José") << true;
    // "=jose" fails against "José Luis" because equality takes the whole trimmed value, not a
    // substring.
    QTest::newRow("text = whole value") << T << "C" << "=jose" << QVariant("José Luis") << false;
    QTest::newRow("text = trims cell") << T << "C" << "= BAJA" << QVariant("baja  ") << true;
    // Contains folds ñ to n ("nino" finds "Niño"), but = keeps ñ apart from n, so "pena" does not
    // equal "Peña".
    QTest::newRow("text = keeps enye") << T << "C" << "=pena" << QVariant("Peña") << false;
    QTest::newRow("text <> other") << T << "C" << "<>jose" << QVariant("Ana") << true;
    QTest::newRow("text <> same") << T << "C" << "<>jose" << QVariant("JOSE") << false;
    // <> passes a null cell because null differs from any operand, while > on a null cell fails.
    QTest::newRow("text <> keeps empty") << T << "C" << "<>jose" << null << true;
    // An operator with no operand tests emptiness: "=" passes null or blank-only text, and "<>"
    // passes anything that is not empty.
    QTest::newRow("text = alone null") << T << "C" << "=" << null << true;
    QTest::newRow("text = alone blank") << T << "C" << "=" << QVariant("   ") << true;
    QTest::newRow("text = alone value") << T << "C" << "=" << QVariant("a") << false;
    QTest::newRow("text <> alone value") << T << "C" << "<>" << QVariant("a") << true;
    QTest::newRow("text <> alone null") << T << "C" << "<>" << null << false;
    // ñ orders after every n word, so "ñu" > "nz" passes.
    QTest::newRow("text > enye after n") << T << "C" << ">nz" << QVariant("ñu") << true;
    QTest::newRow("text < accent ignored") << T << "C" << "<b" << QVariant("Árbol") << true;
    QTest::newRow("text >= equal") << T << "C" << ">=ARBOL" << QVariant("árbol") << true;
    QTest::newRow("text > null fails") << T << "C" << ">a" << null << false;
    // Only the leading operator is stripped, so "=<x" compares equal to "<X", ignoring case.
    QTest::newRow("text = value starting with <") << T << "C" << "=<x" << QVariant("<X") << true;

    const auto I = FieldType::Integer;
    QTest::newRow("int > more") << I << "C" << ">10" << QVariant(11) << true;
    QTest::newRow("int > equal") << I << "C" << ">10" << QVariant(10) << false;
    // 10 > 9 passes, so integer columns compare as numbers; as text, "10" would sort before "9".
    QTest::newRow("int > as numbers") << I << "C" << ">9" << QVariant(10) << true;
    QTest::newRow("int >= equal") << I << "C" << ">=10" << QVariant(10) << true;
    QTest::newRow("int <= less") << I << "C" << "<= 10" << QVariant(-3) << true;
    QTest::newRow("int < null") << I << "C" << "<10" << null << false;
    QTest::newRow("int = five") << I << "C" << "=5" << QVariant(5) << true;
    // The operand may have a fraction even on an integer column: 3 > 2.5.
    QTest::newRow("int = fraction") << I << "C" << ">2.5" << QVariant(3) << true;
    QTest::newRow("int <> null") << I << "C" << "<>5" << null << true;
    QTest::newRow("int = alone null") << I << "C" << "=" << null << true;
    QTest::newRow("int = alone zero") << I << "C" << "=" << QVariant(0) << false;
    // Contains on a number searches its display text: "5" is found in "151" but not in "13".
    QTest::newRow("int contains text") << I << "C" << "5" << QVariant(151) << true;
    QTest::newRow("int contains miss") << I << "C" << "5" << QVariant(13) << false;
    // An operand that does not parse matches no cell.
    QTest::newRow("int not a number") << I << "C" << ">abc" << QVariant(1) << false;
    QTest::newRow("smallint negative") << FieldType::SmallInt << "C" << "<0" << QVariant(-1) << true;

    const auto F = FieldType::Float;
    // The stored double 17.345890410958905 equals the typed 17.3458904109589, while "=17.34" does
    // not equal 17.345, so the operand is not rounded to the digits typed.
    QTest::newRow("float = shown digits") << F << "C" << "=17.3458904109589" << QVariant(17.345890410958905) << true;
    QTest::newRow("float = other") << F << "C" << "=17.34" << QVariant(17.345) << false;
    QTest::newRow("float > es comma") << F << "es_ES" << ">2,5" << QVariant(3.0) << true;
    QTest::newRow("float > es point too") << F << "es_ES" << ">2.5" << QVariant(2.0) << false;
    // Contains on a float searches the locale's display text: 12.5 shows as "12,5" under es_ES and
    // as "12.5" under C.
    QTest::newRow("float contains es") << F << "es_ES" << "2,5" << QVariant(12.5) << true;
    QTest::newRow("float contains C") << F << "C" << "2,5" << QVariant(12.5) << false;
    QTest::newRow("currency = cents") << FieldType::Currency << "C" << "=10.5" << QVariant(10.50) << true;
    // Currency shows two decimals, so ".50" is found in 10.5 shown as "10.50".
    QTest::newRow("currency contains two decimals") << FieldType::Currency << "C" << ".50" << QVariant(10.5) << true;

    const auto D = FieldType::Date;
    // Dates are day first (DD/MM/YYYY): 01/02/2018 is 1 February 2018.
    QTest::newRow("date > day after") << D << "C" << ">01/02/2018" << QVariant(QDate(2018, 2, 2)) << true;
    QTest::newRow("date > same day") << D << "C" << ">01/02/2018" << QVariant(QDate(2018, 2, 1)) << false;
    // Single-digit day and month are accepted.
    QTest::newRow("date = short form") << D << "C" << "=1/2/2018" << QVariant(QDate(2018, 2, 1)) << true;
    // 31/12/2017 is read day first, so 1 January 2018 is later and <= fails.
    QTest::newRow("date day first") << D << "C" << "<=31/12/2017" << QVariant(QDate(2018, 1, 1)) << false;
    QTest::newRow("date contains year") << D << "C" << "2018" << QVariant(QDate(2018, 5, 5)) << true;
    QTest::newRow("date contains shown text") << D << "C" << "05/2018" << QVariant(QDate(2018, 5, 5)) << true;
    // ISO dates and impossible dates such as 31/02 are invalid operands, so no cell passes.
    QTest::newRow("date iso rejected") << D << "C" << ">2018-02-01" << QVariant(QDate(2018, 5, 5)) << false;
    QTest::newRow("date impossible") << D << "C" << "=31/02/2018" << QVariant(QDate(2018, 2, 28)) << false;
    QTest::newRow("date <> null") << D << "C" << "<>01/01/2000" << null << true;

    const auto S = FieldType::Timestamp;
    const QVariant ts(QDateTime(QDate(2018, 2, 1), QTime(13, 45, 10)));
    // A date-only operand on a timestamp covers the whole day: = passes any time on 1 February,
    // and > needs a later day. With a time given, the comparison uses that time.
    QTest::newRow("timestamp = day") << S << "C" << "=01/02/2018" << ts << true;
    QTest::newRow("timestamp > day") << S << "C" << ">01/02/2018" << ts << false;
    QTest::newRow("timestamp > time") << S << "C" << ">01/02/2018 12:00" << ts << true;
    QTest::newRow("timestamp = to the second") << S << "C" << "=01/02/2018 13:45:10" << ts << true;
    // Contains searches the shown "01/02/2018 13:45:10".
    QTest::newRow("timestamp contains") << S << "C" << "13:45" << ts << true;

    const auto H = FieldType::Time;
    QTest::newRow("time > noon") << H << "C" << ">12:00" << QVariant(QTime(12, 0, 1)) << true;
    QTest::newRow("time = minutes") << H << "C" << "=08:30" << QVariant(QTime(8, 30)) << true;
    // 25:00 is not a valid time, so nothing passes.
    QTest::newRow("time bad") << H << "C" << "=25:00" << QVariant(QTime(8, 30)) << false;

    const auto B = FieldType::Boolean;
    // Boolean operands are the Spanish words, read without regard to case; contains searches the
    // shown "Verdadero" or "Falso", and an unknown word like "quizá" matches nothing.
    QTest::newRow("bool = verdadero") << B << "C" << "=Verdadero" << QVariant(true) << true;
    QTest::newRow("bool = no") << B << "C" << "=no" << QVariant(false) << true;
    QTest::newRow("bool = si accent") << B << "C" << "=Sí" << QVariant(false) << false;
    QTest::newRow("bool contains") << B << "C" << "verd" << QVariant(true) << true;
    QTest::newRow("bool bad") << B << "C" << "=quizá" << QVariant(true) << false;
}

// The row's locale is used both for parsing and for matching, since contains compares against
// locale-formatted text.
void TstGridFilter::conditions()
{
    QFETCH(FieldType, type);
    QFETCH(QString, locale);
    QFETCH(QString, filter);
    QFETCH(QVariant, value);
    QFETCH(bool, passes);
    const QLocale loc = localeNamed(locale);
    const FilterCondition c = FilterCondition::parse(filter, type, loc);
    QVERIFY(c.isActive());
    QCOMPARE(c.matches(value, loc), passes);
}

void TstGridFilter::invalidOperandsExplainThemselves_data()
{
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("message");
    // Each message quotes the operand in « » and, for dates, times and booleans, names the
    // expected form.
    QTest::newRow("number") << FieldType::Integer << ">abc" << "«abc» no es un número válido.";
    QTest::newRow("date") << FieldType::Date << "=2018-01-01" << "«2018-01-01» no es una fecha válida (DD/MM/AAAA).";
    QTest::newRow("time") << FieldType::Time << "<9h" << "«9h» no es una hora válida (HH:MM:SS).";
    QTest::newRow("bool") << FieldType::Boolean << "=x"
                          << "«x» no es un valor lógico válido (Verdadero o Falso).";
}

// An invalid condition stays active rather than being ignored, and it rejects even a null cell, so
// the grid shows no rows instead of all rows.
void TstGridFilter::invalidOperandsExplainThemselves()
{
    QFETCH(FieldType, type);
    QFETCH(QString, filter);
    QFETCH(QString, message);
    const FilterCondition c = FilterCondition::parse(filter, type, QLocale::c());
    QVERIFY(c.isActive());
    QVERIFY(!c.isValid());
    QCOMPARE(c.errorMessage(), message);
    QVERIFY(!c.matches(QVariant(), QLocale::c()));
}

void TstGridFilter::incompleteOperatorDoesNotFilter()
{
    // Empty or blank text, and any comparison operator with no operand, leave the filter inactive.
    for (const char* t : {"", "   ", ">", "<", ">=", "<="})
        QVERIFY2(!FilterCondition::parse(QString::fromLatin1(t), FieldType::Integer).isActive(), t);
    // "=" and "<>" alone become the Empty and NotEmpty operators, even when surrounded by blanks.
    QCOMPARE(FilterCondition::parse(QStringLiteral("="), FieldType::Date).op(), FilterCondition::Op::Empty);
    QCOMPARE(FilterCondition::parse(QStringLiteral(" <> "), FieldType::Date).op(), FilterCondition::Op::NotEmpty);
}

// Each row gives a value, its column type, a locale name and the exact display text expected.
void TstGridFilter::cellText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");

    // Null shows as empty text for every type.
    QTest::newRow("null text") << QVariant() << FieldType::Text << "C" << "";
    QTest::newRow("null number") << QVariant() << FieldType::Integer << "C" << "";
    QTest::newRow("date") << QVariant(QDate(2018, 3, 5)) << FieldType::Date << "C" << "05/03/2018";
    QTest::newRow("time") << QVariant(QTime(8, 5, 9)) << FieldType::Time << "C" << "08:05:09";
    QTest::newRow("timestamp") << QVariant(QDateTime(QDate(2018, 3, 5), QTime(17, 0, 2))) << FieldType::Timestamp
                               << "C" << "05/03/2018 17:00:02";
    // Integers get no group separators, even under es_MX.
    QTest::newRow("integer") << QVariant(qint64(-1234567)) << FieldType::Integer << "es_MX" << "-1234567";
    QTest::newRow("float es") << QVariant(2.5) << FieldType::Float << "es_ES" << "2,5";
    QTest::newRow("float no groups") << QVariant(1234567.25) << FieldType::Float << "en_US" << "1234567.25";
    // 0.1 + 0.2 is 0.30000000000000004 as a double but shows as "0.3", so display rounds to fewer
    // significant digits.
    QTest::newRow("float significant") << QVariant(0.1 + 0.2) << FieldType::Float << "C" << "0.3";
    QTest::newRow("float whole") << QVariant(17.0) << FieldType::Float << "C" << "17";
    // Large and small floats are written out in full, with no exponent.
    QTest::newRow("float large") << QVariant(1e20) << FieldType::Float << "C" << "100000000000000000000";
    QTest::newRow("float small") << QVariant(0.000125) << FieldType::Float << "C" << "0.000125";
    QTest::newRow("float negative") << QVariant(-17.25) << FieldType::Float << "C" << "-17.25";
    // Currency always shows two decimals with the locale's separator, so 1234.5 is "1234,50" under
    // es_ES.
    QTest::newRow("currency") << QVariant(3.0) << FieldType::Currency << "C" << "3.00";
    QTest::newRow("currency es") << QVariant(1234.5) << FieldType::Currency << "es_ES" << "1234,50";
    QTest::newRow("true") << QVariant(true) << FieldType::Boolean << "C" << "Verdadero";
    QTest::newRow("false") << QVariant(false) << FieldType::Boolean << "C" << "Falso";
    // Text is shown as stored, without trimming.
    QTest::newRow("text kept") << QVariant(" a ") << FieldType::Text << "C" << " a ";
}

void TstGridFilter::cellText()
{
    QFETCH(QVariant, value);
    QFETCH(FieldType, type);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QCOMPARE(cribanel::cellText(value, type, localeNamed(locale)), text);
    // For each row's type, right alignment must hold exactly for numeric types.
    QCOMPARE(alignsRight(type), isNumeric(type));
}

void TstGridFilter::folding()
{
    // folded lowercases and strips accents, including a combining accent that follows the letter,
    // and turns ñ into n.
    QCOMPARE(fold::folded(u"ÁÉÍÓÚÜáéíóúü"), std::u16string(u"aeiouuaeiouu"));
    QCOMPARE(fold::folded(u"Jose\u0301"), std::u16string(u"jose"));  // decomposed accent
    QCOMPARE(fold::folded(u"Ñandú"), std::u16string(u"nandu"));
    // Sort keys: case and accents ignored, ñ between n and o, blanks trimmed.
    QVERIFY(fold::sortKey(u"José") == fold::sortKey(u" jose "));
    QVERIFY(fold::sortKey(u"nz") < fold::sortKey(u"ña"));
    QVERIFY(fold::sortKey(u"ñz") < fold::sortKey(u"oa"));
    // A prefix sorts before the longer text, and the empty key sorts before any other key.
    QVERIFY(fold::sortKey(u"ab") < fold::sortKey(u"abc"));
    QVERIFY(fold::sortKey(u"") < fold::sortKey(u"0"));
}

namespace {

// Enough rows for the radix passes and the deep text groups; texts share long
// prefixes and mix case, accents and ñ.
VectorDataSet* bigDataSet(int rows)
{
    // The fixed seed makes the data the same on every run, so a failure repeats.
    std::mt19937 rng(7);
    const QStringList parts = {"a", "A", "á", "b", "n", "ñ", "Ñ", "o", "curso de ", "CURSO DE ", " ", "z", "é"};
    QList<QVariantList> data;
    for (int r = 0; r < rows; ++r) {
        QString t;
        // Zero to six parts, so some texts are empty strings rather than null.
        const int len = int(rng() % 7);
        for (int i = 0; i < len; ++i)
            t += parts[int(rng() % uint32_t(parts.size()))];
        // About one text cell in 20 is null.
        const QVariant text = rng() % 20 == 0 ? QVariant() : QVariant(t);
        // Values run from -125 to 125 in steps of 1/8. They are exact in binary, and there are
        // many duplicates to give rank ties.
        const double d = (int(rng() % 2001) - 1000) / 8.0;
        // Zero is sometimes stored as -0.0, which must rank equal to 0.0.
        const QVariant num = rng() % 25 == 0 ? QVariant() : QVariant(d == 0 && rng() % 2 ? -0.0 : d);
        const QVariant date = rng() % 30 == 0 ? QVariant() : QVariant(QDate(1990, 1, 1).addDays(int(rng() % 20000)));
        // 5000 distinct integers whose products reach about 2.5e12, past the 32-bit range.
        const QVariant integer = QVariant(qint64(int(rng() % 5000) - 2500) * 1000000007LL);
        data.append({text, num, date, integer});
    }
    return new VectorDataSet({{"T", FieldType::Text, 60}, {"F", FieldType::Float, 0}, {"D", FieldType::Date, 0},
                              {"I", FieldType::Integer, 0}},
                             data);
}

// -1, 0, 1 by the grid's order: empty cells first, text by sort key, others by value.
int referenceCompare(const QVariant& a, const QVariant& b, FieldType type)
{
    // Uses the filter's own emptiness rule, so blank text counts as empty just as it does for "=".
    const bool ea = FilterCondition::isEmptyValue(a, type);
    const bool eb = FilterCondition::isEmptyValue(b, type);
    if (ea || eb)
        return ea == eb ? 0 : (ea ? -1 : 1);
    switch (type) {
    case FieldType::Text: {
        const int c = fold::sortKey(a.toString()).compare(fold::sortKey(b.toString()));
        // Maps the compare result to -1, 0 or 1; c > 0 converts to 1 or 0.
        return c < 0 ? -1 : c > 0;
    }
    case FieldType::Date: return a.toDate() < b.toDate() ? -1 : b.toDate() < a.toDate();
    case FieldType::Integer: return a.toLongLong() < b.toLongLong() ? -1 : b.toLongLong() < a.toLongLong();
    default: return a.toDouble() < b.toDouble() ? -1 : b.toDouble() < a.toDouble();
    }
}

}  // namespace

void TstGridFilter::rankingMatchesAReferenceSort_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<FieldType>("type");
    QTest::newRow("text") << 0 << FieldType::Text;
    QTest::newRow("float") << 1 << FieldType::Float;
    QTest::newRow("date") << 2 << FieldType::Date;
    QTest::newRow("integer") << 3 << FieldType::Integer;
}

// Ranks the column once, then compares orderByRank in both directions with std::stable_sort using
// the reference order. stable_sort keeps tied rows in row order even when descending, so the
// ranking must do the same.
void TstGridFilter::rankingMatchesAReferenceSort()
{
    QFETCH(int, column);
    QFETCH(FieldType, type);
    const int rows = 20000;
    std::unique_ptr<VectorDataSet> ds(bigDataSet(rows));
    const gridindex::Ranking rk = gridindex::rankRows(*ds, column, type, rows);
    QCOMPARE(int(rk.rank.size()), rows);
    for (const bool descending : {false, true}) {
        std::vector<int> expected(rows);
        for (int r = 0; r < rows; ++r)
            expected[size_t(r)] = r;
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const int c = referenceCompare(ds->value(a, column), ds->value(b, column), type);
            return descending ? c > 0 : c < 0;
        });
        const std::vector<int> got = gridindex::orderByRank(rk, descending);
        QVERIFY(got == expected);
    }
    // Equal ranks exactly for equal values; first rows and sizes agree.
    const std::vector<int> order = gridindex::orderByRank(rk, false);
    for (int i = 1; i < rows; ++i) {
        const int a = order[size_t(i - 1)], b = order[size_t(i)];
        const bool same = referenceCompare(ds->value(a, column), ds->value(b, column), type) == 0;
        QCOMPARE(rk.rank[size_t(a)] == rk.rank[size_t(b)], same);
    }
    // Counts rows per rank: rk.size must hold these counts, and rk.count the number of distinct
    // ranks.
    std::vector<uint32_t> sizes(rk.count, 0);
    for (int r = rows - 1; r >= 0; --r) {
        ++sizes[rk.rank[size_t(r)]];
    }
    QVERIFY(sizes == rk.size);
    // Each firstRow entry must point at a row carrying that rank.
    for (uint32_t k = 0; k < rk.count; ++k)
        QCOMPARE(rk.rank[size_t(rk.firstRow[k])], k);
}

// For the text, float and date columns, folds each column once and checks that containsMask, given
// the parsed needle's folded text, marks exactly the rows that matches() passes.
void TstGridFilter::containsMaskMatchesAPlainSearch()
{
    const int rows = 5000;
    std::unique_ptr<VectorDataSet> ds(bigDataSet(rows));
    for (int column : {0, 1, 2}) {
        const FieldType type = ds->field(column).type;
        const gridindex::FoldedColumn fc = gridindex::foldColumn(*ds, column, type, QLocale::c(), rows);
        for (const char* needle : {"a", "curso de a", "ñ", "n", "de c", "-1", "5", "/19", "zz"}) {
            const FilterCondition cond = FilterCondition::parse(QString::fromUtf8(needle), type, QLocale::c());
            std::vector<uint8_t> mask;
            gridindex::containsMask(fc, cond.foldedText(), mask);
            QCOMPARE(int(mask.size()), rows);
            for (int r = 0; r < rows; ++r)
                QVERIFY2(bool(mask[size_t(r)]) == cond.matches(ds->value(r, column), QLocale::c()), needle);
        }
    }
}

void TstGridFilter::dataSetModelFollowsTheDataSet()
{
    VectorDataSet ds({{"Nombre", FieldType::Text, 20}, {"Edad", FieldType::Float, 0}, {"Alta", FieldType::Date, 0}},
                     {{"Ana", 17.5, QDate(2018, 1, 2)}, {"Luis", QVariant(), QVariant()}});
    DataSetModel model(&ds);
    // The tester checks the model's invariants on every change and reports failures through
    // QtTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The C locale makes 17.5 show with a point and the date day first.
    model.setLocale(QLocale::c());
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Edad"));
    // FieldTypeRole on a header gives the column's FieldType as an int.
    QCOMPARE(model.headerData(2, Qt::Horizontal, DataSetModel::FieldTypeRole).toInt(), int(FieldType::Date));
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("17.5"));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("02/01/2018"));
    // ValueRole returns the raw value, while the default role returns formatted text. For a null
    // cell that means empty text and an invalid value.
    QCOMPARE(model.index(0, 1).data(DataSetModel::ValueRole).toDouble(), 17.5);
    QVERIFY(model.index(1, 1).data().toString().isEmpty());
    QVERIFY(!model.index(1, 1).data(DataSetModel::ValueRole).isValid());
    QCOMPARE(model.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    QCOMPARE(model.index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
             Qt::AlignLeft);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Appending to the data set makes the model emit rowsInserted once.
    ds.appendRow({"Eva", 30.0, QDate(2000, 1, 1)});
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("Eva"));

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Changing one value makes the model emit a single dataChanged.
    ds.setValue(1, 1, 40.25);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("40.25"));

    // Suspended notifications end in one reset.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    ds.disableControls();
    ds.appendRow({"Rosa", 1.0, QVariant()});
    ds.appendRow({"Beto", 2.0, QVariant()});
    // While controls are disabled the model still reports the old 3 rows; enabling them sends one
    // modelReset, after which it reports 5.
    QCOMPARE(model.rowCount(), 3);
    ds.enableControls();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 5);
}

void TstGridFilter::dataSetModelToleratesNullAndClosed()
{
    // A model with no data set has no rows or columns.
    DataSetModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
    {
        VectorDataSet ds({{"A", FieldType::Text, 5}}, {{"x"}, {"y"}});
        model.setDataSet(&ds);
        QCOMPARE(model.rowCount(), 2);
        // Closing keeps the fields, so the columns stay, but there are no rows and no valid index.
        ds.close();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 1);
        QVERIFY(!model.index(0, 0).isValid());
        // replace reopens the data set with new fields and rows, and the model follows.
        ds.replace({{"A", FieldType::Text, 5}, {"B", FieldType::Integer, 0}}, {{"z", 1}});
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.columnCount(), 2);
    }
    // The data set is gone.
    QCOMPARE(model.rowCount(), 0);
    // Once the data set is destroyed at the end of the block, the model drops its pointer and
    // reports no rows.
    QVERIFY(model.dataSet() == nullptr);
}

// QTEST_MAIN creates the application and runs every slot; the .moc include is needed because a
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TstGridFilter)
#include "tst_gridfilter.moc"
