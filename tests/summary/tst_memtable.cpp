// The in-memory table: declared fields, conversions, empty cells, states,
// locate through its hash indexes, notifications.
#include "summary/memtable.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace cribanel;

namespace {

// Text(10) "Clave", SmallInt "Nalumnos", Integer "Total", Text(3) "Corta".
void declarar(MemTable& t)
{
    // The order fixes the column indexes 0 to 3 that value(row, col) and textAt use below.
    // "Corta", at width 3, is the column the cut tests rely on.
    t.addField(QStringLiteral("Clave"), FieldType::Text, 10);
    t.addField(QStringLiteral("Nalumnos"), FieldType::SmallInt);
    t.addField(QStringLiteral("Total"), FieldType::Integer);
    t.addField(QStringLiteral("Corta"), FieldType::Text, 3);
}

// Only valid n and total values are written, so an invalid argument leaves that field NULL instead
// of writing a NULL explicitly.
void fila(MemTable& t, const QVariant& clave, const QVariant& n = QVariant(), const QVariant& total = QVariant())
{
    t.append();
    t.setField(QStringLiteral("Clave"), clave);
    if (n.isValid())
        t.setField(QStringLiteral("Nalumnos"), n);
    if (total.isValid())
        t.setField(QStringLiteral("Total"), total);
    t.post();
}

}  // namespace

class TstMemTable : public QObject {
    Q_OBJECT
private slots:
    void openClose();
    void declarationErrors();
    void conversions_data();
    void conversions();
    void emptyVersusZero();
    void statesAndCancel();
    void locate_data();
    void locate();
    void locateKeepsIndexCurrent();
    void locateOverManyRows();
    void locateAgainstScan();
    void notifications();
};

void TstMemTable::openClose()
{
    // The argument is the table name, which appears in error messages such as the one checked in
    // declarationErrors.
    MemTable t(QStringLiteral("T"));
    declarar(t);
    QVERIFY(!t.isOpen());
    QCOMPARE(t.rowCount(), 0);
    QCOMPARE(t.fieldCount(), 4);
    // A closed table reports eof, and append and locate both throw instead of doing nothing.
    QVERIFY(t.eof());
    QVERIFY_THROWS_EXCEPTION(Error, t.append());
    QVERIFY_THROWS_EXCEPTION(Error, t.locate({QStringLiteral("Clave")}, {QStringLiteral("a")}));

    t.open();
    QVERIFY(t.isOpen());
    QCOMPARE(t.rowCount(), 0);
    fila(t, QStringLiteral("a"));
    fila(t, QStringLiteral("b"));
    QCOMPARE(t.rowCount(), 2);
    // Declaring while open is refused.
    QVERIFY_THROWS_EXCEPTION(Error, t.addField(QStringLiteral("Otro"), FieldType::Integer));

    t.close();
    QVERIFY(!t.isOpen());
    // Closing discards the rows, and value on a missing row yields an invalid QVariant instead of
    // throwing.
    QCOMPARE(t.rowCount(), 0);
    QCOMPARE(t.value(0, 0), QVariant());
    t.open();
    QCOMPARE(t.rowCount(), 0);  // reopening starts empty
    // On an empty open table, locate just returns false.
    QVERIFY(!t.locate({QStringLiteral("Clave")}, {QStringLiteral("a")}));

    // Order of rows is the order of appending; emptyTable keeps it open.
    for (const char* k : {"z", "a", "m"})
        fila(t, QString::fromLatin1(k));
    QStringList orden;
    for (t.first(); !t.eof(); t.next())
        orden << t.asString(QStringLiteral("clave"));
    QCOMPARE(orden, QStringList({"z", "a", "m"}));
    // Unlike close, emptyTable drops the rows but leaves the table open for more appends.
    t.emptyTable();
    QVERIFY(t.isOpen());
    QCOMPARE(t.rowCount(), 0);
}

