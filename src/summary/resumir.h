#pragma once
// The summary run: condenses the student rows of the query into
// TablaAutorizaciones, TablaServicios and the age-and-schooling matrix, then
// copies the matrix into TablaEdadEscolaridad. The window supplies the few
// things of its own that the run drives through ResumirHooks.
//
// In the window, roughly:
//   m_tablas = crearTablasResumen(this);          // at creation
//   m_resumidor = std::make_unique<Resumidor>(m_tablas, m_grid);
//   SpeedButton3 clicked -> guarded(this, [&] {
//       if (m_resumidor->isRunning()) return;
//       disable "Resumir" and "filtrar"; m_resumidor->Resumir(*m_QAlumnos, hooks); enable them again
//   });   // (re-enable also when Resumir throws)
// with hooks on ProgressBar1, QCoreApplication::processEvents, the student
// grid, PageControl1, ui().message and SpeedButton4. The window must not be
// destroyed while isRunning() (the second pass processes events): ignore
// its close request meanwhile.
#include "gridedadescolaridad.h"
#include "tablasresumen.h"

#include <QStringList>
#include <functional>

namespace cribanel {

class DataSet;

// Service type of a course: code 1 to 6 and its label.
struct TipoServicio {
    int codigo = 6;
    QString etiqueta;
};
// "CCO" before "EBC", course type 2 before 4, then type 1, else "CE"; the
// letters are looked for anywhere in the course code, letter case significant.
TipoServicio clasificarServicio(qint64 tipoCurso, const QString& cCurso);

// Working values of one student row. The text normalisations throw Error
// (naming the value) for a text that is not an integer.
int edadEntera(double edad);                                // truncated toward zero
QString normalizarEscolaridad(const QString& cEscolaridad); // "" -> "0", >8 -> "8", <0 -> "0"
QString normalizarBeca(const QString& beca);                // "" -> "0", <0 -> "0", >100 -> "100"
QString normalizarSexo(const QString& sexo);                // upper-cased; "F" unless it begins with F or M
// Index 0..6 of the age band of TablaServicios (18oMenos ... 65oMas).
int bandaEdadServicios(int edad);

// The student columns the run reads, as it names them.
QStringList columnasResumen();
// Those of them that `alumnos` lacks (names compared without regard to case).
QStringList columnasFaltantes(const DataSet& alumnos);

// What the run needs of the window. Any hook may be left empty.
struct ResumirHooks {
    std::function<void(int)> progressMaximum;
    std::function<void(int)> progressPosition;
    std::function<void(bool)> progressVisible;
    std::function<void()> processEvents;
    std::function<void()> detachStudentGrid;
    std::function<void()> attachStudentGrid;  // attach again to its data source and refresh
    std::function<void()> selectFirstPage;    // page 0, "Alumnos"
    std::function<void()> showFilterWindow;
    std::function<void(const QString&)> message;  // plain message box, one OK button
};

class Resumidor {
public:
    enum class Resultado {
        Terminado,    // completed: totals copied, completion message shown
        SinConsulta,  // the student query is not open: message and filter window
        Ignorado      // a run was already in progress
    };

    Resumidor(const TablasResumen& tablas, GridEdadEscolaridad& grid);

    // True from the start of a run to the end of its clean-up; the window
    // disables "Resumir" and "filtrar" meanwhile.
    bool isRunning() const { return m_running; }

    // One run over the rows of `QAlumnos`. Throws Error (Spanish message) when
    // the rows lack some of the columns (before any table is touched) and when
    // the run stops on a row (the message names the value and the row's
    // authorization); the window shows it in the standard error box. After an
    // error the tables keep the rows posted so far and TablaEdadEscolaridad
    // stays empty. A call made while a run is in progress returns Ignorado.
    Resultado Resumir(DataSet& QAlumnos, const ResumirHooks& hooks);

    // The second pass alone: counts groups and students per service from the
    // rows of TablaAutorizaciones; for an authorization without its service
    // row shows "No se encontró la autorización <key>". Sets the progress to
    // `posicion` and processes pending events once per authorization.
    void contarGruposPorServicio(const ResumirHooks& hooks, int posicion);

private:
    // Processes pending events every kFilasEntreEventos rows.
    void primeraPasada(DataSet& alumnos, const ResumirHooks& hooks);
    static constexpr int kFilasEntreEventos = 4096;

    TablasResumen m_tablas;
    GridEdadEscolaridad& m_grid;
    bool m_running = false;
};

}  // namespace cribanel
