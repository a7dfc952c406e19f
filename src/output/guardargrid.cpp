// GuardarRegistrosDxDbGrid on a grid of the main window.
#include "output/guardar.h"

#include "grid/datagrid.h"

namespace cribanel {

void GuardarRegistrosDxDbGrid(QWidget* parent, DataGrid* grid, const QString& V_archivo, bool V_todos,
                              const RunWriter& writer)
{
    if (!grid)
        return;
    guardarRegistros(
        parent, [grid](bool todos) { return todos ? grid->viewRows() : grid->selectedRows(); }, V_archivo, V_todos,
        writer);
}

}  // namespace cribanel
