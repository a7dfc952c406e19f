#pragma once
// The age-and-schooling matrix: 13 columns by 17 lines, counting the student
// rows of a summary run by age band (lines 1-5, total on 6) and by schooling
// level (lines 7-15, total on 16), split into enrolled, the four statuses and
// scholarship holders, each by sex. Line 0 holds the column headers and column
// 0 the line labels. Nothing shows it; GridEdadEscolaridadATabla copies lines
// 1 to 16 into TablaEdadEscolaridad.
#include <QString>

namespace cribanel {

class MemTable;

class GridEdadEscolaridad {
public:
    static constexpr int Columnas = 13;
    static constexpr int Filas = 17;

    GridEdadEscolaridad();

    // Labels and headers, and every count (totals included) set to 0.
    void PreparaGridEdadEscolaridad();
    // Counts one student row. V_Edad is the whole age; V_Esco the schooling
    // text; V_status the status as read; V_beca the scholarship text; V_Sexo
    // the sex ("M" exactly is male). Throws Error when V_Esco or V_beca is not
    // an integer text.
    void AltaGridEdadEscolaridad(int V_Edad, const QString& V_Esco, const QString& V_status,
                                 const QString& V_beca, const QString& V_Sexo);
    // Lines 6 and 16 := the sums of lines 1-5 and 7-15, for columns 1 to 12.
    void TotalesGridEdadEscolaridad();
    // Appends lines 1 to 16 to the table (fields found by name).
    void GridEdadEscolaridadATabla(MemTable& TablaEdadEscolaridad) const;

    // Text of a cell, as (column, line): a label, a header or a decimal count.
    QString cell(int column, int line) const;
    int count(int column, int line) const;

    // The line of an age, and the line of a schooling text (-1 for a text
    // other than "0" to "8").
    static int lineaEdad(int edad);
    static int lineaEscolaridad(const QString& esco);

private:
    int m_counts[Filas][Columnas];
};

}  // namespace cribanel
