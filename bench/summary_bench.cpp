// Benchmarks of the summary:
//  1. "Resumir" over 1,000,000 student rows held the way the query holds its
//     result, against the same aggregation written as a plain loop with
//     std::unordered_map over the same rows (the floor), and against a pandas
//     script over the same rows written to CSV.
//  2. The in-memory table: 1,000,000 appends plus 1,000,000 locate-and-edit,
//     against std::unordered_map plus a vector of rows doing the same work.
//
// bench-summary [--rows N] [--repeat R] [--no-pandas] [--keep-csv DIR]
#include "engine/resultset.h"
#include "summary/resumir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

using namespace cribanel;

namespace {

// The student rows, stored as the query stores its result.
class Filas : public DataSet {
public:
    // The student rows live here; generar fills it column by column and main hands the same object
    // to both Resumir and the floor, so both read identical values.
    sql::ResultSet rs;
    // Always reports open, since the rows exist before anything reads them.
    bool isOpen() const override { return true; }
    int fieldCount() const override { return rs.columnCount(); }
    FieldDef field(int i) const override { return rs.columns().at(i); }
    int rowCount() const override { return rs.rowCount(); }
    QVariant value(int r, int c) const override { return rs.value(r, c); }
};

// Twenty columns in the order generar writes them; the enum below indexes the same positions, so
// adding or moving a column here needs the same change there.
const QList<FieldDef> kColumnas = {
    {"registroAlumno", FieldType::Integer, 0}, {"Status", FieldType::Text, 15},
    {"CEscolaridad", FieldType::Text, 2},      {"Autorizacion", FieldType::Text, 10},
    {"fnacimiento", FieldType::Date, 0},       {"Edad", FieldType::Float, 0},
    {"Sexo", FieldType::Text, 1},              {"CCurso", FieldType::Text, 20},
    {"Finicio", FieldType::Date, 0},           {"FFin", FieldType::Date, 0},
    {"TipoCurso", FieldType::SmallInt, 0},     {"COrigen", FieldType::Text, 10},
    {"CDestino", FieldType::Text, 10},         {"NHoras", FieldType::Float, 0},
    {"beca", FieldType::SmallInt, 0},          {"Curso", FieldType::Text, 100},
    {"Especialidad", FieldType::Text, 50},     {"ClaveEspecialidad", FieldType::Text, 15},
    {"Area", FieldType::Text, 40},             {"plantel", FieldType::Text, 4}};

// kReg is 0 and kPlantel is 19, one per entry of kColumnas in that order.
enum { kReg, kStatus, kEsco, kAut, kFnac, kEdad, kSexo, kCCurso, kFini, kFfin, kTipo, kOrig, kDest, kHoras, kBeca,
       kCurso, kEsp, kClaveEsp, kArea, kPlantel };

// Everything that is the same for all students of one authorization; generar picks one of these
// per row and copies its fields into the row.
struct Autorizacion {
    std::string clave, ccurso, curso, esp, claveEsp, area, plantel, origen, destino;
    int tipo;
    double horas;
};

// A distribution like the demo database's: six campuses, a few hundred
// courses, ~20,000 authorizations of ~50 students each, spread over the rows.
void generar(Filas& f, int filas, const QString& csvPath)
{
    // Fixed seed: each run produces the same rows, so timings repeat and the CSV given to pandas
    // holds the rows measured here.
    QRandomGenerator rng(2026);
    const char* planteles[] = {"UVHG", "TLAX", "MORE", "PUEB", "OAXA", "VERA"};
    const char* areas[] = {"Administración", "Informática", "Alimentos y bebidas", "Belleza", "Electricidad",
                           "Mecánica automotriz", "Confección", "Idiomas"};
    std::vector<std::string> cursos;
    // 300 course codes; with k from 0 to 19, 9 in 20 get "CCO", 8 "EBC", 2 "OTR" and 1 the
    // lower-case "cco", e.g. i = 5 with k below 9 gives "CCO-105".
    for (int i = 0; i < 300; ++i) {
        const int k = int(rng.bounded(20));
        const char* pre = k < 9 ? "CCO" : k < 17 ? "EBC" : k < 19 ? "OTR" : "cco";
        cursos.push_back(std::string(pre) + "-" + std::to_string(100 + i));
    }
    // About 50 rows per authorization: 1,000,000 rows give 20,000 authorizations, and fewer than
    // 50 rows still give one.
    const int nAut = std::max(1, filas / 50);
    std::vector<Autorizacion> auts;
    auts.reserve(size_t(nAut));
    for (int i = 0; i < nAut; ++i) {
        Autorizacion a;
        const char* p = planteles[i % 6];
        char buf[32];
        // Campuses take turns and the number counts within a campus, e.g. i = 7 gives
        // "TLAX-00001"; the result is 10 characters.
        std::snprintf(buf, sizeof buf, "%s-%05d", p, i / 6);
        a.clave = buf;
        const int c = int(rng.bounded(int(cursos.size())));
        a.ccurso = cursos[size_t(c)];
        a.curso = "Curso de " + a.ccurso + " nivel " + std::to_string(c % 5);
        a.area = areas[c % 8];
        a.esp = std::string("Especialidad ") + std::to_string(c % 40);
        a.claveEsp = "ESP-" + std::to_string(c % 40);
        a.plantel = p;
        // Repeated values weight the draw: type 2 comes up 4 times in 10.
        const int tipos[] = {1, 2, 2, 4, 4, 2, 1, 3, 5, 2};
        a.tipo = tipos[rng.bounded(10)];
        const double horas[] = {40, 120, 37.5, 60, 80, 200, 20.5};
        a.horas = horas[rng.bounded(7)];
        // %.3s takes the first three letters of the campus, e.g. campus "UVHG" with i % 6 == 0
        // gives "21UVHH0000".
        std::snprintf(buf, sizeof buf, "21%.3sH%04d", p, int(i % 6));
        a.origen = buf;
        // One authorization in three has no destination, written later as NULL.
        a.destino = rng.bounded(3) == 0 ? std::string() : a.origen;
        auts.push_back(std::move(a));
    }
    // Repeats weight the draw; the list also holds mixed-case "Baja", a status outside the four
    // counted ones and an empty string that becomes NULL.
    const char* status[] = {"ACREDITADO", "ACREDITADO", "ACREDITADO", "NO ACREDITADO", "BAJA", "CURSO",
                            "CURSO", "Baja", "PENDIENTE", ""};
    // Includes empty (NULL), a leading zero "03" and "12", values normalizarEscolaridad and the
    // matrix lines must handle.
    const char* escos[] = {"0", "1", "2", "3", "3", "4", "4", "5", "5", "6", "7", "8", "", "03", "12"};
    // -1 means NULL and is never stored as a number; -5 is kept as a negative grant.
    const int becas[] = {0, 0, 0, 0, 0, 0, 25, 50, 100, 150, -5, -1 /* NULL */};
    // Besides "F" and "M": lower-case "m", "X" and empty, which becomes NULL.
    const char* sexos[] = {"F", "M", "F", "M", "F", "M", "m", "X", ""};

    f.rs.setColumns(kColumnas);
    QFile csv(csvPath);
    const bool conCsv = !csvPath.isEmpty();
    // An empty path means no CSV; the QFile is then never opened and every write below is skipped.
    if (conCsv && !csv.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(csvPath));
    std::string linea;
    if (conCsv)
        csv.write("Autorizacion,CCurso,tipoCurso,Nhoras,Curso,Especialidad,ClaveEspecialidad,Area,Plantel,"
                  "Status,Edad,COrigen,CDestino,CEscolaridad,beca,Sexo\n");
    for (int r = 0; r < filas; ++r) {
        // Rows pick authorizations at random, so the students of one authorization are spread over
        // the whole result rather than contiguous.
        const Autorizacion& a = auts[rng.bounded(quint32(auts.size()))];
        std::string clave = a.clave;
        // One row in ten has its key in lower case, so grouping must fold case to keep one
        // authorization per key.
        if (rng.bounded(10) == 0)
            std::transform(clave.begin(), clave.end(), clave.begin(), [](char c) { return char(std::tolower(c)); });
        const char* st = status[rng.bounded(10)];
        const char* es = escos[rng.bounded(15)];
        const int be = becas[rng.bounded(12)];
        const char* sx = sexos[rng.bounded(9)];
        // Age in years with a day fraction, from 12 up to just under 80.
        const double edad = 12.0 + rng.bounded(68 * 365) / 365.0;
        // One add per column in kColumnas order, then endRow; skipping or reordering one would
        // shift the values that follow.
        f.rs.addInt(kReg, r + 1);
        if (*st) f.rs.addText(kStatus, st); else f.rs.addNull(kStatus);
        if (*es) f.rs.addText(kEsco, es); else f.rs.addNull(kEsco);
        f.rs.addText(kAut, clave);
        f.rs.addNull(kFnac);
        f.rs.addDouble(kEdad, edad);
        if (*sx) f.rs.addText(kSexo, sx); else f.rs.addNull(kSexo);
        f.rs.addText(kCCurso, a.ccurso);
        f.rs.addNull(kFini);
        f.rs.addNull(kFfin);
        f.rs.addInt(kTipo, a.tipo);
        f.rs.addText(kOrig, a.origen);
        if (a.destino.empty()) f.rs.addNull(kDest); else f.rs.addText(kDest, a.destino);
        f.rs.addDouble(kHoras, a.horas);
        // be == -1 writes NULL; -5 is stored as a real number.
        if (be == -1) f.rs.addNull(kBeca); else f.rs.addInt(kBeca, be);
        f.rs.addText(kCurso, a.curso);
        f.rs.addText(kEsp, a.esp);
        f.rs.addText(kClaveEsp, a.claveEsp);
        f.rs.addText(kArea, a.area);
        f.rs.addText(kPlantel, a.plantel);
        f.rs.endRow();
        if (conCsv) {
            // 17 significant digits let pandas parse back exactly the double stored in memory.
            char num[64];
            linea.clear();
            linea += clave + ',' + a.ccurso + ',' + std::to_string(a.tipo) + ',';
            std::snprintf(num, sizeof num, "%.17g", a.horas);
            linea += num;
            // No field is quoted, as none of the generated texts contains a comma; empty status,
            // escolaridad and sex become empty CSV fields, matching the NULLs in memory.
            linea += ',' + a.curso + ',' + a.esp + ',' + a.claveEsp + ',' + a.area + ',' + a.plantel + ',' + st + ',';
            std::snprintf(num, sizeof num, "%.17g", edad);
            linea += num;
            linea += ',' + a.origen + ',' + a.destino + ',' + es + ',' + (be == -1 ? std::string() : std::to_string(be));
            linea += ',' + std::string(sx) + '\n';
            csv.write(linea.data(), qint64(linea.size()));
        }
    }
}

// ---------------------------------------------------------------------------
// The floor: the same aggregation as a plain loop, reading the same rows
// through the same data-set interface, with std::unordered_map.

struct FilaAut {
    // One output row of the authorization table, filled from the first student row seen with its
    // key; later rows only add to the counters.
    QString clave, ccurso, curso, esp, claveEsp, area, plantel, origen, destino;
    int tipo = 0, horas = 0, n = 0, servicio = 0;
    // Counters for ACREDITADO, NO ACREDITADO, BAJA and CURSO; any other status counts only in n.
    int status[4] = {0, 0, 0, 0};
};
// One output row per pair of service code and course code.
struct FilaServ {
    QString ccurso, curso, area, claveEsp, esp, etiqueta;
    int tipo = 0, servicio = 0, grupos = 0, alumnos = 0, hombres = 0, mujeres = 0;
    // One counter per band index returned by bandaEdadServicios.
    int bandas[7] = {0, 0, 0, 0, 0, 0, 0};
};
struct ResultadoPiso {
    std::vector<FilaAut> auts;
    std::vector<FilaServ> servs;
    int matriz[17][13];
};

// NULL, an invalid QVariant, reads as an empty string, so NULL and "" group together.
QString textoDe(const QVariant& v) { return v.isValid() ? v.toString() : QString(); }

// Key folded to lower case (ASCII, as the demo keys are) into a reused buffer:
// no allocation for keys of up to 15 characters.
void plegar(const QString& s, std::string& k, size_t desde = 0)
{
    // desde keeps a prefix already in k; only A to Z are lowered, e.g. "TLAX-00001" becomes
    // "tlax-00001".
    k.resize(desde + size_t(s.size()));
    for (qsizetype j = 0; j < s.size(); ++j) {
        const char16_t c = s.at(j).unicode();
        k[desde + size_t(j)] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
}

// One pass over the rows groups students by authorization and by service while filling the matrix;
// a pass over the authorizations then adds group and student counts to the service rows; last, the
// two subtotal lines are summed.
void piso(const DataSet& ds, ResultadoPiso& out)
{
    // Positions are looked up by the names columnasResumen gives, so this reads the same columns
    // as Resumir whatever their order in the data set; the meaning of each of the 16 slots is
    // fixed by its index below.
    int col[16];
    const QStringList nombres = columnasResumen();
    for (int i = 0; i < 16; ++i)
        col[i] = ds.fieldIndex(nombres[i]);
    std::unordered_map<std::string, int> idxAut;
    std::unordered_map<std::string, int> idxServ;
    std::string k;
    out.auts.clear();
    out.servs.clear();
    std::memset(out.matriz, 0, sizeof out.matriz);
    const int n = ds.rowCount();
    for (int r = 0; r < n; ++r) {
        // Keys are cut to 10 characters before grouping.
        const QString clave = textoDe(ds.value(r, col[0])).left(10);
        const QString ccurso = textoDe(ds.value(r, col[1]));
        const int tipo = int(ds.value(r, col[2]).toLongLong());
        const double horas = ds.value(r, col[3]).toDouble();
        const QString status = textoDe(ds.value(r, col[9]));
        const int edad = edadEntera(ds.value(r, col[10]).toDouble());
        const QString esco = normalizarEscolaridad(textoDe(ds.value(r, col[13])));
        const QString beca = normalizarBeca(textoDe(ds.value(r, col[14])));
        const QString sexo = textoDe(ds.value(r, col[15]));
        const bool hombreNormal = normalizarSexo(sexo) == QLatin1String("M");
        const TipoServicio serv = clasificarServicio(tipo, ccurso);
        // Exact, case-sensitive match: "Baja", "PENDIENTE" and NULL give -1.
        const int st = status == QLatin1String("ACREDITADO")      ? 0
                       : status == QLatin1String("NO ACREDITADO") ? 1
                       : status == QLatin1String("BAJA")          ? 2
                       : status == QLatin1String("CURSO")         ? 3
                                                                  : -1;
        // k is reused for every row, so the lookup does not allocate for short keys.
        plegar(clave, k);
        // try_emplace stores the next index only for a new key, so rows keep their order of first
        // appearance; main compares with Resumir's table position by position.
        auto [it, nueva] = idxAut.try_emplace(k, int(out.auts.size()));
        if (nueva) {
            FilaAut a;
            a.clave = clave;
            a.ccurso = ccurso;
            a.tipo = tipo;
            // Hours are rounded with the current rounding mode; under the default one 37.5 gives
            // 38 and 20.5 gives 20.
            a.horas = int(std::nearbyint(horas));
            a.curso = textoDe(ds.value(r, col[4]));
            a.esp = textoDe(ds.value(r, col[5]));
            a.claveEsp = textoDe(ds.value(r, col[6]));
            a.area = textoDe(ds.value(r, col[7]));
            a.plantel = textoDe(ds.value(r, col[8]));
            a.origen = textoDe(ds.value(r, col[11]));
            a.destino = textoDe(ds.value(r, col[12]));
            a.servicio = serv.codigo;
            out.auts.push_back(std::move(a));
        }
        FilaAut& a = out.auts[size_t(it->second)];
        ++a.n;
        if (st >= 0)
            ++a.status[st];
        // The service key is the service code as one character followed by the folded course code,
        // e.g. code 2 and "CCO-105" give "2cco-105".
        k.assign(1, char('0' + serv.codigo));
        plegar(ccurso, k, 1);
        auto [is, nuevoS] = idxServ.try_emplace(k, int(out.servs.size()));
        if (nuevoS) {
            FilaServ s;
            s.tipo = tipo;
            s.ccurso = ccurso;
            s.curso = textoDe(ds.value(r, col[4]));
            s.area = textoDe(ds.value(r, col[7]));
            s.claveEsp = textoDe(ds.value(r, col[6]));
            s.esp = textoDe(ds.value(r, col[5]));
            s.servicio = serv.codigo;
            s.etiqueta = serv.etiqueta;
            out.servs.push_back(std::move(s));
        }
        FilaServ& s = out.servs[size_t(is->second)];
        // Only an exact "M" adds to hombres here, so "m", "X" and NULL add to mujeres; the matrix
        // below decides by normalizarSexo instead.
        if (sexo == QLatin1String("M"))
            ++s.hombres;
        else
            ++s.mujeres;
        ++s.bandas[bandaEdadServicios(edad)];
        // matrix
        int colSt = st == 0 ? 5 : st == 1 ? 7 : st == 2 ? 9 : st == 3 ? 3 : 0;
        int lineaEsco = GridEdadEscolaridad::lineaEscolaridad(esco);
        if (lineaEsco < 0)
            lineaEsco = 7 + std::clamp(esco.toInt(), 0, 8);
        // Male counts go one column right of female ones: inscribed 1 or 2, status 5 or 6 and so
        // on, grant 11 or 12.
        const int colInsc = hombreNormal ? 2 : 1;
        if (hombreNormal && colSt)
            ++colSt;
        // Only a positive normalized grant counts.
        const bool conBeca = beca.toInt() > 0;
        // Each student counts twice, once on its age line and once on its escolaridad line; e.g. a
        // man ACREDITADO with a grant adds 1 to columns 2, 6 and 12 on both lines.
        for (int linea : {GridEdadEscolaridad::lineaEdad(edad), lineaEsco}) {
            ++out.matriz[linea][colInsc];
            if (colSt)
                ++out.matriz[linea][colSt];
            if (conBeca)
                ++out.matriz[linea][hombreNormal ? 12 : 11];
        }
    }
    // Each authorization adds one group and its student count to the service row with the same
    // key, built from the service of its first row; without such a key it is skipped.
    for (const FilaAut& a : out.auts) {
        k.assign(1, char('0' + a.servicio));
        plegar(a.ccurso, k, 1);
        auto it = idxServ.find(k);
        if (it != idxServ.end()) {
            ++out.servs[size_t(it->second)].grupos;
            out.servs[size_t(it->second)].alumnos += a.n;
        }
    }
    for (int c = 1; c < 13; ++c) {
        out.matriz[6][c] = out.matriz[16][c] = 0;
        for (int l = 1; l <= 5; ++l)
            out.matriz[6][c] += out.matriz[l][c];
        for (int l = 7; l <= 15; ++l)
            out.matriz[16][c] += out.matriz[l][c];
    }
}

// Process CPU time in ms: the machine the benchmarks run on is shared, so
// ratios are taken on CPU time; wall time is printed beside it.
double cpuMs() { return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC; }

// Sorts a copy and returns the element at size/2: the middle one for odd counts, the upper of the
// two middle ones for even counts; the vector must not be empty.
double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---------------------------------------------------------------------------
// The in-memory table alone.

void benchTabla(int n, int repeticiones)
{
    // Fixed seed, so each run looks up the same keys in the same order.
    QRandomGenerator rng(99);
    std::vector<QString> claves;
    claves.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        claves.push_back(QStringLiteral("UV%1").arg(i, 8, 36, QLatin1Char('0')).toUpper());
    std::vector<QString> buscadas;  // existing keys, in random order and letter case
    buscadas.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Keys drawn at random with repetition; every odd position is lower-cased, so the MemTable
        // lookup must ignore letter case or the loop below aborts.
        QString k = claves[rng.bounded(quint32(n))];
        if (i % 2)
            k = k.toLower();
        buscadas.push_back(k);
    }
    const QString nombre = QStringLiteral("Nombre de ejemplo");

    std::vector<double> tAppend, tLocate, fAppend, fLocate, wTabla, wPiso;
    double c0 = 0;
    // Each repetition builds a fresh table and a fresh floor, so no run sees the previous run's
    // rows.
    for (int rep = 0; rep < repeticiones; ++rep) {
        MemTable t(QStringLiteral("T"));
        t.addField(QStringLiteral("Clave"), FieldType::Text, 10);
        t.addField(QStringLiteral("N"), FieldType::SmallInt);
        t.addField(QStringLiteral("Total"), FieldType::Integer);
        t.addField(QStringLiteral("Nombre"), FieldType::Text, 40);
        t.open();
        const int h = t.keyHandle({QStringLiteral("Clave")});
        t.locate(h, {QString()});  // the index exists from the start and follows every append
        QElapsedTimer timer;
        timer.start();
        c0 = cpuMs();
        for (int i = 0; i < n; ++i) {
            t.append();
            t.setText(0, claves[size_t(i)]);
            // Masked to 0..16383 so the value fits the SmallInt field.
            t.setInteger(1, i & 0x3fff);
            t.setInteger(2, 0);
            t.setText(3, nombre);
            t.post();
        }
        tAppend.push_back(cpuMs() - c0);
        c0 = cpuMs();
        QVariantList llave{QVariant()};
        for (int i = 0; i < n; ++i) {
            llave[0] = buscadas[size_t(i)];
            if (!t.locate(h, llave))
                qFatal("key not found");
            t.edit();
            // Adds one to Total of the row locate moved to, which recNo reports.
            t.setInteger(2, t.integerAt(t.recNo(), 2) + 1);
            t.post();
        }
        tLocate.push_back(cpuMs() - c0);
        wTabla.push_back(timer.nsecsElapsed() / 1e6);
        // Each of the n edits adds exactly one, so Total must sum to n; a lost edit shows up here.
        qint64 suma = 0;
        for (int r = 0; r < t.rowCount(); ++r)
            suma += t.integerAt(r, 2);
        if (suma != n)
            qFatal("wrong total");

        // Floor: rows in a vector, keys folded (ASCII) into std::string, std::unordered_map.
        struct Fila {
            QString clave;
            int n;
            int total;
            QString nombre;
        };
        std::vector<Fila> filas;
        std::unordered_map<std::string, size_t> indice;
        std::string k;
        // Same folding as plegar, into the shared k.
        auto doblar = [&k](const QString& s) {
            k.resize(size_t(s.size()));
            for (qsizetype j = 0; j < s.size(); ++j) {
                const char16_t c = s.at(j).unicode();
                k[size_t(j)] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
            }
        };
        timer.restart();
        c0 = cpuMs();
        for (int i = 0; i < n; ++i) {
            // left(10) and left(40) mirror the field widths declared on the MemTable, so both
            // sides store the same text.
            filas.push_back({claves[size_t(i)].left(10), i & 0x3fff, 0, nombre.left(40)});
            doblar(claves[size_t(i)]);
            // try_emplace keeps the first index should a key repeat.
            indice.try_emplace(k, filas.size() - 1);
        }
        fAppend.push_back(cpuMs() - c0);
        c0 = cpuMs();
        for (int i = 0; i < n; ++i) {
            doblar(buscadas[size_t(i)]);
            auto it = indice.find(k);
            if (it == indice.end())
                qFatal("key not found");
            ++filas[it->second].total;
        }
        fLocate.push_back(cpuMs() - c0);
        wPiso.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Medians over the repetitions of CPU time; the ratios divide MemTable time by floor time.
    const double a = mediana(tAppend), l = mediana(tLocate), fa = mediana(fAppend), fl = mediana(fLocate);
    std::printf("\nIn-memory table, %d rows (median of %d, CPU time):\n", n, repeticiones);
    std::printf("  MemTable      appends %8.1f ms   locate+edit %8.1f ms   total %8.1f ms\n", a, l, a + l);
    std::printf("  unordered_map appends %8.1f ms   locate+edit %8.1f ms   total %8.1f ms\n", fa, fl, fa + fl);
    std::printf("  ratio total %.2fx (goal <= 3x)   appends %.2fx   locate+edit %.2fx\n", (a + l) / (fa + fl), a / fa,
                l / fl);
    std::printf("  (wall time: MemTable %.1f ms, unordered_map %.1f ms)\n", mediana(wTabla), mediana(wPiso));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int filas = 1000000;
    int repeticiones = 3;
    bool pandas = true;
    QString guardarCsv;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // Unknown arguments are ignored rather than rejected.
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            filas = args[++i].toInt();
        else if (args[i] == QLatin1String("--repeat") && i + 1 < args.size())
            repeticiones = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--no-pandas"))
            pandas = false;
        else if (args[i] == QLatin1String("--keep-csv") && i + 1 < args.size())
            guardarCsv = args[++i];
    }

    QTemporaryDir tmp;
    // With --keep-csv the CSV goes to that directory and outlives the run; otherwise it sits in
    // the temporary directory, removed when tmp is destroyed at the end of main.
    const QString dir = guardarCsv.isEmpty() ? tmp.path() : guardarCsv;
    QDir().mkpath(dir);
    // No CSV at all when pandas is off and no directory is kept, which also saves its writing time
    // in generar.
    const QString csvPath = pandas || !guardarCsv.isEmpty() ? dir + QStringLiteral("/alumnos.csv") : QString();

    QElapsedTimer timer;
    timer.start();
    Filas alumnos;
    generar(alumnos, filas, csvPath);
    std::printf("Generated %d student rows in %.1f s\n", filas, timer.elapsed() / 1000.0);

    QObject owner;
    // The summary tables are parented to owner; main reads them after the loop to compare with the
    // floor, so they hold the last repetition's results then.
    const TablasResumen tablas = crearTablasResumen(&owner);
    GridEdadEscolaridad grid;
    Resumidor resumidor(tablas, grid);
    int eventos = 0;
    ResumirHooks hooks;
    // Counts each call in eventos and lets Qt process pending events, as the running program would
    // during a long summary.
    hooks.processEvents = [&eventos] {
        ++eventos;
        QCoreApplication::processEvents();
    };
    QString ultimo;
    // Keeps only the last progress message.
    hooks.message = [&ultimo](const QString& m) { ultimo = m; };

    std::vector<double> tResumir, tPiso, wResumir, wPiso;
    ResultadoPiso rp;
    // Each repetition times Resumir and then the floor over the same rows, CPU and wall time
    // separately.
    for (int rep = 0; rep < repeticiones; ++rep) {
        timer.restart();
        double c0 = cpuMs();
        if (resumidor.Resumir(alumnos, hooks) != Resumidor::Resultado::Terminado)
            qFatal("run did not complete");
        tResumir.push_back(cpuMs() - c0);
        wResumir.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        c0 = cpuMs();
        piso(alumnos, rp);
        tPiso.push_back(cpuMs() - c0);
        wPiso.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Both computed the same tables.
    const MemTable& A = *tablas.TablaAutorizaciones;
    const MemTable& S = *tablas.TablaServicios;
    const MemTable& E = *tablas.TablaEdadEscolaridad;
    // Same row counts first, then row by row: authorizations by student count and rounded hours,
    // services by groups, students and men, then every matrix cell; the first difference ends the
    // checks.
    bool iguales = A.rowCount() == int(rp.auts.size()) && S.rowCount() == int(rp.servs.size());
    for (int r = 0; iguales && r < A.rowCount(); ++r)
        iguales = A.integerAt(r, 8) == rp.auts[size_t(r)].n && A.integerAt(r, 3) == rp.auts[size_t(r)].horas;
    for (int r = 0; iguales && r < S.rowCount(); ++r)
        iguales = S.integerAt(r, 8) == rp.servs[size_t(r)].grupos && S.integerAt(r, 9) == rp.servs[size_t(r)].alumnos
                  && S.integerAt(r, 10) == rp.servs[size_t(r)].hombres;
    // Matrix line l matches table line l - 1.
    for (int l = 1; iguales && l < 17; ++l)
        for (int c = 1; c < 13; ++c)
            iguales = iguales && E.integerAt(l - 1, c) == rp.matriz[l][c];
    if (!iguales)
        qFatal("the run and the floor disagree");

    // The ns/row figure converts ms per run into ns per row, e.g. 500 ms over 1,000,000 rows gives
    // 500 ns.
    const double mr = mediana(tResumir), mp = mediana(tPiso);
    std::printf("\nResumir over %d rows (median of %d, CPU time): %d authorizations, %d service rows\n", filas, repeticiones,
                A.rowCount(), S.rowCount());
    std::printf("  Resumir (MemTable)      %8.1f ms  (%.0f ns/row)  wall %8.1f ms\n", mr, mr * 1e6 / filas,
                mediana(wResumir));
    std::printf("  floor (unordered_map)   %8.1f ms  (%.0f ns/row)  wall %8.1f ms\n", mp, mp * 1e6 / filas,
                mediana(wPiso));
    std::printf("  ratio %.2fx (goal <= 2x); tables identical: yes; TOTAL Insc F+M = %lld\n", mr / mp,
                E.integerAt(5, 1) + E.integerAt(5, 2));

    if (pandas) {
        QProcess py;
        // CRIBANEL_BENCH_DIR must be defined at build time as a string literal.
        const QString script = QStringLiteral(CRIBANEL_BENCH_DIR "/summary_pandas.py");
        py.start(QStringLiteral("/usr/bin/python3"), {script, csvPath});
        // Ten-minute limit; a pandas failure is reported but the table benchmark still runs.
        if (!py.waitForFinished(600000) || py.exitCode() != 0) {
            std::printf("\npandas: failed: %s\n", py.readAllStandardError().constData());
        } else {
            const QString salida = QString::fromUtf8(py.readAllStandardOutput());
            std::printf("\npandas (python3-pandas) over the same rows from CSV:\n%s", qPrintable(salida));
            // Cross-check the counts that both print.
            for (const QString& l : salida.split(u'\n')) {
                // A line "check A S T" must hold exactly three numbers matching the authorization
                // rows, the service rows and the F + M total printed above.
                if (l.startsWith(QLatin1String("check "))) {
                    const QStringList p = l.split(u' ');
                    const bool ok = p.size() == 4 && p[1].toInt() == A.rowCount() && p[2].toInt() == S.rowCount()
                                    && p[3].toLongLong() == E.integerAt(5, 1) + E.integerAt(5, 2);
                    std::printf("  pandas counts agree with Resumir: %s\n", ok ? "yes" : "NO");
                }
            }
        }
    }

    // Uses the same row count and repetitions as the summary benchmark.
    benchTabla(filas, repeticiones);
    return 0;
}
