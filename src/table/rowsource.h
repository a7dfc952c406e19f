#pragma once
// What copy, export and print read from a grid view: its visible columns in
// display order and a list of rows in the view's order (after its filter row),
// each cell as the displayed text and as its typed value.
#include "engine/types.h"

#include <QList>

#include <functional>

namespace cribanel {

struct ExportColumn {
    QString caption;
    FieldType type = FieldType::Text;
    int width = 0;  // display width in pixels (0: default)
    // The width is the grid's own (the layout's or the default), not one the
    // user set: a report sizes the column to its content in its own fonts.
    bool fitsContent = false;
};

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual QList<ExportColumn> columns() const = 0;
    virtual int rowCount() const = 0;
    virtual QString text(int row, int column) const = 0;    // as the grid displays it
    virtual QVariant value(int row, int column) const = 0;  // typed; QVariant() for NULL
    // The width of the widest text of a column by `measure`, when the source
    // can go through its rows quickly; negative: the reader samples some rows
    // itself instead.
    virtual double widestText(int column, const std::function<double(const QString&)>& measure) const
    {
        Q_UNUSED(column);
        Q_UNUSED(measure);
        return -1;
    }
};

}  // namespace cribanel
