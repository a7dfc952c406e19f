/*
 * Implements the UiServices interface with Qt's standard message boxes, file dialogs and text
 * input dialog, and decides which implementation ui() returns: the one setUi installed, or else a
 * single function-local QtUiServices created on first use. guarded runs a handler and sends any
 * exception to ui().error, so an installed recorder also sees those errors. The save dialog writes
 * into the caller's SaveRequest twice: while it is open, on each type change, and again when it is
 * accepted.
 */
#include "uiservices.h"

#include "engine/types.h"

#include <QApplication>
#include <QDir>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <exception>

namespace cribanel {
namespace {

// The title of every box is the application's display name, or "Cribanel" when that name is empty.
QString title() { return QApplication::applicationDisplayName().isEmpty() ? QStringLiteral("Cribanel") : QApplication::applicationDisplayName(); }

// "Desc|*.ext|Desc|*.ext" -> Qt name filters "Desc (*.ext)".
QStringList toNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return out;
}

class QtUiServices final : public UiServices {
public:
    void message(QWidget* parent, const QString& text) override
    {
        QMessageBox::information(parent, title(), text);
    }
    void warning(QWidget* parent, const QString& text) override
    {
        QMessageBox::warning(parent, title(), text);
    }
    void error(QWidget* parent, const QString& text) override
    {
        QMessageBox::critical(parent, title(), text);
    }
    bool question(QWidget* parent, const QString& text) override
    {
        return QMessageBox::question(parent, title(), text) == QMessageBox::Yes;
    }
    QString openFile(QWidget* parent, const QString& preset) override
    {
        QFileDialog dlg(parent);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setOption(QFileDialog::DontUseNativeDialog, false);
        if (!preset.isEmpty()) {
            // Backslashes become '/' so that QFileInfo can split the preset. The directory is set
            // only when it exists, but the file name is always selected.
            QString p = preset;
            p.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QFileInfo fi(p);
            if (fi.dir().exists())
                dlg.setDirectory(fi.dir());
            dlg.selectFile(fi.fileName());
        }
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return QString();
        return QDir::toNativeSeparators(dlg.selectedFiles().constFirst());
    }
    bool saveFile(QWidget* parent, SaveRequest& request) override
    {
        QFileDialog dlg(parent);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // The Qt dialog reports type changes, which the native ones do not on every system.
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        const QStringList filters = toNameFilters(request.filter);
        dlg.setNameFilters(filters);
        // A filterIndex outside 1..filters.size() leaves the dialog's first filter selected.
        if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
            dlg.selectNameFilter(filters.at(request.filterIndex - 1));
        dlg.selectFile(request.fileName);
        // The lambda captures request, filters and dlg by reference. That holds only because
        // exec() runs and returns inside this function.
        QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&](const QString& f) {
            // indexOf gives -1 for an unknown filter, so filterIndex becomes 0.
            request.filterIndex = int(filters.indexOf(f)) + 1;
            // The name typed so far is in the dialog's line edit.
            if (auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                request.fileName = edit->text();
            if (request.onTypeChange) {
                request.onTypeChange(request);
                // Only the name part of what onTypeChange left in fileName goes back into the
                // dialog.
                dlg.selectFile(QFileInfo(request.fileName).fileName());
            }
        });
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return false;
        request.fileName = dlg.selectedFiles().constFirst();
        // filterIndex is recomputed from the filter in force when the dialog was accepted, not
        // from the last one reported.
        request.filterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
        return true;
    }
    QString password(QWidget* parent, const QString& prompt) override
    {
        bool ok = false;
        const QString s = QInputDialog::getText(parent, title(), prompt, QLineEdit::Password, QString(), &ok);
        // A cancelled dialog and an accepted empty entry both give "".
        return ok ? s : QString();
    }
    int execDialog(QDialog* dialog) override { return dialog->exec(); }
};

QtUiServices& qtServices()
{
    static QtUiServices s;
    return s;
}

UiServices* g_services = nullptr;

}  // namespace

// Any call made after setUi(nullptr) falls back to the Qt implementation.
UiServices& ui() { return g_services ? *g_services : qtServices(); }
void setUi(UiServices* services) { g_services = services; }

bool guarded(QWidget* parent, const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const Error& e) {
        ui().error(parent, e.message());
    } catch (const std::exception& e) {
        ui().error(parent, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ui().error(parent, QStringLiteral("Error desconocido."));
    }
    return false;
}

}  // namespace cribanel
