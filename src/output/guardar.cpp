#include "output/guardar.h"

#include "ui/uiservices.h"
#include "output/export/writers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QWidget>

namespace cribanel {

QString SaveDialog1TypeChange(const QString& fileName, int filterIndex)
{
    const QString extension = exportExtension(filterIndex);
    return extension.isEmpty() ? fileName : replaceExtension(fileName, extension);
}

namespace {

// A wait cursor for the duration of a long write.
struct WaitCursor {
    WaitCursor()
    {
        if (qApp)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (qApp)
            QApplication::restoreOverrideCursor();
    }
};

// The rows as the writers read them, for a write on the worker: says how
// far the writing got and stops it between rows when it is cancelled.
class ProgressRows final : public RowSource {
public:
    explicit ProgressRows(const RowSource& rows) : m_rows(rows), m_total(rows.rowCount()) {}
    QList<ExportColumn> columns() const override { return m_rows.columns(); }
    int rowCount() const override { return m_total; }
    QString text(int row, int column) const override
    {
        reached(row);
        return m_rows.text(row, column);
    }
    QVariant value(int row, int column) const override
    {
        reached(row);
        return m_rows.value(row, column);
    }

private:
    static constexpr int kReportEvery = 2000;

    void reached(int row) const
    {
        if (row == m_last)
            return;
        m_last = row;
        RunControl::throwIfCancelled();
        if (row >= m_nextReport) {
            m_nextReport = row + kReportEvery;
            const QLocale es(QLocale::Spanish);
            RunControl::report(QStringLiteral("Guardando el archivo… %1 de %2 registros")
                                   .arg(es.toString(row), es.toString(m_total)));
        }
    }

    const RowSource& m_rows;
    const int m_total;
    mutable int m_last = -1;
    mutable int m_nextReport = 0;
};

}  // namespace

bool guardarRegistros(QWidget* parent, const RowsFor& rowsFor, const QString& V_archivo, bool V_todos,
                      const RunWriter& writer)
{
    SaveRequest request;
    request.fileName = V_archivo;
    request.filter = exportFilter();
    request.filterIndex = int(ExportFormat::Xls);
    request.onTypeChange = [](SaveRequest& r) { r.fileName = SaveDialog1TypeChange(r.fileName, r.filterIndex); };
    if (!ui().saveFile(parent, request))
        return false;

    const QString extension = exportExtension(request.filterIndex);
    if (extension.isEmpty() || request.fileName.isEmpty())
        return false;
    const QString path = replaceExtension(request.fileName, extension);
    if (path != request.fileName && QFileInfo::exists(path)
        && !ui().question(parent, QStringLiteral("El archivo \"%1\" ya existe.\n¿Desea reemplazarlo?")
                                      .arg(QDir::toNativeSeparators(path))))
        return false;

    std::unique_ptr<RowSource> rows = rowsFor(V_todos);
    if (!V_todos && (!rows || rows->rowCount() == 0))
        rows = rowsFor(true);
    if (!rows)
        return false;
    const int format = request.filterIndex;
    if (format < int(ExportFormat::Html) || format > int(ExportFormat::Xlsx))
        return false;
    if (!writer) {
        WaitCursor wait;
        return writeExport(format, *rows, path, QFileInfo(path).completeBaseName());
    }
    std::shared_ptr<const RowSource> source = std::move(rows);
    QPointer<QWidget> owner = parent;
    writer(
        [source, format, path] {
            const ProgressRows progress(*source);
            writeExport(format, progress, path, QFileInfo(path).completeBaseName());
        },
        [owner](const RunOutcome& outcome) {
            if (outcome.error)
                guarded(owner, [&outcome] { std::rethrow_exception(outcome.error); });
        });
    return true;
}

}  // namespace cribanel
