// Office Open XML workbook through libxlsxwriter (constant-memory mode).
#include "output/export/exportutil.h"
#include "output/export/writers.h"
#include "output/export/xlsxbook.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>

namespace cribanel {

// m_out is declared first and so is built first, which makes an uncreatable target fail before the
// temporary folder or the workbook exists.
XlsxBook::XlsxBook(const QString& path, bool zip64) : m_out(path)  // fails early when the target cannot be created
{
    // libxlsxwriter writes a file of its own (and its work files) in a
    // temporary folder; the finished workbook is then copied into place.
    if (!m_work.isValid())
        m_out.fail(QStringLiteral("no se pudo crear una carpeta temporal: %1")
                       .arg(exportutil::fileErrorReason(QFileDevice::OpenError, m_work.errorString())));
    QByteArray tmpDir = QFile::encodeName(QDir::toNativeSeparators(m_work.path()));
    m_workPath = m_work.filePath(QStringLiteral("libro.xlsx"));
    const QByteArray workName = QFile::encodeName(QDir::toNativeSeparators(m_workPath));

    // Value-initialised so that unset options keep their zero defaults. In constant-memory mode
    // each sheet's rows go to a temporary file in tmpdir as they are written, so rows must come in
    // order.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpDir.data();
    options.use_zip64 = zip64 ? LXW_TRUE : LXW_FALSE;
    m_wb.reset(workbook_new_opt(workName.constData(), &options));
    if (!m_wb)
        fail(QStringLiteral("no se pudo iniciar el libro XLSX"));

    // The shared formats are made once per workbook: bold captions, day/month/year dates, dates
    // with a time, and two-decimal grouped numbers. writeRows picks one of them by cell kind.
    m_caption = newFormat();
    format_set_bold(m_caption);
    m_date = newFormat();
    format_set_num_format(m_date, "DD/MM/YYYY");
    m_dateTime = newFormat();
    format_set_num_format(m_dateTime, "DD/MM/YYYY hh:mm:ss");
    m_currency = newFormat();
    format_set_num_format(m_currency, "#,##0.00");
}

// Members are destroyed in reverse order, so the workbook (unless close() released it) is freed
// before QTemporaryDir removes the folder it wrote into.
XlsxBook::~XlsxBook() = default;

void XlsxBook::fail(const QString& detail) const
{
    throw Error(exportutil::writeErrorMessage(m_out.path(), detail));
}

// Every case ends in a call to the other overload, which never returns, so no case falls into the
// next. The library's own text for the code is kept in brackets.
void XlsxBook::fail(lxw_error err) const
{
    switch (err) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: fail(QStringLiteral("memoria insuficiente"));
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        fail(QStringLiteral("no se pudo escribir un archivo temporal (¿disco lleno?) [%1]")
                 .arg(QString::fromUtf8(lxw_strerror(err))));
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
        fail(QStringLiteral("no se pudo comprimir el libro (¿disco lleno?) [%1]").arg(QString::fromUtf8(lxw_strerror(err))));
    default: fail(QStringLiteral("no se pudo escribir el libro [%1]").arg(QString::fromUtf8(lxw_strerror(err))));
    }
}

void XlsxBook::check(lxw_error err) const
{
    if (err != LXW_NO_ERROR)
        fail(err);
}

// libxlsxwriter does not check its writes to the file that collects a
// sheet's rows; a full disk would silently cut the sheet short. So the
// file is checked here as the rows go in.
void XlsxBook::checkRows(lxw_worksheet* ws, bool flush) const
{
    FILE* f = ws->optimize_tmpfile;
    if (!f)
        return;
    // errno is cleared so that a stale value is not reported, and EIO is used when none was set.
    // Without flush only the error flag is read, which is a cheap test per batch of rows. With
    // flush the buffered bytes are written first, so a full disk shows up now.
    errno = 0;
    if ((flush && std::fflush(f) != 0) || std::ferror(f))
        fail(QStringLiteral("no se pudo escribir un archivo temporal: %1").arg(qt_error_string(errno ? errno : EIO)));
}

lxw_format* XlsxBook::newFormat()
{
    lxw_format* f = workbook_add_format(m_wb.get());
    if (!f)
        fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
    return f;
}

// Accepted sheets are kept in m_sheets so that close() can check their row files.
lxw_worksheet* XlsxBook::addSheet(const QString& name)
{
    const QByteArray utf8 = name.toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(m_wb.get(), utf8.constData());
    if (!ws)
        fail(QStringLiteral("nombre de hoja no válido: %1").arg(name));
    m_sheets.append(ws);
    return ws;
}

