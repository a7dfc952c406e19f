#pragma once
// Copying the selected rows of a grid to the clipboard.
#include "table/rowsource.h"

#include <QString>

class QMimeData;

namespace cribanel {

class DataGrid;

// The plain text: a line of captions, then one line per row, values separated
// by a tab, lines by CR LF, no line break after the last line.
QString clipboardText(const RowSource& rows);
// The same rows as an HTML table, so that a spreadsheet keeps the columns.
QString clipboardHtml(const RowSource& rows);
// Both, in one QMimeData (owned by the caller).
QMimeData* clipboardData(const RowSource& rows);

// Puts the selected rows of `grid` on the clipboard (captions only when no
// row is selected). Does nothing for nullptr: the tabs without a grid.
void copiar(DataGrid* grid);

}  // namespace cribanel
