// The print command's rows from the grids of the main window.
#include "output/print.h"

#include "grid/datagrid.h"

namespace cribanel {

GridRows filasDeGrids(std::function<DataGrid*(int pageIndex)> gridOfPage)
{
    return [gridOfPage = std::move(gridOfPage)](int page) -> std::unique_ptr<RowSource> {
        DataGrid* grid = gridOfPage ? gridOfPage(page) : nullptr;
        return grid ? grid->viewRows() : nullptr;
    };
}

}  // namespace cribanel
