#pragma once
// The query generator: the text of the campus catalogue query and of the
// student query over the selected campuses, written from a plain description
// of the filter window's settings.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace cribanel {

struct ElementoLista {
    QString texto;
    bool marcado = false;
};

// What the filter window's controls hold when the text is generated.
struct AjustesFiltro {
    QDate desde;                 // DateTimePicker1
    QDate hasta;                 // DateTimePicker2
    QDate hoy;                   // the current date
    QString separador = QStringLiteral("/");  // regional date separator
    bool inscritos = true;       // CheckBox1
    bool acreditados = false;    // CheckBox2
    bool atendidos = false;      // CheckBox3
    int edadBase = 0;            // RadioGroup1: 0 start of course, 1 end of course, 2 today
    QList<ElementoLista> estados;  // CheckListBox1 (authorization states)
    QList<ElementoLista> status;   // CheckListBox2 (enrolment statuses)
    bool origenElegir = false;     // RadioButton2 chosen
    QList<ElementoLista> origen;   // CheckListBoxOrigen
    bool destinoElegir = false;    // RadioButton4 chosen
    QList<ElementoLista> destino;  // CheckListBoxDestino
};

// The items of the filter window's lists, in their order: authorization
// states (CheckListBox1) and enrolment statuses (CheckListBox2).
QStringList estadosAutorizacion();
QStringList statusAlumno();

// The settings the filter window starts with at `ahora`: from one month back
// to today, "Inscritos" only, the first three states and every status ticked,
// age at the start of the course, any origin and destination (the catalogue's
// `clavesCatalogo`, none ticked).
AjustesFiltro ajustesIniciales(const QDateTime& ahora, const QStringList& clavesCatalogo = {});

// Messages of the generator.
extern const QString kMsgSinPlanteles;   // no campus selected
extern const QString kMsgSinBasesDatos;  // catalogue not open
extern const QString kMsgSinClaveCorta;  // empty short code
extern const QString kMsgSinCodigo;      // nothing generated yet

// A text constant in double quotes for the query dialect (quotes doubled).
QString entreComillas(const QString& texto);

// Why a campus short code cannot go into a table path ("" when it can): empty,
// or not a plain folder name (a '\', '/', ':', "..", a lone ".", or a control character).
QString rechazoClaveCorta(const QString& claveCorta);

// The eight lines of the campus catalogue query for a default short code.
// Throws Error when the code cannot go into a table path.
QStringList consultaCatalogo(const QString& claveDefault);

// The filter title for these settings ("Inscritos en 01/02/2018-28/02/2018", ...).
QString tituloFiltro(const AjustesFiltro& a);

// One campus's SELECT (the lines, ending with "Order by Autorizacion"); the
// short code must have passed rechazoClaveCorta().
QStringList selectPlantel(const AjustesFiltro& a, const QString& claveCorta);

// Appends one campus's SELECT to `sql` and sets `titulo`; returns "" or, when
// it refuses (catalogue closed, short code empty or unusable), the message to
// show, leaving both untouched.
QString FiltroBasico(const AjustesFiltro& a, const QString& L_ClaveCorta, bool catalogoAbierto,
                     QStringList& sql, QString& titulo);

// Refills `sql` for the selected campuses (short codes in catalogue order),
// with "", "UNION", "" before every SELECT but the first one written. With no
// campus selected returns false and leaves `sql` and `titulo` untouched. The
// messages to show, in order, are appended to `mensajes`.
bool GenerarSQLPlanteles(const AjustesFiltro& a, const QStringList& clavesSeleccionadas, bool catalogoAbierto,
                         QStringList& sql, QString& titulo, QStringList& mensajes);

}  // namespace cribanel
