// Office Open XML workbook through libxlsxwriter (constant-memory mode).
#include "output/export/exportutil.h"
#include "output/export/writers.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace cribanel {
namespace {

constexpr int kMaxRows = 1048576;      // rows of one sheet, captions included
constexpr int kMaxColumns = 16384;

struct WorkbookFree {
    void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

class XlsxWriter {
public:
    explicit XlsxWriter(const QString& path) : m_path(path) {}

    [[noreturn]] void fail(const QString& detail) const
    {
        throw Error(exportutil::writeErrorMessage(m_path, detail));
    }
    [[noreturn]] void fail(lxw_error err) const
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
    void check(lxw_error err) const
    {
        if (err != LXW_NO_ERROR)
            fail(err);
    }
    // libxlsxwriter does not check its writes to the file that collects a
    // sheet's rows; a full disk would silently cut the sheet short. So the
    // file is checked here as the rows go in.
    void checkRows(lxw_worksheet* ws, bool flush) const
    {
        FILE* f = ws->optimize_tmpfile;
        if (!f)
            return;
        errno = 0;
        if ((flush && std::fflush(f) != 0) || std::ferror(f))
            fail(QStringLiteral("no se pudo escribir un archivo temporal: %1").arg(qt_error_string(errno ? errno : EIO)));
    }
    lxw_format* format() const
    {
        lxw_format* f = workbook_add_format(wb.get());
        if (!f)
            fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
        return f;
    }

