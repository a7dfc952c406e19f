/*
 * Summarizes an open student query into three in-memory tables and an age-by-schooling matrix.
 * Resumidor::Resumir checks the query, empties the tables and prepares the matrix, then runs two
 * passes. primeraPasada walks the students once, adding or updating one row per authorization in
 * TablaAutorizaciones and one row per service and course in TablaServicios, and feeds each student
 * to the matrix. contarGruposPorServicio then walks the authorization rows and adds their group
 * and student counts to the matching service rows. The clean-up after the passes runs even when
 * one of them throws, and the matrix totals and its copy into TablaEdadEscolaridad happen only
 * after a run without errors.
 */
#include "resumir.h"

#include "engine/dataset.h"

#include <QVariantList>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace cribanel {

// ---------------------------------------------------------------------------
// Classification and working values

TipoServicio clasificarServicio(qint64 tipoCurso, const QString& cCurso)
{
    // Both substring tests are case-sensitive. CCO is tested before EBC, so a code holding both
    // counts as CCO. For example, ("XEBC01", 4) gives code 4, ROCBOEBC; type 1 gives CAE whatever
    // the code; any other pairing gives CE.
    const bool cco = cCurso.contains(QLatin1String("CCO"), Qt::CaseSensitive);
    const bool ebc = cCurso.contains(QLatin1String("EBC"), Qt::CaseSensitive);
    if (cco && tipoCurso == 2)
        return {1, QStringLiteral("TRADICIONAL")};
    if (ebc && tipoCurso == 2)
        return {2, QStringLiteral("EBC")};
    if (cco && tipoCurso == 4)
        return {3, QStringLiteral("ROCOTRAD")};
    if (ebc && tipoCurso == 4)
        return {4, QStringLiteral("ROCBOEBC")};
    if (tipoCurso == 1)
        return {5, QStringLiteral("CAE")};
    return {6, QStringLiteral("CE")};
}

int edadEntera(double edad)
{
    // NaN and infinities are rejected; every finite age yields an int.
    if (!std::isfinite(edad))
        throw Error(QStringLiteral("La edad %1 no es un número válido").arg(edad));
    // Truncates toward zero, so 24.9 gives 24 and -0.5 gives 0; values beyond the int range are
    // clamped to its ends.
    const double t = std::trunc(edad);
    if (t >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(t);
}

namespace {

// Integer value of a text that must hold one; digits too many for 64 bits
// count as the largest (or smallest) value, which the callers clamp anyway.
qint64 valorEntero(const QString& texto, const QString& columna)
{
    qint64 v = 0;
    bool overflow = false;
    if (!parseDecimalInteger(texto, v, overflow))
        throw Error(QStringLiteral("El valor '%1' de %2 no es un número entero").arg(texto, columna));
    // With overflow, the sign is taken from the first non-blank character, so
    // "-99999999999999999999" gives the smallest qint64.
    if (overflow)
        return texto.trimmed().startsWith(u'-') ? std::numeric_limits<qint64>::min()
                                                : std::numeric_limits<qint64>::max();
    return v;
}

}  // namespace

QString normalizarEscolaridad(const QString& cEscolaridad)
{
    // A blank text counts as level 0; non-numeric text throws through valorEntero.
    if (QStringView(cEscolaridad).trimmed().isEmpty())
        return QStringLiteral("0");
    const qint64 v = valorEntero(cEscolaridad, QStringLiteral("CEscolaridad"));
    if (v > 8)
        return QStringLiteral("8");
    if (v < 0)
        return QStringLiteral("0");
    // In range (0 to 8), the original text is returned as it came, blanks or leading zeros
    // included; only values out of range are replaced, as "12" gives "8".
    return cEscolaridad;
}

QString normalizarBeca(const QString& beca)
{
    if (QStringView(beca).trimmed().isEmpty())
        return QStringLiteral("0");
    // Same scheme as the schooling level, clamped to 0..100: "150" gives "100", "-3" gives "0".
    const qint64 v = valorEntero(beca, QStringLiteral("beca"));
    if (v < 0)
        return QStringLiteral("0");
    if (v > 100)
        return QStringLiteral("100");
    return beca;
}

QString normalizarSexo(const QString& sexo)
{
    // Copied only when some letter changes: most rows hold "F" or "M" already.
    const bool minusculas = std::any_of(sexo.cbegin(), sexo.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; });
    // Only ASCII a-z are raised, so "masc" becomes "MASC"; other characters stay as they are.
    QString s = sexo;
    if (minusculas)
        for (QChar& c : s)
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - (u'a' - u'A'));
    // Only the first character decides: "" or "X" gives "F", while "Mujer" is kept whole as
    // "MUJER".
    if (s.isEmpty() || (s.at(0) != u'F' && s.at(0) != u'M'))
        return QStringLiteral("F");
    return s;
}