void TstMemTable::declarationErrors()
{
    MemTable t(QStringLiteral("T"));
    t.addField(QStringLiteral("Grupos"), FieldType::Integer);
    // A duplicate name is refused even when only the letter case differs.
    QVERIFY_THROWS_EXCEPTION(Error, t.addField(QStringLiteral("GRUPOS"), FieldType::Integer));
    // Date is refused as a field type at declaration.
    QVERIFY_THROWS_EXCEPTION(Error, t.addField(QStringLiteral("Fecha"), FieldType::Date));
    t.open();
    // Writing outside an append or edit, or to an unknown field, is an error.
    try {
        // No append or edit has started, so the write is refused, and the exact message text is
        // checked.
        t.setField(QStringLiteral("Grupos"), 1);
        QFAIL("no error");
    } catch (const Error& e) {
        QCOMPARE(e.message(), QStringLiteral("La tabla T no está en modo de edición"));
    }
    t.append();
    QVERIFY_THROWS_EXCEPTION(Error, t.setField(QStringLiteral("NoExiste"), 1));
    // locate rejects an unknown field, and also a value list whose length differs from the field
    // list.
    QVERIFY_THROWS_EXCEPTION(Error, t.locate({QStringLiteral("NoExiste")}, {1}));
    QVERIFY_THROWS_EXCEPTION(Error, t.locate({QStringLiteral("Grupos")}, {1, 2}));
    // edit() without a current row
    MemTable v(QStringLiteral("V"));
    v.addField(QStringLiteral("x"), FieldType::Integer);
    v.open();
    // An open empty table has no current row, so edit throws.
    QVERIFY_THROWS_EXCEPTION(Error, v.edit());
}

void TstMemTable::conversions_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QVariant>("entrada");
    QTest::addColumn<QVariant>("esperado");  // invalid: NULL
    // Each data row is one setField on a freshly appended row. esperado is what value() returns
    // afterwards, and error is the message of the Error thrown, if any.
    QTest::addColumn<QString>("error");      // expected message, empty when none

    const QString s = QStringLiteral("Nalumnos"), i = QStringLiteral("Total"), c = QStringLiteral("Corta");
    const QString rango = QStringLiteral("El valor %1 está fuera del rango del campo %2");
    // text cut to its width
    QTest::newRow("text cut") << c << QVariant("abcdef") << QVariant("abc") << QString();
    QTest::newRow("text fits") << c << QVariant("ab") << QVariant("ab") << QString();
    QTest::newRow("text from int") << c << QVariant(42) << QVariant("42") << QString();
    QTest::newRow("text null") << c << QVariant() << QVariant() << QString();
    // integers from text
    QTest::newRow("int text") << s << QVariant("123") << QVariant(qint64(123)) << QString();
    // Surrounding blanks and a sign are accepted, so " -7 " becomes -7.
    QTest::newRow("int text blanks sign") << s << QVariant(" -7 ") << QVariant(qint64(-7)) << QString();
    QTest::newRow("int text plus") << s << QVariant("+5") << QVariant(qint64(5)) << QString();
    QTest::newRow("int text leading zero") << s << QVariant("03") << QVariant(qint64(3)) << QString();
    // An empty string counts as NULL, not as zero and not as an error.
    QTest::newRow("int text empty is null") << s << QVariant("") << QVariant() << QString();
    QTest::newRow("int text bad") << s << QVariant("12a") << QVariant()
                                  << QStringLiteral("'12a' no es un valor entero válido para el campo Nalumnos");
    QTest::newRow("int text decimal") << s << QVariant("1.5") << QVariant()
                                      << QStringLiteral("'1.5' no es un valor entero válido para el campo Nalumnos");
    // Twenty digits overflow even a 64-bit parse, and this gives the range message instead of the
    // bad-integer one.
    QTest::newRow("int text huge") << i << QVariant("99999999999999999999") << QVariant()
                                   << rango.arg("99999999999999999999", i);
    // integers from integers: the range of the field
    QTest::newRow("small max") << s << QVariant(32767) << QVariant(qint64(32767)) << QString();
    QTest::newRow("small min") << s << QVariant(-32768) << QVariant(qint64(-32768)) << QString();
    QTest::newRow("small over") << s << QVariant(32768) << QVariant() << rango.arg("32768", s);
    QTest::newRow("small under") << s << QVariant(-32769) << QVariant() << rango.arg("-32769", s);
    // The range check also applies after text is parsed.
    QTest::newRow("small over text") << s << QVariant("32768") << QVariant() << rango.arg("32768", s);
    QTest::newRow("int max") << i << QVariant(qint64(2147483647)) << QVariant(qint64(2147483647)) << QString();
    QTest::newRow("int over") << i << QVariant(qint64(2147483648LL)) << QVariant() << rango.arg("2147483648", i);
    // The largest quint64 is printed in full in the message instead of wrapping to -1.
    QTest::newRow("int from ulonglong") << i << QVariant(quint64(18446744073709551615ULL)) << QVariant()
                                        << rango.arg("18446744073709551615", i);
    // integers from floating point: halves to even
    QTest::newRow("2.5") << s << QVariant(2.5) << QVariant(qint64(2)) << QString();
    QTest::newRow("3.5") << s << QVariant(3.5) << QVariant(qint64(4)) << QString();
    QTest::newRow("-2.5") << s << QVariant(-2.5) << QVariant(qint64(-2)) << QString();
    QTest::newRow("-3.5") << s << QVariant(-3.5) << QVariant(qint64(-4)) << QString();
    QTest::newRow("2.4999") << s << QVariant(2.4999) << QVariant(qint64(2)) << QString();
    QTest::newRow("37.5") << s << QVariant(37.5) << QVariant(qint64(38)) << QString();
    // Rounding comes before the range check: 32767.5 rounds to 32768, which is over the SmallInt
    // limit, yet the message shows the value as given.
    QTest::newRow("32767.5 rounds out") << s << QVariant(32767.5) << QVariant() << rango.arg("32767.5", s);
    // NaN gets its own message instead of a range error.
    QTest::newRow("NaN") << s << QVariant(std::nan("")) << QVariant()
                         << QStringLiteral("El valor nan no es un número válido para el campo Nalumnos");
    // A bool true is stored as 1.
    QTest::newRow("bool") << s << QVariant(true) << QVariant(qint64(1)) << QString();
}

