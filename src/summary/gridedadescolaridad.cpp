#include "gridedadescolaridad.h"

#include "memtable.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace cribanel {

namespace {

const char* const kEtiquetas[GridEdadEscolaridad::Filas] = {
    "Gpo Edad", "<14",      "15-18",    "19-24",   "25-34",   "35>",      "TOTAL",    "Prim I",  "Prim C",
    "Secun I",  "Secun C",  "MedSup I", "MEdSup C", "Super I", "Super C", "Posgrado", "TOTAL"};

const char* const kEncabezados[GridEdadEscolaridad::Columnas] = {
    "", "Insc F", "Insc M", "Curso F", "Curso M", "Acre F", "Acre M", "No Acre F", "No Acre M",
    "Baja F", "Baja M", "Beca F", "Beca M"};

const char* const kCampos[GridEdadEscolaridad::Columnas] = {
    "Caracteristicas", "Insc_F", "Insc_M", "Curso_F", "Curso_M", "Acre_F", "Acre_M",
    "NoAcre_F", "NoAcre_M", "Baja_F", "Baja_M", "Beca_F", "Beca_M"};

constexpr int kLineaTotalEdad = 6;
constexpr int kLineaTotalEscolaridad = 16;

// A blank text gives 0, and a non-integer throws Error naming `que`. An overflowing value is
// clamped by its sign, so "99999999999999999999" gives the qint64 maximum.
qint64 enteroDe(const QString& texto, const char* que)
{
    qint64 v = 0;
    bool overflow = false;
    if (QStringView(texto).trimmed().isEmpty())
        return 0;
    if (!parseDecimalInteger(texto, v, overflow))
        throw Error(QStringLiteral("El valor '%1' de %2 no es un número entero").arg(texto, QLatin1String(que)));
    if (overflow)
        return texto.trimmed().startsWith(u'-') ? std::numeric_limits<qint64>::min()
                                                : std::numeric_limits<qint64>::max();
    return v;
}

}  // namespace

GridEdadEscolaridad::GridEdadEscolaridad() { PreparaGridEdadEscolaridad(); }

void GridEdadEscolaridad::PreparaGridEdadEscolaridad() { std::memset(m_counts, 0, sizeof m_counts); }

int GridEdadEscolaridad::lineaEdad(int edad)
{
    if (edad <= 14)
        return 1;
    if (edad <= 18)
        return 2;
    if (edad <= 24)
        return 3;
    if (edad <= 34)
        return 4;
    return 5;
}

int GridEdadEscolaridad::lineaEscolaridad(const QString& esco)
{
    if (esco.size() == 1 && esco.at(0) >= u'0' && esco.at(0) <= u'8')
        return 7 + (esco.at(0).unicode() - u'0');
    return -1;
}

void GridEdadEscolaridad::AltaGridEdadEscolaridad(int V_Edad, const QString& V_Esco, const QString& V_status,
                                                  const QString& V_beca, const QString& V_Sexo)
{
    // Status column (female side); 0 when the status is none of the four.
    int colStatus = 0;
    // The female status columns are 3, 5, 7 and 9, and each male column is the next one. A sex
    // text other than exactly "M" counts as female.
    if (V_status == QLatin1String("CURSO"))
        colStatus = 3;
    else if (V_status == QLatin1String("ACREDITADO"))
        colStatus = 5;
    else if (V_status == QLatin1String("NO ACREDITADO"))
        colStatus = 7;
    else if (V_status == QLatin1String("BAJA"))
        colStatus = 9;

    const bool hombre = V_Sexo == QLatin1String("M");
    const int colInsc = hombre ? 2 : 1;
    const int colBeca = hombre ? 12 : 11;
    if (hombre && colStatus)
        ++colStatus;

    int lineaEsco = lineaEscolaridad(V_Esco);
    if (lineaEsco < 0) {
        // A schooling text other than "0" to "8" (such as "03" or "+3") counts
        // in the line its integer value names, like any other row: enrolment,
        // status and scholarship on both its lines, so that every line keeps
        // Insc = Curso + Acre + NoAcre + Baja (+ rows of another status).
        const qint64 v = enteroDe(V_Esco, "escolaridad");
        lineaEsco = 7 + int(std::clamp<qint64>(v, 0, 8));
    }
    // Both texts are parsed before any count changes, so a throw leaves the matrix as it was. A
    // scholarship text that is blank, 0 or negative means no scholarship.
    const bool beca = enteroDe(V_beca, "beca") > 0;
    const int lineaEd = lineaEdad(V_Edad);

    // Every row adds the same columns to one age line and one schooling line, so a column's age
    // total always equals its schooling total.
    for (int linea : {lineaEd, lineaEsco}) {
        ++m_counts[linea][colInsc];
        if (colStatus)
            ++m_counts[linea][colStatus];
        if (beca)
            ++m_counts[linea][colBeca];
    }
}

void GridEdadEscolaridad::TotalesGridEdadEscolaridad()
{
    // The total lines are overwritten rather than added to, and they are left out of the sums, so
    // running this twice gives the same result.
    for (int c = 1; c < Columnas; ++c) {
        int edad = 0;
        for (int l = 1; l <= 5; ++l)
            edad += m_counts[l][c];
        int esco = 0;
        for (int l = 7; l <= 15; ++l)
            esco += m_counts[l][c];
        m_counts[kLineaTotalEdad][c] = edad;
        m_counts[kLineaTotalEscolaridad][c] = esco;
    }
}

void GridEdadEscolaridad::GridEdadEscolaridadATabla(MemTable& t) const
{
    // All field indexes are found before anything is appended, so a missing field throws with the
    // table unchanged.
    int campos[Columnas];
    for (int c = 0; c < Columnas; ++c)
        campos[c] = t.fieldIndexOrThrow(QString::fromLatin1(kCampos[c]));
    for (int l = 1; l < Filas; ++l) {
        t.append();
        t.setText(campos[0], QString::fromLatin1(kEtiquetas[l]));
        for (int c = 1; c < Columnas; ++c)
            t.setInteger(campos[c], m_counts[l][c]);
        t.post();
    }
}

QString GridEdadEscolaridad::cell(int column, int line) const
{
    if (column < 0 || column >= Columnas || line < 0 || line >= Filas)
        return QString();
    if (column == 0)
        return QString::fromLatin1(kEtiquetas[line]);
    if (line == 0)
        return QString::fromLatin1(kEncabezados[column]);
    return QString::number(m_counts[line][column]);
}

int GridEdadEscolaridad::count(int column, int line) const
{
    if (column < 1 || column >= Columnas || line < 1 || line >= Filas)
        return 0;
    return m_counts[line][column];
}

}  // namespace cribanel
