// copiar on a grid of the main window.
#include "output/clipboard.h"

#include "grid/datagrid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace cribanel {

void copiar(DataGrid* grid)
{
    if (!grid)
        return;
    const std::unique_ptr<RowSource> rows = grid->selectedRows();
    QGuiApplication::clipboard()->setMimeData(clipboardData(*rows));
}

}  // namespace cribanel
