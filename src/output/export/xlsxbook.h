#pragma once
// A workbook written by libxlsxwriter in constant-memory mode: built in a
// temporary folder and copied into place by close(), and sheet rows written
// from a RowSource by the cell rules of the XLSX export. Failures throw
// cribanel::Error with a Spanish message naming the target file.
#include "output/export/exportutil.h"
#include "table/rowsource.h"

#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <memory>

namespace cribanel {

class XlsxBook {
public:
    static constexpr int kMaxRows = 1048576;  // rows of one sheet
    static constexpr int kMaxColumns = 16384;

    // `zip64` for sheets whose XML may pass 4 GB.
    explicit XlsxBook(const QString& path, bool zip64 = false);
    ~XlsxBook();  // without close(): the target is left as it was
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    lxw_workbook* workbook() const { return m_wb.get(); }
    lxw_worksheet* addSheet(const QString& name);
    lxw_format* newFormat();
    lxw_format* captionFormat() const { return m_caption; }

    // Sets the columns' widths, writes the captions in bold on row `top`,
    // freezes the rows down to them and writes the source's rows [first, end)
    // from row top + 1. Rows go in order (constant memory): write any row
    // above `top` first.
    void writeRows(lxw_worksheet* ws, const RowSource& rows, int top, int first, int end);

    void check(lxw_error err) const;
    [[noreturn]] void fail(const QString& detail) const;
    [[noreturn]] void fail(lxw_error err) const;

    // Finishes the workbook and puts it at the target path.
    void close();

private:
    struct WorkbookFree {
        void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
    };
    void checkRows(lxw_worksheet* ws, bool flush) const;

    exportutil::OutputFile m_out;
    QTemporaryDir m_work;
    QString m_workPath;
    std::unique_ptr<lxw_workbook, WorkbookFree> m_wb;
    QList<lxw_worksheet*> m_sheets;
    lxw_format* m_caption = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_dateTime = nullptr;
    lxw_format* m_currency = nullptr;
};

}  // namespace cribanel
