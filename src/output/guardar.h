#pragma once
// Saving a grid to a file: the save dialog and the choice of rows.
#include "table/rowsource.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace cribanel {

class DataGrid;

// The save dialog's type-change rule: for entries 1 to 5 the file name with
// its extension replaced by ".html", ".xml", ".xls", ".txt" or ".xlsx"; for
// any other entry the name unchanged.
QString SaveDialog1TypeChange(const QString& fileName, int filterIndex);

// The rows to save: all rows the view shows (true) or the selected ones (false).
using RowsFor = std::function<std::unique_ptr<RowSource>(bool todos)>;

// The save command over any grid-like source. Shows the save dialog preset
// with `V_archivo`, the five types and "Excel XLS"; on cancel writes nothing.
// The chosen name gets the extension of the chosen type; when that changes
// the name to one of an existing file, the user is asked before it is
// replaced (the dialog asked only about the name as typed). Saves every row
// when `V_todos` or when no row is selected, else the selected rows. Returns
// whether a file was written; write failures throw Error.
bool guardarRegistros(QWidget* parent, const RowsFor& rowsFor, const QString& V_archivo, bool V_todos);

// The same on a grid of the main window; nullptr (a tab without a grid) does nothing.
void GuardarRegistrosDxDbGrid(QWidget* parent, DataGrid* grid, const QString& V_archivo, bool V_todos);

}  // namespace cribanel