void XlsxBook::writeRows(lxw_worksheet* ws, const RowSource& rows, int top, int first, int end)
{
    using exportutil::CellKind;
    const QList<ExportColumn> columns = rows.columns();
    const int columnCount = int(columns.size());
    QList<CellKind> kinds;
    for (const ExportColumn& column : columns)
        kinds.append(exportutil::cellKind(column.type));
    auto utf8 = [](const QString& text) {
        return exportutil::spreadsheetText(text).toUtf8();
    };

    // A width above zero is divided by 7 and held to 2–100, so 70 gives 10. Otherwise the caption
    // length plus 2 is held to 10–60, so 13 characters give 15.
    for (int c = 0; c < columnCount; ++c) {
        const ExportColumn& column = columns.at(c);
        const double width = column.width > 0 ? std::clamp(column.width / 7.0, 2.0, 100.0)
                                              : std::clamp(column.caption.size() + 2.0, 10.0, 60.0);
        check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width, nullptr));
    }
    // Freezing at top + 1 keeps rows 0 to top, captions included, in view.
    if (columnCount > 0)
        worksheet_freeze_panes(ws, lxw_row_t(top + 1), 0);
    for (int c = 0; c < columnCount; ++c) {
        const QByteArray text = utf8(columns.at(c).caption);
        if (!text.isEmpty())
            check(worksheet_write_string(ws, lxw_row_t(top), lxw_col_t(c), text.constData(), m_caption));
    }
    int next = first;
    for (lxw_row_t row = lxw_row_t(top + 1); next < end; ++next, ++row) {
        // row & 0xFFF is zero every 4096 rows, so with top 0 the row file is checked at rows 4096,
        // 8192 and on.
        if ((row & 0xFFF) == 0)
            checkRows(ws, false);
        for (int c = 0; c < columnCount; ++c) {
            const lxw_col_t col = lxw_col_t(c);
            double number = 0;
            switch (kinds.at(c)) {
            case CellKind::Number:
            case CellKind::Currency:
            case CellKind::Date:
            case CellKind::DateTime: {
                const QVariant value = rows.value(next, c);
                // An invalid or null value leaves the cell empty; continue skips the text write
                // below.
                if (!value.isValid() || value.isNull())
                    continue;
                const CellKind kind = kinds.at(c);
                const bool ok = (kind == CellKind::Date || kind == CellKind::DateTime)
                                    ? exportutil::spreadsheetSerial(value, number)
                                    : exportutil::numericValue(value, number);
                // Plain numbers get no format. Dates go in as spreadsheet serial numbers shown
                // through the date formats.
                if (ok) {
                    lxw_format* f = kind == CellKind::Date       ? m_date
                                    : kind == CellKind::DateTime ? m_dateTime
                                    : kind == CellKind::Currency ? m_currency
                                                                 : nullptr;
                    check(worksheet_write_number(ws, row, col, number, f));
                    continue;
                }
                // NaN, infinities: an empty cell. A value that is no
                // number or date (a date before 1900): its text.
                if (value.typeId() == QMetaType::Double)
                    continue;
                break;
            }
            case CellKind::Text: break;
            }
            // Text columns and values that did not convert end up here. An empty text writes no
            // cell at all.
            const QByteArray text = utf8(rows.text(next, c));
            if (!text.isEmpty())
                check(worksheet_write_string(ws, row, col, text.constData(), nullptr));
        }
    }
}

void XlsxBook::close()
{
    // Closing copies each sheet's rows into the sheet's XML, another
    // unchecked write: make sure the largest one fits.
    qint64 largest = 0;
    // Each row file is flushed and checked, and its position after the flush is taken as its size.
    for (lxw_worksheet* ws : std::as_const(m_sheets)) {
        checkRows(ws, true);
        if (ws->optimize_tmpfile)
            largest = std::max<qint64>(largest, qint64(std::ftell(ws->optimize_tmpfile)));
    }
    const QStorageInfo storage(m_work.path());
    // The close needs the largest row file plus one MiB free on the temporary folder's volume.
    // Unknown free space (invalid storage or a negative count) lets the close go ahead.
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < largest + (1 << 20))
        fail(QStringLiteral("no hay espacio suficiente en la carpeta temporal %1").arg(QDir::toNativeSeparators(QDir::tempPath())));

    // workbook_close() frees the workbook whatever it returns.
    const lxw_error closed = workbook_close(m_wb.release());
    if (closed != LXW_NO_ERROR)
        fail(closed);

    // The built file is copied into the target through m_out, then committed there.
    QFile built(m_workPath);
    if (!built.open(QIODevice::ReadOnly))
        m_out.fail(exportutil::fileErrorReason(built));
    m_out.copyFrom(built);
    m_out.commit();
}

void writeXlsx(const RowSource& rows, const QString& path, const QString& sheetName)
{
    const int columnCount = int(rows.columns().size());
    const int rowCount = rows.rowCount();
    // Too many columns throw before any file is made; too many rows are spread over several sheets
    // instead.
    if (columnCount > XlsxBook::kMaxColumns)
        throw Error(QStringLiteral("El formato XLSX admite como máximo %1 columnas y la tabla tiene %2.")
                        .arg(XlsxBook::kMaxColumns).arg(columnCount));

    // One row per sheet holds the captions, which leaves 1,048,575 data rows.
    const int dataRowsPerSheet = XlsxBook::kMaxRows - 1;
    // Only the fullest sheet counts. For example, 1,048,575 rows of 20 columns make about 21
    // million cells, which turns zip64 on.
    const qint64 cellsPerSheet = qint64(std::min(rowCount, dataRowsPerSheet)) * columnCount;
    // A sheet's XML can pass 4 GB only with very many cells.
    XlsxBook book(path, cellsPerSheet > 16'000'000);

    // Ceiling division with at least one sheet: 2,500,000 rows give 3 sheets, the last holding
    // 402,850 rows. 0 rows give one sheet with captions only.
    const int sheetCount = std::max(1, (rowCount + dataRowsPerSheet - 1) / dataRowsPerSheet);
    for (int s = 1, next = 0; s <= sheetCount; ++s) {
        lxw_worksheet* ws = book.addSheet(worksheetName(sheetName, s));
        // Each sheet writes its captions on row 0 and resumes the source where the previous sheet
        // stopped.
        const int end = std::min(rowCount, next + dataRowsPerSheet);
        book.writeRows(ws, rows, 0, next, end);
        next = end;
    }
    book.close();
}

}  // namespace cribanel
