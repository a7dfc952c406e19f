#pragma once
// Rules that every completed "Resumir" keeps between TablaAutorizaciones and
// TablaEdadEscolaridad, whatever the student rows held: each student row adds
// to the enrolment cell of its age line and of its schooling line, and to the
// status cells of both lines when its status is one of the four.
#include "summary/memtable.h"

#include <QString>
#include <QStringList>
#include <array>

namespace cribanel::test {

// Student rows whose status is none of the four, per table row of
// TablaEdadEscolaridad (0 to 15) and sex (0 female, 1 male).
using SinStatus = std::array<std::array<qint64, 2>, 16>;

// The first broken rule as a message, or an empty text. With `sinStatus`,
// every line and sex must hold exactly that many enrolments beyond its four
// status cells; without it, at least none fewer, and over all lines as many
// as the authorizations hold.
inline QString reglasMatriz(const MemTable& autorizaciones, const MemTable& matriz,
                            const SinStatus* sinStatus = nullptr)
{
    if (matriz.rowCount() != 16)
        return QStringLiteral("TablaEdadEscolaridad tiene %1 filas").arg(matriz.rowCount());
    auto campoA = [&](const char* n) { return autorizaciones.fieldIndex(QString::fromLatin1(n)); };
    auto campoE = [&](const QString& n) { return matriz.fieldIndex(n); };
    auto sumaA = [&](const char* n) {
        qint64 s = 0;
        for (int r = 0; r < autorizaciones.rowCount(); ++r)
            s += autorizaciones.integerAt(r, campoA(n));
        return s;
    };
    const QString sexos[2] = {QStringLiteral("_F"), QStringLiteral("_M")};
    auto celda = [&](int fila, const QString& campo, int sexo) {
        return matriz.integerAt(fila, campoE(campo + sexos[sexo]));
    };
    const QString linea = QStringLiteral("línea %1 (%2), %3: ");

    // The two TOTAL lines sum their lines and agree with each other.
    for (int c = 1; c < matriz.fieldCount(); ++c) {
        qint64 edad = 0, esco = 0;
        for (int r = 0; r < 5; ++r)
            edad += matriz.integerAt(r, c);
        for (int r = 6; r < 15; ++r)
            esco += matriz.integerAt(r, c);
        if (matriz.integerAt(5, c) != edad || matriz.integerAt(15, c) != esco || edad != esco)
            return QStringLiteral("%1: TOTAL de edad %2 (suma %3), TOTAL de escolaridad %4 (suma %5)")
                .arg(matriz.field(c).name)
                .arg(matriz.integerAt(5, c))
                .arg(edad)
                .arg(matriz.integerAt(15, c))
                .arg(esco);
    }

    // The status totals are those of the authorizations, and so are the enrolments.
    const struct {
        const char* matriz;
        const char* autorizaciones;
    } pares[] = {{"Curso", "EnCurso"}, {"Acre", "acreditados"}, {"NoAcre", "NoAcreditados"}, {"Baja", "Baja"}};
    qint64 conStatus = 0;
    for (const auto& p : pares) {
        const qint64 enMatriz = celda(5, QString::fromLatin1(p.matriz), 0) + celda(5, QString::fromLatin1(p.matriz), 1);
        const qint64 enAut = sumaA(p.autorizaciones);
        if (enMatriz != enAut)
            return QStringLiteral("%1 en la matriz %2, en TablaAutorizaciones %3")
                .arg(QString::fromLatin1(p.matriz))
                .arg(enMatriz)
                .arg(enAut);
        conStatus += enAut;
    }
    const qint64 inscritos = celda(5, QStringLiteral("Insc"), 0) + celda(5, QStringLiteral("Insc"), 1);
    if (inscritos != sumaA("Nalumnos"))
        return QStringLiteral("Insc en la matriz %1, Nalumnos %2").arg(inscritos).arg(sumaA("Nalumnos"));

    // Line by line: Insc = Curso + Acre + NoAcre + Baja + rows of another status.
    qint64 otrosEdad = 0;
    for (int r = 0; r < 16; ++r)
        for (int s = 0; s < 2; ++s) {
            qint64 estados = 0;
            for (const auto& p : pares)
                estados += celda(r, QString::fromLatin1(p.matriz), s);
            const qint64 otros = celda(r, QStringLiteral("Insc"), s) - estados;
            const QString donde = linea.arg(r + 1).arg(matriz.textAt(r, 0), sexos[s].mid(1));
            if (sinStatus && otros != (*sinStatus)[size_t(r)][size_t(s)])
                return donde + QStringLiteral("Insc %1, estados %2, se esperaban %3 de otro estado")
                                   .arg(celda(r, QStringLiteral("Insc"), s))
                                   .arg(estados)
                                   .arg((*sinStatus)[size_t(r)][size_t(s)]);
            if (otros < 0)
                return donde + QStringLiteral("Insc %1 menor que sus estados %2")
                                   .arg(celda(r, QStringLiteral("Insc"), s))
                                   .arg(estados);
            if (celda(r, QStringLiteral("Beca"), s) > celda(r, QStringLiteral("Insc"), s))
                return donde + QStringLiteral("más becas que inscritos");
            if (r < 5)
                otrosEdad += otros;
        }
    if (otrosEdad != inscritos - conStatus)
        return QStringLiteral("%1 inscritos de otro estado en las líneas de edad, %2 según TablaAutorizaciones")
            .arg(otrosEdad)
            .arg(inscritos - conStatus);
    return QString();
}

}  // namespace cribanel::test