void TstMemTable::conversions()
{
    QFETCH(QString, campo);
    QFETCH(QVariant, entrada);
    QFETCH(QVariant, esperado);
    QFETCH(QString, error);

    MemTable t(QStringLiteral("T"));
    declarar(t);
    t.open();
    t.append();
    QString mensaje;
    try {
        // The field is named in upper case: names are found without regard to case.
        t.setField(campo.toUpper(), entrada);
    } catch (const Error& e) {
        mensaje = e.message();
    }
    // An empty error means no exception may be thrown; otherwise the message must match exactly.
    QCOMPARE(mensaje, error);
    // The row is posted even after a failed write, so the expected NULL is what the failed write
    // left in the cell.
    t.post();
    const int col = t.fieldIndex(campo);
    QCOMPARE(t.value(0, col), esperado);
    // isNull must agree with value(): an invalid expected QVariant means a NULL cell.
    QCOMPARE(t.isNull(0, col), !esperado.isValid());
}

void TstMemTable::emptyVersusZero()
{
    MemTable t(QStringLiteral("T"));
    declarar(t);
    t.open();
    t.append();
    t.setField(QStringLiteral("clave"), QStringLiteral("A"));
    t.setField(QStringLiteral("TOTAL"), 0);
    t.post();
    // Never assigned: NULL, read as "" and 0; assigned 0: a value.
    QCOMPARE(t.value(0, 1), QVariant());
    QVERIFY(t.isNull(0, 1));
    QCOMPARE(t.asString(QStringLiteral("Nalumnos")), QString());
    QCOMPARE(t.asInteger(QStringLiteral("nalumnos")), 0);
    QCOMPARE(t.value(0, 2), QVariant(qint64(0)));
    QVERIFY(!t.isNull(0, 2));
    QCOMPARE(t.asString(QStringLiteral("Total")), QStringLiteral("0"));
    // Corta was never set either, and textAt reads it by position as an empty string.
    QCOMPARE(t.textAt(0, 3), QString());
    // The first increment of an empty counter stores 1.
    t.edit();
    // This works only because asInteger reads NULL as 0.
    t.setField(QStringLiteral("Nalumnos"), t.asInteger(QStringLiteral("Nalumnos")) + 1);
    t.post();
    QCOMPARE(t.value(0, 1), QVariant(qint64(1)));
    // Clearing a value makes it NULL again.
    t.edit();
    t.setField(QStringLiteral("Total"), QVariant());
    t.post();
    QVERIFY(t.isNull(0, 2));
    // A text cut at its width never splits a character written with two code units.
    t.append();
    // U+1D11E takes two UTF-16 code units, so cutting at 3 units would split it. The whole
    // character is dropped and "ab" is kept.
    t.setField(QStringLiteral("Corta"), QString::fromUtf8("ab\xF0\x9D\x84\x9E"));  // ab + U+1D11E
    t.post();
    QCOMPARE(t.textAt(1, 3), QStringLiteral("ab"));
}