int bandaEdadServicios(int edad)
{
    // Returns an index into kBandas (0 to 6): 18 or less gives 0, 19 gives 1 ("19-24"), 65 gives 6
    // ("65oMas").
    if (edad <= 18)
        return 0;
    if (edad <= 24)
        return 1;
    if (edad <= 34)
        return 2;
    if (edad <= 44)
        return 3;
    if (edad <= 54)
        return 4;
    if (edad <= 64)
        return 5;
    return 6;
}

namespace {

// Student columns, in the order the run reads them.
enum Col {
    // The enumerators index kColumnasAlumno and the arrays of Lector, so both lists must stay in
    // the same order; kColumnas is their count.
    cAutorizacion, cCCurso, cTipoCurso, cNhoras, cCurso, cEspecialidad, cClaveEspecialidad, cArea,
    cPlantel, cStatus, cEdad, cCOrigen, cCDestino, cCEscolaridad, cBeca, cSexo, kColumnas
};

const char* const kColumnasAlumno[kColumnas] = {
    "Autorizacion", "CCurso", "tipoCurso", "Nhoras", "Curso", "Especialidad", "ClaveEspecialidad", "Area",
    "Plantel", "Status", "Edad", "COrigen", "CDestino", "CEscolaridad", "beca", "Sexo"};

// Names of the age fields of the service table, in the order of bandaEdadServicios.
const char* const kBandas[7] = {"18oMenos", "19-24", "25-34", "35-44", "45-54", "55-64", "65oMas"};

// Reads cells of the student rows by position, the way the run reads them.
class Lector {
public:
    // Resolves every column index and type once. Resumir refuses a query missing any of these
    // columns before a Lector is built.
    explicit Lector(const DataSet& ds) : m_ds(ds)
    {
        for (int i = 0; i < kColumnas; ++i) {
            m_col[i] = ds.fieldIndex(QString::fromLatin1(kColumnasAlumno[i]));
            m_tipo[i] = ds.field(m_col[i]).type;
        }
    }

    QString texto(int row, Col c) const
    {
        const QVariant v = m_ds.value(row, m_col[c]);
        // A NULL cell reads as an empty string; non-text values are converted with the field's
        // type.
        if (!v.isValid())
            return QString();
        if (v.typeId() == QMetaType::QString)
            return v.toString();
        return DataSet::valueToText(v, m_tipo[c]);
    }

    qint64 entero(int row, Col c) const
    {
        const QVariant v = m_ds.value(row, m_col[c]);
        if (!v.isValid())
            return 0;
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            return v.toLongLong();
        case QMetaType::Double: {
            const double d = v.toDouble();
            // The 9e18 bound keeps the rounded value inside the qint64 range. Within it, nearbyint
            // rounds under the current rounding mode, by default to nearest with halves to even,
            // so 2.5 gives 2.
            if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
                throw Error(QStringLiteral("El valor %1 de %2 no es un número entero")
                                .arg(QString::number(d, 'g', 15), nombre(c)));
            return qint64(std::nearbyint(d));
        }
        case QMetaType::Bool:
            return v.toBool() ? 1 : 0;
        case QMetaType::QString: {
            const QString s = v.toString();
            // A blank text reads as 0, like a NULL cell; any other text must be a decimal integer.
            if (QStringView(s).trimmed().isEmpty())
                return 0;
            return valorEntero(s, nombre(c));
        }
        default: {
            // Other types are accepted only when QVariant can convert them to a 64-bit integer.
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (!ok)
                throw Error(QStringLiteral("El valor '%1' de %2 no es un número entero")
                                .arg(DataSet::valueToText(v, m_tipo[c]), nombre(c)));
            return n;
        }
        }
    }

