#pragma once
// What the filter window needs of the main window: its caption, its "Codigo"
// text, running that text into the student grid, the student query, the
// About box, and where engine work runs. The main window implements it.
#include "engine/runcontrol.h"

#include <QStringList>
#include <exception>
#include <functional>

namespace cribanel {
class Query;

class FiltroHost {
public:
    virtual ~FiltroHost() = default;
    virtual void setCaption(const QString& caption) = 0;
    virtual QString caption() const = 0;
    // Empties the "Codigo" memo and gives it these lines.
    virtual void setCodigo(const QStringList& lines) = 0;
    // Runs the "Codigo" text into the student grid; throws Error when the engine rejects it.
    virtual void AbrirQuery() = 0;
    virtual Query& QAlumnos() = 0;
    virtual void showAboutBox() = 0;

    // Runs `lines` into the student grid under the caption `title`. Caption,
    // "Codigo" and the grid change when the run ends, all together; then
    // `done` gets the exception that stopped it (null when the query opened).
    // A cancelled run changes nothing and does not call `done`. Here: the
    // three steps at once, on this thread.
    using QueryDone = std::function<void(std::exception_ptr error)>;
    virtual void runQuery(const QString& title, const QStringList& lines, const QueryDone& done)
    {
        setCaption(title);
        setCodigo(lines);
        std::exception_ptr error;
        try {
            AbrirQuery();
        } catch (...) {
            error = std::current_exception();
        }
        done(error);
    }

    // Other engine work of the filter window (the campus catalogue). Here:
    // at once, on this thread.
    virtual void runEngineWork(const RunWork& work, const RunDone& done) { runHere(work, done); }

    // True while such work runs: the commands that would start more stay disabled.
    virtual bool engineBusy() const { return false; }
    // The filter window is going away with its session: cancels engine work
    // still running, waits for its end and forgets the window.
    virtual void stopEngineWork() {}
};

}  // namespace cribanel