void TstMemTable::statesAndCancel()
{
    MemTable t(QStringLiteral("T"));
    declarar(t);
    t.open();
    fila(t, QStringLiteral("A"), 5, 7);
    QCOMPARE(t.state(), MemTable::State::Browse);

    // Cancelling an append removes the row.
    t.append();
    QCOMPARE(t.rowCount(), 2);
    // The new row is current and counted at once, with recNo 1, before it is posted.
    QCOMPARE(t.recNo(), 1);
    t.setField(QStringLiteral("Clave"), QStringLiteral("B"));
    t.cancel();
    QCOMPARE(t.rowCount(), 1);
    // The cancelled key "B" is never found afterwards.
    QVERIFY(!t.locate({QStringLiteral("Clave")}, {QStringLiteral("B")}));

    // Cancelling an edit brings every former value back, NULLs included.
    t.first();
    t.edit();
    t.setField(QStringLiteral("Clave"), QStringLiteral("Z"));
    t.setField(QStringLiteral("Nalumnos"), QVariant());
    t.setField(QStringLiteral("Corta"), QStringLiteral("xyz"));
    // Clave is written twice, and cancel must restore the value from before the edit, not the
    // first write.
    t.setField(QStringLiteral("Clave"), QStringLiteral("Y"));
    t.cancel();
    QCOMPARE(t.value(0, 0), QVariant(QStringLiteral("A")));
    QCOMPARE(t.value(0, 1), QVariant(qint64(5)));
    // Corta was NULL before the edit, so it returns to NULL instead of keeping "xyz".
    QCOMPARE(t.value(0, 3), QVariant());
    // Row 0 is still found by its original key after the changed key was rolled back.
    QVERIFY(t.locate({QStringLiteral("Clave")}, {QStringLiteral("a")}));

    // A second append posts the pending one.
    t.append();
    t.setField(QStringLiteral("Clave"), QStringLiteral("C"));
    // The second append posts "C" on its own, so cancel can no longer remove it.
    t.append();
    t.setField(QStringLiteral("Clave"), QStringLiteral("D"));
    t.post();
    QCOMPARE(t.rowCount(), 3);
    QVERIFY(t.locate({QStringLiteral("Clave")}, {QStringLiteral("c")}));
    // C lands at row 1 because the cancelled B freed that position.
    QCOMPARE(t.recNo(), 1);
    // A failed write leaves the row as it was and the edit open.
    t.edit();
    // 40000 exceeds SmallInt, and the throw does not end the edit.
    QVERIFY_THROWS_EXCEPTION(Error, t.setField(QStringLiteral("Nalumnos"), 40000));
    QCOMPARE(t.state(), MemTable::State::Edit);
    t.cancel();
    // Row 1 had Nalumnos NULL, and it stays NULL after the rejected write and the cancel.
    QVERIFY(t.isNull(1, 1));
}