    double numero(int row, Col c) const
    {
        const QVariant v = m_ds.value(row, m_col[c]);
        if (!v.isValid())
            return 0.0;
        switch (v.typeId()) {
        case QMetaType::Double:
            return v.toDouble();
        case QMetaType::LongLong:
        case QMetaType::Int:
            return double(v.toLongLong());
        case QMetaType::QString: {
            const QString s = v.toString().trimmed();
            if (s.isEmpty())
                return 0.0;
            bool ok = false;
            const double d = s.toDouble(&ok);
            if (!ok)
                throw Error(QStringLiteral("El valor '%1' de %2 no es un número").arg(v.toString(), nombre(c)));
            return d;
        }
        default: {
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok)
                throw Error(QStringLiteral("El valor '%1' de %2 no es un número")
                                .arg(DataSet::valueToText(v, m_tipo[c]), nombre(c)));
            return d;
        }
        }
    }

    static QString nombre(Col c) { return QString::fromLatin1(kColumnasAlumno[c]); }

private:
    const DataSet& m_ds;
    int m_col[kColumnas];
    FieldType m_tipo[kColumnas];
};

QString conAutorizacion(QString mensaje, const QString& autorizacion)
{
    // Trailing periods are removed so that the closing one is not doubled: "Valor inválido." with
    // "A12" gives "Valor inválido (autorización A12).".
    while (mensaje.endsWith(u'.'))
        mensaje.chop(1);
    if (autorizacion.isEmpty())
        return QStringLiteral("%1 (registro sin autorización).").arg(mensaje);
    return QStringLiteral("%1 (autorización %2).").arg(mensaje, autorizacion);
}

template <typename F>
void llamar(const F& f)
{
    // Hooks are optional; an empty function object is skipped instead of being called.
    if (f)
        f();
}

}  // namespace

QStringList columnasResumen()
{
    QStringList out;
    for (const char* n : kColumnasAlumno)
        out << QString::fromLatin1(n);
    return out;
}

// Missing names come back in the order of kColumnasAlumno, compared as the DataSet's fieldIndex
// compares them.
QStringList columnasFaltantes(const DataSet& alumnos)
{
    QStringList out;
    for (const QString& n : columnasResumen())
        if (alumnos.fieldIndex(n) < 0)
            out << n;
    return out;
}

// ---------------------------------------------------------------------------
// The run

Resumidor::Resumidor(const TablasResumen& tablas, GridEdadEscolaridad& grid) : m_tablas(tablas), m_grid(grid) {}

