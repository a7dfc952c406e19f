#pragma once
// What copy, export and print read from a grid view: its visible columns in
// display order and a list of rows in the view's order (after its filter row),
// each cell as the displayed text and as its typed value.
#include "engine/types.h"

#include <QList>

namespace cribanel {

struct ExportColumn {
    QString caption;
    FieldType type = FieldType::Text;
    int width = 0;  // display width in pixels (0: default)
};

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual QList<ExportColumn> columns() const = 0;
    virtual int rowCount() const = 0;
    virtual QString text(int row, int column) const = 0;    // as the grid displays it
    virtual QVariant value(int row, int column) const = 0;  // typed; QVariant() for NULL
};

}  // namespace cribanel
