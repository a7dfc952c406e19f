#pragma once
// The print command of the main window: the print-options dialog, then the
// report of the active tab's grid in the preview.
#include "output/printlink.h"

#include <functional>
#include <memory>

class QWidget;

namespace cribanel {

class DataGrid;

// Page indexes of the main window's tabs that hold a grid: 0 "Alumnos" to
// 4 "Edad y Escolaridad". "Codigo" (5) and "?" (6) have none.
bool tieneGrid(int pageIndex);
// Report-title prefix of a tab ("Alumnos ", ... "Edad y escolaridad "); "" for
// the tabs without a grid.
QString prefijoTitulo(int pageIndex);

// Gives the rows the grid of a tab shows (filter row, view order, visible columns).
using GridRows = std::function<std::unique_ptr<RowSource>(int pageIndex)>;

// The rows of the grids of the main window: `gridOfPage` gives the grid of a
// page index, nullptr for the tabs without one.
GridRows filasDeGrids(std::function<DataGrid*(int pageIndex)> gridOfPage);

// Sets up the report link for the active tab (rows, title = prefix + caption,
// orientation, margins 12.7 mm left, right and bottom and 30 mm top, Letter or
// Legal) and shows the preview modally through ui().execDialog. On a tab without
// a grid nothing changes and no preview opens; returns whether it opened.
bool imprimirGrid(QWidget* parent, ReportLink& link, int activePage, const QString& caption, const GridRows& rows,
                  TOrientacion orientacion, TTamHoja tam);

// The print command: a new print-options dialog each time (shown through
// ui().execDialog), then imprimirGrid with the chosen orientation and paper.
// Cancelling changes nothing. The dialog is destroyed before returning.
void Imprimir1Click(QWidget* parent, ReportLink& link, int activePage, const QString& caption, const GridRows& rows);

}  // namespace cribanel