// Returns Ignorado on a nested call, SinConsulta when the query is closed, Terminado after a full
// run; any error from the passes or the clean-up is rethrown after the clean-up.
Resumidor::Resultado Resumidor::Resumir(DataSet& QAlumnos, const ResumirHooks& hooks)
{
    // The second pass lets window events through; a click on "Resumir" then
    // must not start a run inside this one.
    if (m_running)
        return Resultado::Ignorado;

    // 1. The student query must be open.
    if (!QAlumnos.isOpen()) {
        // Nothing has been changed yet, so this early return needs no clean-up.
        if (hooks.message)
            hooks.message(QStringLiteral("Genera un filtro primero."));
        llamar(hooks.showFilterWindow);
        return Resultado::SinConsulta;
    }
    // A query written by hand may lack columns the run reads on every row:
    // refuse it before any table is touched.
    const QStringList faltan = columnasFaltantes(QAlumnos);
    if (!faltan.isEmpty())
        throw Error(QStringLiteral("No se puede resumir: a la consulta le %1 %2.")
                        .arg(faltan.size() == 1 ? QStringLiteral("falta la columna")
                                                : QStringLiteral("faltan las columnas"),
                             faltan.join(QStringLiteral(", "))));

    // Set only after the checks above. Its destructor clears m_running on every way out,
    // exceptions included, so a failed run does not block the next one.
    struct EnCurso {
        bool& flag;
        explicit EnCurso(bool& f) : flag(f) { flag = true; }
        ~EnCurso() { flag = false; }
    } enCurso(m_running);

    MemTable& A = *m_tablas.TablaAutorizaciones;
    MemTable& S = *m_tablas.TablaServicios;
    MemTable& E = *m_tablas.TablaEdadEscolaridad;

    // 2, 3. Empty tables and a prepared matrix.
    A.emptyTable();
    S.emptyTable();
    E.emptyTable();
    m_grid.PreparaGridEdadEscolaridad();

    const int total = QAlumnos.rowCount();
    const int filaInicial = QAlumnos.recNo();
    // These flags record how far step 5 got, so the clean-up undoes only what was done.
    bool separada = false;
    bool barraVisible = false;
    // Holds only the data sets whose controls were disabled; if a disableControls call throws,
    // only the earlier ones get enableControls back.
    std::vector<DataSet*> suspendidos;
    std::exception_ptr error;

    // 4. Steps 5 to 8 are protected: the clean-up runs however they end.
    try {
        // 5.
        llamar(hooks.selectFirstPage);
        // Set before the hook runs, so the grid is reattached even when detaching throws partway.
        separada = true;
        llamar(hooks.detachStudentGrid);
        if (hooks.progressMaximum)
            hooks.progressMaximum(total);
        if (hooks.progressPosition)
            hooks.progressPosition(0);
        // Same reason: the bar is hidden again even if showing it threw.
        barraVisible = true;
        if (hooks.progressVisible)
            hooks.progressVisible(true);
        // 6.
        for (DataSet* ds : {static_cast<DataSet*>(&QAlumnos), static_cast<DataSet*>(&A),
                            static_cast<DataSet*>(&S), static_cast<DataSet*>(m_tablas.TablaResumen),
                            static_cast<DataSet*>(&E)}) {
            ds->disableControls();
            suspendidos.push_back(ds);
        }
        // 7, 8.
        primeraPasada(QAlumnos, hooks);
        // The student count is passed as the progress position for the second pass.
        contarGruposPorServicio(hooks, total);
    } catch (...) {
        // The error is kept, not rethrown, so the clean-up below runs first.
        error = std::current_exception();
    }

    // 9. Clean-up, always. A row left half made by an error is dropped; the
    // rows posted so far stay.
    A.cancel();
    S.cancel();
    // Runs a clean-up hook while catching its exceptions, so one failing hook does not skip the
    // rest; the first error wins, whether from a pass or from a hook.
    auto seguro = [&error](const std::function<void()>& f) {
        try {
            if (f)
                f();
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    };
    if (barraVisible)
        seguro([&] {
            if (hooks.progressVisible)
                hooks.progressVisible(false);
        });
    if (separada)
        seguro(hooks.attachStudentGrid);
    // Puts the query's cursor back where the user had it before the passes moved it.
    QAlumnos.moveTo(filaInicial);
    for (DataSet* ds : suspendidos)
        ds->enableControls();
    // Rethrown only after the cursor and the controls are restored.
    if (error)
        std::rethrow_exception(error);

    // 10. Only after a completed run.
    m_grid.TotalesGridEdadEscolaridad();
    m_grid.GridEdadEscolaridadATabla(E);
    if (hooks.message)
        hooks.message(QStringLiteral("Terminó el proceso de resumen."));
    return Resultado::Terminado;
}

void Resumidor::primeraPasada(DataSet& q, const ResumirHooks& hooks)
{
    MemTable& A = *m_tablas.TablaAutorizaciones;
    MemTable& S = *m_tablas.TablaServicios;
    const Lector lee(q);

    // Fields of the tables, found once by name (letter case does not matter).
    const int aAutorizacion = A.fieldIndexOrThrow(QStringLiteral("Autorizacion"));
    const int aCCurso = A.fieldIndexOrThrow(QStringLiteral("CCurso"));
    const int aTipoCurso = A.fieldIndexOrThrow(QStringLiteral("TipoCurso"));
    const int aNHoras = A.fieldIndexOrThrow(QStringLiteral("NHoras"));
    const int aCurso = A.fieldIndexOrThrow(QStringLiteral("Curso"));
    const int aEspecialidad = A.fieldIndexOrThrow(QStringLiteral("Especialidad"));
    const int aCEspecialidad = A.fieldIndexOrThrow(QStringLiteral("CEspecialidad"));
    const int aArea = A.fieldIndexOrThrow(QStringLiteral("Area"));
    const int aNalumnos = A.fieldIndexOrThrow(QStringLiteral("NAlumnos"));
    const int aClaveCorta = A.fieldIndexOrThrow(QStringLiteral("ClaveCorta"));
    const int aTipoServicio = A.fieldIndexOrThrow(QStringLiteral("TipoServicio"));
    const int aAcreditados = A.fieldIndexOrThrow(QStringLiteral("Acreditados"));
    const int aNoAcreditados = A.fieldIndexOrThrow(QStringLiteral("Noacreditados"));
    const int aBaja = A.fieldIndexOrThrow(QStringLiteral("Baja"));
    const int aEnCurso = A.fieldIndexOrThrow(QStringLiteral("EnCurso"));
    const int aCOrigen = A.fieldIndexOrThrow(QStringLiteral("COrigen"));
    const int aCDestino = A.fieldIndexOrThrow(QStringLiteral("CDestino"));

    const int sTipoCurso = S.fieldIndexOrThrow(QStringLiteral("TipoCurso"));
    const int sTipoServicio = S.fieldIndexOrThrow(QStringLiteral("TipoServicio"));
    const int sServicio = S.fieldIndexOrThrow(QStringLiteral("Servicio"));
    const int sCCurso = S.fieldIndexOrThrow(QStringLiteral("CCurso"));
    const int sCurso = S.fieldIndexOrThrow(QStringLiteral("Curso"));
    const int sArea = S.fieldIndexOrThrow(QStringLiteral("Area"));
    const int sCEspecialidad = S.fieldIndexOrThrow(QStringLiteral("CEspecialidad"));
    const int sEspecialidad = S.fieldIndexOrThrow(QStringLiteral("Especialidad"));
    const int sHombres = S.fieldIndexOrThrow(QStringLiteral("hombres"));
    const int sMujeres = S.fieldIndexOrThrow(QStringLiteral("Mujeres"));
    int sBanda[7];
    for (int i = 0; i < 7; ++i)
        sBanda[i] = S.fieldIndexOrThrow(QString::fromLatin1(kBandas[i]));

    // Key handles are resolved once; the value lists are refilled on every row.
    const int claveA = A.keyHandle({QStringLiteral("Autorizacion")});
    const int claveS = S.keyHandle({QStringLiteral("TipoServicio"), QStringLiteral("CCurso")});
    QVariantList llaveA{QVariant()};
    QVariantList llaveS{QVariant(), QVariant()};

    const QString acreditado = QStringLiteral("ACREDITADO");
    const QString noAcreditado = QStringLiteral("NO ACREDITADO");
    const QString baja = QStringLiteral("BAJA");
    const QString curso = QStringLiteral("CURSO");
    const QString hombre = QStringLiteral("M");

    // Adds one to a field of the current row, which must already be open for changes. A NULL reads
    // as 0, so the first increment stores 1.
    auto sumar = [](MemTable& t, int col) { t.setInteger(col, t.integerAt(t.recNo(), col) + 1); };

    // The row before: its keys, its service and the rows of the tables it
    // went to. The rows come ordered by authorization, so most rows go where
    // the row before went; keys are never changed once written, so a search
    // for the same key would find that same row again.
    struct Anterior {
        // -1 until the first row has been written to both tables; it disables both shortcuts
        // below.
        int filaA = -1, filaS = -1;  // -1: no row yet
        QString autorizacion, claveCurso;
        qint64 tipoCurso = 0;
        TipoServicio servicio;
    } anterior;

    q.first();
    while (!q.eof()) {
        const int r = q.recNo();
        // Read outside the try so that the handler can add it to the message of any Error.
        const QString autorizacion = lee.texto(r, cAutorizacion);
        try {
            // Working values.
            const QString claveCurso = lee.texto(r, cCCurso);
            const qint64 tipoCurso = lee.entero(r, cTipoCurso);
            const double nHoras = lee.numero(r, cNhoras);
            const QString status = lee.texto(r, cStatus);
            const int edad = edadEntera(lee.numero(r, cEdad));
            const QString esco = normalizarEscolaridad(lee.texto(r, cCEscolaridad));
            const QString beca = normalizarBeca(lee.texto(r, cBeca));
            const QString sexo = lee.texto(r, cSexo);
            const QString sexoNormal = normalizarSexo(sexo);
            // The service depends only on the course type and code, so equal values give the same
            // service key (service code, course code) and hence the same service row as before.
            const bool mismoCurso =
                anterior.filaS >= 0 && tipoCurso == anterior.tipoCurso && claveCurso == anterior.claveCurso;
            const TipoServicio servicio = mismoCurso ? anterior.servicio : clasificarServicio(tipoCurso, claveCurso);

            // Status must match one of four texts exactly, letter case included; any other status
            // adds to NAlumnos only.
            int aStatus = -1;
            if (status == acreditado)
                aStatus = aAcreditados;
            else if (status == noAcreditado)
                aStatus = aNoAcreditados;
            else if (status == baja)
                aStatus = aBaja;
            else if (status == curso)
                aStatus = aEnCurso;

            // Authorization. The key is looked for as the table stores it
            // (cut to the field's width), so a key longer than the field
            // still finds the row it made.
            bool hallada = false;
            if (anterior.filaA >= 0 && autorizacion == anterior.autorizacion) {
                A.moveTo(anterior.filaA);
                hallada = true;
            } else {
                // The key is cut to the field's width before locate, so a long authorization
                // matches the row it created.
                llaveA[0] = A.storedText(aAutorizacion, autorizacion);
                hallada = A.locate(claveA, llaveA);
            }
            if (hallada) {
                // An existing authorization only gets its counters raised; its descriptive fields
                // keep the values of the first student that created it.
                A.edit();
                sumar(A, aNalumnos);
                if (aStatus >= 0)
                    sumar(A, aStatus);
                A.post();
            } else {
                // The new row takes every descriptive field from this student; the status counters
                // not set here stay NULL, which reads as 0.
                A.append();
                A.setText(aAutorizacion, autorizacion);
                A.setText(aCCurso, claveCurso);
                A.setInteger(aTipoCurso, tipoCurso);
                A.setDouble(aNHoras, nHoras);
                A.setText(aCurso, lee.texto(r, cCurso));
                A.setText(aEspecialidad, lee.texto(r, cEspecialidad));
                A.setText(aCEspecialidad, lee.texto(r, cClaveEspecialidad));
                A.setText(aArea, lee.texto(r, cArea));
                A.setInteger(aNalumnos, 1);
                A.setText(aClaveCorta, lee.texto(r, cPlantel));
                A.setInteger(aTipoServicio, servicio.codigo);
                if (aStatus >= 0)
                    A.setInteger(aStatus, 1);
                A.setText(aCOrigen, lee.texto(r, cCOrigen));
                A.setText(aCDestino, lee.texto(r, cCDestino));
                A.post();
            }

            // Service and course, the same way.
            const int sSexo = sexo == hombre ? sHombres : sMujeres;
            const int sEdad = sBanda[bandaEdadServicios(edad)];
            bool halladoS = false;
            if (mismoCurso) {
                S.moveTo(anterior.filaS);
                halladoS = true;
            } else {
                llaveS[0] = QVariant(qint64(servicio.codigo));
                // Cut to the field's width, for the same reason as the authorization key.
                llaveS[1] = S.storedText(sCCurso, claveCurso);
                halladoS = S.locate(claveS, llaveS);
            }
            if (halladoS) {
                S.edit();
                sumar(S, sSexo);
                sumar(S, sEdad);
                S.post();
            } else {
                // An appended service row starts with 1 in exactly one sex field and one age
                // field; the other counters stay NULL.
                S.append();
                S.setInteger(sTipoCurso, tipoCurso);
                S.setText(sCCurso, claveCurso);
                S.setText(sCurso, lee.texto(r, cCurso));
                S.setText(sArea, lee.texto(r, cArea));
                S.setText(sCEspecialidad, lee.texto(r, cClaveEspecialidad));
                S.setText(sEspecialidad, lee.texto(r, cEspecialidad));
                S.setInteger(sTipoServicio, servicio.codigo);
                S.setText(sServicio, servicio.etiqueta);
                S.setInteger(sSexo, 1);
                S.setInteger(sEdad, 1);
                S.post();
            }
            // Taken after both posts, when recNo() of each table is the row just written or
            // updated, so the next student can reuse them without a search.
            anterior = {A.recNo(), S.recNo(), autorizacion, claveCurso, tipoCurso, servicio};

            // Matrix.
            m_grid.AltaGridEdadEscolaridad(edad, esco, status, beca, sexoNormal);
        } catch (const Error& e) {
            throw Error(conAutorizacion(e.message(), autorizacion));
        }
        // A long first pass lets the window repaint now and then; the walk
        // keeps its own row whatever the events do with the cursor.
        if ((r + 1) % kFilasEntreEventos == 0 && hooks.processEvents) {
            hooks.processEvents();
            q.moveTo(r);
        }
        q.next();
    }
}

// Each authorization row counts as one group of its service and course and adds its student count.
// A NULL Grupos or NAlumnos reads as 0 before the addition.
void Resumidor::contarGruposPorServicio(const ResumirHooks& hooks, int posicion)
{
    MemTable& A = *m_tablas.TablaAutorizaciones;
    MemTable& S = *m_tablas.TablaServicios;
    const int aAutorizacion = A.fieldIndexOrThrow(QStringLiteral("Autorizacion"));
    const int aTipoServicio = A.fieldIndexOrThrow(QStringLiteral("TipoServicio"));
    const int aCCurso = A.fieldIndexOrThrow(QStringLiteral("CCurso"));
    // Field names are matched without regard to letter case, so "Nalumnos" finds the field that
    // primeraPasada found as "NAlumnos".
    const int aNalumnos = A.fieldIndexOrThrow(QStringLiteral("Nalumnos"));
    const int sGrupos = S.fieldIndexOrThrow(QStringLiteral("Grupos"));
    const int sNAlumnos = S.fieldIndexOrThrow(QStringLiteral("NAlumnos"));
    const int claveS = S.keyHandle({QStringLiteral("TipoServicio"), QStringLiteral("CCurso")});
    QVariantList llaveS{QVariant(), QVariant()};

    // Walked by row number: the events processed below may move the table's
    // cursor (a grid bound to it), never the walk.
    for (int r = 0; r < A.rowCount(); ++r) {
        A.moveTo(r);
        llaveS[0] = QVariant(A.integerAt(r, aTipoServicio));
        // textAt gives the code as A stores it, already cut to A's field width when it was
        // written.
        llaveS[1] = A.textAt(r, aCCurso);
        if (S.locate(claveS, llaveS)) {
            const int s = S.recNo();
            S.edit();
            S.setInteger(sGrupos, S.integerAt(s, sGrupos) + 1);
            S.setInteger(sNAlumnos, S.integerAt(s, sNAlumnos) + A.integerAt(r, aNalumnos));
            S.post();
        } else if (hooks.message) {
            hooks.message(QStringLiteral("No se encontró la autorización ") + A.textAt(r, aAutorizacion));
        }
        if (hooks.progressPosition)
            hooks.progressPosition(posicion);
        // Events run after every authorization row, unlike the first pass.
        llamar(hooks.processEvents);
    }
    A.moveTo(A.rowCount());
}

}  // namespace cribanel
