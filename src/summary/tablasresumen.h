#pragma once
// The four summary tables of the main window: their fields, in this order, and
// the column widths their grids use.
#include "memtable.h"

#include <QList>

namespace cribanel {

struct TablasResumen {
    MemTable* TablaAutorizaciones = nullptr;  // one row per course authorization
    MemTable* TablaServicios = nullptr;       // one row per service type and course
    MemTable* TablaResumen = nullptr;         // declared, never opened nor filled
    MemTable* TablaEdadEscolaridad = nullptr; // the age-and-schooling matrix, 16 rows
};

// Declares the fields of each table (the tables must be closed and have no
// fields yet). Each function only declares; it does not open.
void declararTablaAutorizaciones(MemTable& t);
void declararTablaServicios(MemTable& t);
void declararTablaResumen(MemTable& t);
void declararTablaEdadEscolaridad(MemTable& t);

// Declares the four tables and opens all but TablaResumen, which stays closed.
void declararTablasResumen(const TablasResumen& tablas);

// Creates the four tables as children of `owner` (named after their role),
// declared, the first, second and fourth open and empty.
TablasResumen crearTablasResumen(QObject* owner);

// Display width in pixels of the columns whose width the layout sets; the
// other columns take the grid's default width.
struct AnchoColumna {
    QString campo;
    int ancho = 0;
};
QList<AnchoColumna> anchosColumnasAutorizaciones();  // cxGridDBTableView1
QList<AnchoColumna> anchosColumnasServicios();       // cxGridDBTableView2
// By table name ("TablaAutorizaciones", ...); empty for the other two tables.
QList<AnchoColumna> anchosColumnas(const QString& nombreTabla);

}  // namespace cribanel
