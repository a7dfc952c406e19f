#pragma once
// A UiServices that records every box and answers dialogs from queues, for tests.
#include "ui/uiservices.h"

#include <QDialog>
#include <QQueue>
#include <QStringList>
#include <functional>

namespace cribanel::test {

class RecordingUi : public UiServices {
public:
    struct Shown { QString kind; QString text; };  // kind: message, warning, error, question
    QList<Shown> shown;
    QQueue<QString> openAnswers;                   // "" = cancel
    QQueue<bool> questionAnswers;                  // default true
    QQueue<QString> passwordAnswers;               // default ""
    // Save dialog: called with the request; return false to cancel.
    std::function<bool(SaveRequest&)> onSave = [](SaveRequest&) { return false; };
    // Modal dialogs: called with the dialog; returns its result (default: Rejected).
    std::function<int(QDialog*)> onDialog = [](QDialog*) { return int(QDialog::Rejected); };
    QList<QDialog*> dialogsShown;

    RecordingUi() { setUi(this); }
    ~RecordingUi() override { setUi(nullptr); }

    void message(QWidget*, const QString& t) override { shown.append({QStringLiteral("message"), t}); }
    void warning(QWidget*, const QString& t) override { shown.append({QStringLiteral("warning"), t}); }
    void error(QWidget*, const QString& t) override { shown.append({QStringLiteral("error"), t}); }
    bool question(QWidget*, const QString& t) override
    {
        shown.append({QStringLiteral("question"), t});
        return questionAnswers.isEmpty() ? true : questionAnswers.dequeue();
    }
    QString openFile(QWidget*, const QString&) override
    {
        return openAnswers.isEmpty() ? QString() : openAnswers.dequeue();
    }
    bool saveFile(QWidget*, SaveRequest& r) override { return onSave(r); }
    QString password(QWidget*, const QString&) override
    {
        return passwordAnswers.isEmpty() ? QString() : passwordAnswers.dequeue();
    }
    int execDialog(QDialog* d) override
    {
        dialogsShown.append(d);
        return onDialog(d);
    }

    QStringList texts(const QString& kind = QString()) const
    {
        QStringList out;
        for (const auto& s : shown)
            if (kind.isEmpty() || s.kind == kind)
                out << s.text;
        return out;
    }
    void clear() { shown.clear(); dialogsShown.clear(); }
};

}  // namespace cribanel::test
