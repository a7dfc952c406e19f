#pragma once
// The message boxes, the standard error box and the file dialogs of the
// program go through this interface, so that tests can answer them. The
// program installs QtUiServices; tests install a recorder.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class QDialog;

namespace cribanel {

struct SaveRequest {
    QString fileName;     // proposed; on success the chosen full path
    QString filter;       // "Desc|*.ext|Desc|*.ext" pairs
    int filterIndex = 1;  // 1-based; on success the chosen entry
    // Called when the user picks another type while the dialog is open; it may change fileName.
    std::function<void(SaveRequest&)> onTypeChange;
};

class UiServices {
public:
    virtual ~UiServices() = default;
    // Plain message box with one OK button.
    virtual void message(QWidget* parent, const QString& text) = 0;
    // Warning box with one OK button.
    virtual void warning(QWidget* parent, const QString& text) = 0;
    // The application's standard error box.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // Yes/No question; true for yes.
    virtual bool question(QWidget* parent, const QString& text) = 0;
    // Open-file dialog preset to `preset`; the chosen full path or "" when cancelled.
    virtual QString openFile(QWidget* parent, const QString& preset) = 0;
    // Save-file dialog; false when cancelled.
    virtual bool saveFile(QWidget* parent, SaveRequest& request) = 0;
    // Masked input; "" when cancelled.
    virtual QString password(QWidget* parent, const QString& prompt) = 0;
    // Shows a dialog modally and returns its result code.
    virtual int execDialog(QDialog* dialog) = 0;
};

// The services in force (QtUiServices unless a test installed others).
UiServices& ui();
// Installs `services` (not owned); nullptr restores the Qt ones.
void setUi(UiServices* services);

// Runs `handler` and shows any exception in the standard error box, so that no
// exception crosses Qt's event loop. Returns false when it caught one.
bool guarded(QWidget* parent, const std::function<void()>& handler);

}  // namespace cribanel
