/*
 * Runs the save command in order: the save dialog, with a type-change hook that swaps the
 * extension; the chosen type's extension forced onto the name; an overwrite question when that
 * changed the name; the choice of rows; and the write under a wait cursor.
 */
#include "output/guardar.h"

#include "ui/uiservices.h"
#include "output/export/writers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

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
        // qApp is checked so the guard also works where no QApplication exists. The destructor
        // restores the cursor even when the write throws.
        if (qApp)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (qApp)
            QApplication::restoreOverrideCursor();
    }
};

}  // namespace

bool guardarRegistros(QWidget* parent, const RowsFor& rowsFor, const QString& V_archivo, bool V_todos)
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
    // An empty or missing selection falls back to every row the view shows.
    if (!V_todos && (!rows || rows->rowCount() == 0))
        rows = rowsFor(true);
    if (!rows)
        return false;
    WaitCursor wait;
    return writeExport(request.filterIndex, *rows, path, QFileInfo(path).completeBaseName());
}

}  // namespace cribanel