void TstMemTable::locate_data()
{
    QTest::addColumn<QStringList>("campos");
    QTest::addColumn<QVariantList>("valores");
    QTest::addColumn<int>("fila");  // -1: not found

    const QStringList clave{QStringLiteral("Clave")};
    const QStringList dos{QStringLiteral("NALUMNOS"), QStringLiteral("clave")};
    // The rows are the ones built in locate(). Finding row 1 with the cursor on row 6 shows the
    // search starts from the top and returns the first match.
    QTest::newRow("exact") << clave << QVariantList{"A12"} << 1;
    QTest::newRow("case ignored") << clave << QVariantList{"a12"} << 1;
    // Case folding covers accented capitals, so "ÑANDÚ" matches "ñandú".
    QTest::newRow("accented case") << clave << QVariantList{QStringLiteral("ÑANDÚ")} << 3;
    QTest::newRow("in full, not a prefix") << clave << QVariantList{"A1"} << -1;
    QTest::newRow("in full, not longer") << clave << QVariantList{"A123"} << -1;
    QTest::newRow("first of duplicates") << clave << QVariantList{"b"} << 2;
    // The all-NULL row 5 matches both an empty string and an invalid QVariant for Clave.
    QTest::newRow("null text equals empty") << clave << QVariantList{""} << 5;
    QTest::newRow("null text equals invalid") << clave << QVariantList{QVariant()} << 5;
    QTest::newRow("two keys") << dos << QVariantList{2, "b"} << 4;
    QTest::newRow("two keys case") << dos << QVariantList{1, "a12"} << 1;
    // Integer keys are compared after conversion: text "2" and double 2.0 both match Nalumnos 2,
    // while 2.5 and "x" match nothing instead of throwing.
    QTest::newRow("two keys, int as text") << dos << QVariantList{"2", "B"} << 4;
    QTest::newRow("two keys, int as double") << dos << QVariantList{2.0, "B"} << 4;
    QTest::newRow("two keys, fraction") << dos << QVariantList{2.5, "B"} << -1;
    QTest::newRow("two keys, bad int text") << dos << QVariantList{"x", "B"} << -1;
    QTest::newRow("two keys, other int") << dos << QVariantList{3, "B"} << -1;
    // Row 0 has a NULL Nalumnos, which is found by an invalid value or by empty text but never by
    // 0.
    QTest::newRow("two keys, null int") << dos << QVariantList{QVariant(), "Z"} << 0;
    QTest::newRow("two keys, null int as empty text") << dos << QVariantList{"", "z"} << 0;
    QTest::newRow("two keys, zero is not null") << dos << QVariantList{0, "Z"} << -1;
}

void TstMemTable::locate()
{
    QFETCH(QStringList, campos);
    QFETCH(QVariantList, valores);
    QFETCH(int, fila);

    MemTable t(QStringLiteral("T"));
    declarar(t);
    t.open();
    ::fila(t, QStringLiteral("Z"));                   // 0: Nalumnos NULL
    ::fila(t, QStringLiteral("A12"), 1);              // 1
    ::fila(t, QStringLiteral("B"), 1);                // 2
    ::fila(t, QStringLiteral("ñandú"), 1);            // 3
    ::fila(t, QStringLiteral("b"), 2);                // 4
    // Posting an append with nothing set gives a row whose every field is NULL.
    t.append();                                       // 5: every field NULL
    t.post();
    ::fila(t, QStringLiteral("A12"), 1);              // 6: same key as 1

    // The cursor starts on the last row, so a hit at a lower row shows the search does not begin
    // at the cursor.
    t.moveTo(6);
    QCOMPARE(t.locate(campos, valores), fila >= 0);
    QCOMPARE(t.recNo(), fila >= 0 ? fila : 6);  // not found leaves the cursor
}