    QString m_path;
    std::unique_ptr<lxw_workbook, WorkbookFree> wb;
};

}  // namespace

void writeXlsx(const RowSource& rows, const QString& path, const QString& sheetName)
{
    using exportutil::CellKind;
    const QList<ExportColumn> columns = rows.columns();
    const int columnCount = int(columns.size());
    const int rowCount = rows.rowCount();
    if (columnCount > kMaxColumns)
        throw Error(QStringLiteral("El formato XLSX admite como máximo %1 columnas y la tabla tiene %2.")
                        .arg(kMaxColumns).arg(columnCount));

    exportutil::OutputFile out(path);  // fails early when the target cannot be created

    // libxlsxwriter writes a file of its own (and its work files) in a
    // temporary folder; the finished workbook is then copied into place.
    QTemporaryDir work;
    if (!work.isValid())
        out.fail(QStringLiteral("no se pudo crear una carpeta temporal: %1")
                     .arg(exportutil::fileErrorReason(QFileDevice::OpenError, work.errorString())));
    QByteArray tmpDir = QFile::encodeName(QDir::toNativeSeparators(work.path()));
    const QString workPath = work.filePath(QStringLiteral("libro.xlsx"));
    const QByteArray workName = QFile::encodeName(QDir::toNativeSeparators(workPath));

    const int dataRowsPerSheet = kMaxRows - 1;
    const qint64 cellsPerSheet = qint64(std::min(rowCount, dataRowsPerSheet)) * columnCount;

    XlsxWriter w(path);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpDir.data();
    // A sheet's XML can pass 4 GB only with very many cells.
    options.use_zip64 = cellsPerSheet > 16'000'000 ? LXW_TRUE : LXW_FALSE;
    w.wb.reset(workbook_new_opt(workName.constData(), &options));
    if (!w.wb)
        w.fail(QStringLiteral("no se pudo iniciar el libro XLSX"));

    lxw_format* captionFormat = w.format();
    format_set_bold(captionFormat);
    lxw_format* dateFormat = w.format();
    format_set_num_format(dateFormat, "DD/MM/YYYY");
    lxw_format* dateTimeFormat = w.format();
    format_set_num_format(dateTimeFormat, "DD/MM/YYYY hh:mm:ss");
    lxw_format* currencyFormat = w.format();
    format_set_num_format(currencyFormat, "#,##0.00");

    QList<CellKind> kinds;
    for (const ExportColumn& column : columns)
        kinds.append(exportutil::cellKind(column.type));

    auto utf8 = [](const QString& text) {
        return exportutil::spreadsheetText(text).toUtf8();
    };

    const int sheetCount = std::max(1, (rowCount + dataRowsPerSheet - 1) / dataRowsPerSheet);
    QList<lxw_worksheet*> sheets;
    int next = 0;
    for (int s = 1; s <= sheetCount; ++s) {
        const QByteArray name = worksheetName(sheetName, s).toUtf8();
        lxw_worksheet* ws = workbook_add_worksheet(w.wb.get(), name.constData());
        if (!ws)
            w.fail(QStringLiteral("nombre de hoja no válido: %1").arg(QString::fromUtf8(name)));
        for (int c = 0; c < columnCount; ++c) {
            const ExportColumn& column = columns.at(c);
            const double width = column.width > 0 ? std::clamp(column.width / 7.0, 2.0, 100.0)
                                                  : std::clamp(column.caption.size() + 2.0, 10.0, 60.0);
            w.check(worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width, nullptr));
        }
        if (columnCount > 0)
            worksheet_freeze_panes(ws, 1, 0);
        for (int c = 0; c < columnCount; ++c) {
            const QByteArray text = utf8(columns.at(c).caption);
            if (!text.isEmpty())
                w.check(worksheet_write_string(ws, 0, lxw_col_t(c), text.constData(), captionFormat));
        }
        sheets.append(ws);
        const int end = std::min(rowCount, next + dataRowsPerSheet);
        for (lxw_row_t row = 1; next < end; ++next, ++row) {
            if ((row & 0xFFF) == 0)
                w.checkRows(ws, false);
            for (int c = 0; c < columnCount; ++c) {
                const lxw_col_t col = lxw_col_t(c);
                double number = 0;
                switch (kinds.at(c)) {
                case CellKind::Number:
                case CellKind::Currency:
                case CellKind::Date:
                case CellKind::DateTime: {
                    const QVariant value = rows.value(next, c);
                    if (!value.isValid() || value.isNull())
                        continue;
                    const CellKind kind = kinds.at(c);
                    const bool ok = (kind == CellKind::Date || kind == CellKind::DateTime)
                                        ? exportutil::spreadsheetSerial(value, number)
                                        : exportutil::numericValue(value, number);
                    if (ok) {
                        lxw_format* f = kind == CellKind::Date       ? dateFormat
                                        : kind == CellKind::DateTime ? dateTimeFormat
                                        : kind == CellKind::Currency ? currencyFormat
                                                                     : nullptr;
                        w.check(worksheet_write_number(ws, row, col, number, f));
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
                const QByteArray text = utf8(rows.text(next, c));
                if (!text.isEmpty())
                    w.check(worksheet_write_string(ws, row, col, text.constData(), nullptr));
            }
        }
    }

    // Closing copies each sheet's rows into the sheet's XML, another
    // unchecked write: make sure the largest one fits.
    qint64 largest = 0;
    for (lxw_worksheet* ws : sheets) {
        w.checkRows(ws, true);
        if (ws->optimize_tmpfile)
            largest = std::max<qint64>(largest, qint64(std::ftell(ws->optimize_tmpfile)));
    }
    const QStorageInfo storage(work.path());
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < largest + (1 << 20))
        w.fail(QStringLiteral("no hay espacio suficiente en la carpeta temporal %1").arg(QDir::toNativeSeparators(QDir::tempPath())));

    // workbook_close() frees the workbook whatever it returns.
    const lxw_error closed = workbook_close(w.wb.release());
    if (closed != LXW_NO_ERROR)
        w.fail(closed);

    QFile built(workPath);
    if (!built.open(QIODevice::ReadOnly))
        out.fail(exportutil::fileErrorReason(built));
    out.copyFrom(built);
    out.commit();
}

}  // namespace cribanel
