#pragma once
// What the filter window needs of the main window: its caption, its "Codigo"
// text, running that text into the student grid, the student query, and the
// About box. The main window implements it.
#include <QStringList>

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
};

}  // namespace cribanel