void TstMemTable::locateKeepsIndexCurrent()
{
    MemTable t(QStringLiteral("T"));
    declarar(t);
    t.open();
    const QStringList clave{QStringLiteral("Clave")};
    ::fila(t, QStringLiteral("K1"), 1);
    // The rows appended after this first locate must still be found, so the index has to take them
    // in as they are posted.
    QVERIFY(t.locate(clave, {"k1"}));  // builds the index
    ::fila(t, QStringLiteral("K2"), 2);
    ::fila(t, QStringLiteral("K1"), 3);  // duplicate appended after the index exists
    QVERIFY(t.locate(clave, {"K2"}));
    QCOMPARE(t.recNo(), 1);
    QVERIFY(t.locate(clave, {"K1"}));
    // The later duplicate on row 2 does not displace row 0 as the first K1.
    QCOMPARE(t.recNo(), 0);

    // Changing the key of the first K1 hands K1 over to the next row holding it.
    t.edit();
    t.setField(QStringLiteral("Clave"), QStringLiteral("K9"));
    t.post();
    QVERIFY(t.locate(clave, {"K1"}));
    // Row 0 no longer holds K1, so K1 falls to row 2, the next row with that key.
    QCOMPARE(t.recNo(), 2);
    QVERIFY(t.locate(clave, {"k9"}));
    QCOMPARE(t.recNo(), 0);
    // A change of letter case only keeps the key where it was.
    t.edit();
    t.setField(QStringLiteral("Clave"), QStringLiteral("k9"));
    t.post();
    QVERIFY(t.locate(clave, {"K9"}));
    // Only the letter case changed, so the key is the same and row 0 keeps it.
    QCOMPARE(t.recNo(), 0);
    // An edit of row 2 back to K2 makes row 1 the first K2; K1 is gone.
    t.moveTo(2);
    t.edit();
    t.setField(QStringLiteral("Clave"), QStringLiteral("K2"));
    t.post();
    QVERIFY(!t.locate(clave, {"K1"}));
    QVERIFY(t.locate(clave, {"K2"}));
    // Row 2 now holds K2 as well, but row 1 comes first, and no row holds K1 any more.
    QCOMPARE(t.recNo(), 1);
    // Locate posts a pending append first.
    t.append();
    t.setField(QStringLiteral("Clave"), QStringLiteral("K7"));
    // The append is still pending; locate posts it before searching, so K7 is found at row 3 and
    // the state is back to browse.
    QVERIFY(t.locate(clave, {"K7"}));
    QCOMPARE(t.recNo(), 3);
    QCOMPARE(t.state(), MemTable::State::Browse);
    // Emptying empties the index.
    t.emptyTable();
    // Emptying must also clear the index, or this lookup could report a row that no longer exists.
    QVERIFY(!t.locate(clave, {"K2"}));
    ::fila(t, QStringLiteral("K2"));
    QVERIFY(t.locate(clave, {"K2"}));
    QCOMPARE(t.recNo(), 0);
}

void TstMemTable::locateOverManyRows()
{
    // Enough distinct keys to make the index grow several times, checked
    // against the rows themselves.
    MemTable t(QStringLiteral("T"));
    declarar(t);
    t.open();
    const QStringList dos{QStringLiteral("Nalumnos"), QStringLiteral("Clave")};
    // Locate on an empty table, before any index exists, returns false.
    QVERIFY(!t.locate(dos, {1, "x"}));
    for (int i = 0; i < 5000; ++i) {
        // Keys cycle through 7 counts and 1500 texts. Text is stored in upper case but looked up
        // in lower case, so every hit relies on case folding.
        const QVariantList key{i % 7, QStringLiteral("k%1").arg(i % 1500)};
        if (t.locate(dos, key)) {
            t.edit();
            t.setField(QStringLiteral("Total"), t.asInteger(QStringLiteral("Total")) + 1);
            t.post();
        } else {
            t.append();
            t.setField(QStringLiteral("Nalumnos"), key[0]);
            t.setField(QStringLiteral("Clave"), key[1].toString().toUpper());
            t.setField(QStringLiteral("Total"), 1);
            t.post();
        }
    }
    // 1500 x 7 pairs, of which i < 5000 reaches lcm-distinct pairs: count by hand.
    QSet<QPair<int, int>> distintos;
    for (int i = 0; i < 5000; ++i)
        distintos.insert({i % 7, i % 1500});
    // Each distinct pair must end up in exactly one row, so a missed lookup would show here as an
    // extra row.
    QCOMPARE(t.rowCount(), int(distintos.size()));
    qint64 suma = 0;
    for (int r = 0; r < t.rowCount(); ++r)
        suma += t.integerAt(r, 2);
    // The Totals must add up to one per step, whether that step appended a row or incremented an
    // existing one.
    QCOMPARE(suma, 5000);
}

void TstMemTable::locateAgainstScan()
{
    // Random appends, key edits, cancels and empties; every locate must give
    // the first row a plain scan finds.
    MemTable t(QStringLiteral("T"));
    declarar(t);
    t.open();
    // The fixed seed makes the sequence, and so any failure, repeat on every run.
    QRandomGenerator rng(11);
    const QStringList uno{QStringLiteral("Clave")};
    const QStringList dos{QStringLiteral("Nalumnos"), QStringLiteral("Clave")};
    auto clave = [&] {
        const int k = int(rng.bounded(40));
        // k == 0 yields a null string, so NULL keys and empty-text lookups are part of the mix.
        // Random upper-casing tests case folding.
        QString s = k == 0 ? QString() : QStringLiteral("k%1").arg(k);
        return rng.bounded(2) ? s.toUpper() : s;
    };
    // One draw in four is NULL, and the others are 0 to 2.
    auto numero = [&]() -> QVariant { const int n = int(rng.bounded(4)); return n == 3 ? QVariant() : QVariant(n); };
    auto escanear = [&](const QVariantList& v, bool dosCampos) {
        for (int r = 0; r < t.rowCount(); ++r) {
            // Reference search compares Clave as text ignoring case, with NULL read as empty. For
            // two fields it then requires NULL-ness to agree before comparing numbers, which keeps
            // 0 and NULL apart.
            if (t.textAt(r, 0).compare(v.last().toString(), Qt::CaseInsensitive) != 0)
                continue;
            if (dosCampos && (t.isNull(r, 1) != !v[0].isValid() || t.integerAt(r, 1) != v[0].toLongLong()))
                continue;
            return r;
        }
        return -1;
    };
    for (int paso = 0; paso < 6000; ++paso) {
        const int op = int(rng.bounded(100));
        if (op < 35) {
            t.append();
            t.setField(QStringLiteral("Clave"), clave());
            t.setField(QStringLiteral("Nalumnos"), numero());
            // About one append in ten is cancelled, to check that a cancelled row leaves no trace
            // in locate.
            if (rng.bounded(10) == 0)
                t.cancel();
            else
                t.post();
        } else if (op < 55 && t.rowCount() > 0) {
            t.moveTo(int(rng.bounded(t.rowCount())));
            t.edit();
            if (rng.bounded(2))
                t.setField(QStringLiteral("Clave"), clave());
            if (rng.bounded(2))
                t.setField(QStringLiteral("Nalumnos"), numero());
            // Total is written on every edit, so a cancelled edit always has a change to roll
            // back.
            t.setField(QStringLiteral("Total"), paso);
            if (rng.bounded(8) == 0)
                t.cancel();
            else
                t.post();
        } else if (op == 55 && rng.bounded(10) == 0) {
            t.emptyTable();
        } else {
            const bool dosCampos = rng.bounded(2);
            const QVariantList v = dosCampos ? QVariantList{numero(), clave()} : QVariantList{clave()};
            const int esperado = escanear(v, dosCampos);
            const bool hallado = t.locate(dosCampos ? dos : uno, v);
            QCOMPARE(hallado, esperado >= 0);
            if (hallado)
                QCOMPARE(t.recNo(), esperado);
        }
    }
}

void TstMemTable::notifications()
{
    MemTable t(QStringLiteral("T"));
    declarar(t);
    t.open();
    QSignalSpy appended(&t, &DataSet::rowsAppended);
    QSignalSpy changed(&t, &DataSet::rowChanged);
    QSignalSpy reset(&t, &DataSet::reset);

    fila(t, QStringLiteral("A"), 1);
    QCOMPARE(appended.count(), 1);
    // The signal argument is the index of the first appended row, here 0.
    QCOMPARE(appended.at(0).at(0).toInt(), 0);
    // The append and its post together emit rowChanged once.
    QCOMPARE(changed.count(), 1);  // the post

    // While controls are disabled, no appended, changed or reset signal is emitted, however many
    // changes happen.
    t.disableControls();
    for (int i = 0; i < 10; ++i)
        fila(t, QStringLiteral("B%1").arg(i), i);
    t.first();
    t.edit();
    t.setField(QStringLiteral("Total"), 9);
    t.post();
    t.emptyTable();
    QCOMPARE(appended.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reset.count(), 0);
    t.enableControls();
    // Resuming emits a single reset covering everything done meanwhile, instead of the individual
    // signals.
    QCOMPARE(reset.count(), 1);  // one refresh on resume

    t.emptyTable();
    // With controls enabled, emptyTable emits reset on its own.
    QCOMPARE(reset.count(), 2);
}

QTEST_GUILESS_MAIN(TstMemTable)
#include "tst_memtable.moc"
