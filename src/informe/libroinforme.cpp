/*
 * Writes the report workbook through XlsxBook and libxlsxwriter. It produces four data sheets from
 * row sources, then a charts sheet whose numbers are formulas pointing back at those sheets and
 * whose native charts read those numbers. escribirLibroInforme checks the content, creates the
 * formats, writes the sheets in a fixed order, adds the charts and closes the book. The formulas
 * in numero assume the layout written by hoja: a title row, a caption row, then data from
 * kPrimeraFila. The two must change together. filasTabla adapts any DataSet into the row source
 * the book and the PDF consume.
 */
#include "libroinforme.h"

#include "engine/types.h"
#include "graficas.h"
#include "output/export/xlsxbook.h"
#include "summary/datosgraficas.h"
#include "table/celltext.h"


namespace cribanel {

namespace {

class FilasTabla final : public RowSource {
public:
    // This is a non-owning pointer, so the table must outlive the row source.
    const DataSet* tabla = nullptr;
    QList<ExportColumn> cols;

    QList<ExportColumn> columns() const override { return cols; }
    // A closed table reads as empty rather than being queried.
    int rowCount() const override { return tabla->isOpen() ? tabla->rowCount() : 0; }
    QVariant value(int row, int column) const override
    {
        // Out-of-range cells give an invalid QVariant, which also covers rows past the end of a
        // closed table.
        if (row < 0 || row >= rowCount() || column < 0 || column >= cols.size())
            return QVariant();
        return tabla->value(row, column);
    }
    QString text(int row, int column) const override
    {
        if (column < 0 || column >= cols.size())
            return QString();
        // Text is formatted by the column's declared type, so the same value prints alike in every
        // export.
        return cellText(value(row, column), cols.at(column).type);
    }
};

// These names are both the sheet names and the sheet parts of formula references, so renaming one
// changes both.
const QString kAlumnos = QStringLiteral("Alumnos");
const QString kAutorizaciones = QStringLiteral("Autorizaciones");
const QString kServicios = QStringLiteral("Servicios");
const QString kEdadEscolaridad = QStringLiteral("Edad y Escolaridad");
const QString kGraficas = QStringLiteral("Gráficas");

// Rows are zero-based: row 0 holds the title and date, row 1 the column captions, and data starts
// at row 2.
constexpr int kFilaCaptions = 1;  // the title and the date go on the row above
constexpr int kPrimeraFila = 2;   // the first data row of a sheet

QByteArray utf8(const QString& s) { return s.toUtf8(); }

// "'Edad y Escolaridad'!$C$3"
QString celda(const QString& hoja, int fila, int columna)
{
    // For example, sheet "Edad y Escolaridad", row 2 and column 2 give "'Edad y
    // Escolaridad'!$C$3". Apostrophes in the name are doubled, as quoted sheet names require.
    char buf[32];
    lxw_rowcol_to_cell_abs(buf, lxw_row_t(fila), lxw_col_t(columna), 1, 1);
    QString h = hoja;
    return QLatin1Char('\'') + h.replace(QLatin1Char('\''), QLatin1String("''")) + QStringLiteral("'!") +
           QString::fromLatin1(buf);
}

QString rango(const QString& hoja, int desde, int hasta, int columna)
{
    // Only the end cell is built here, without a sheet prefix. For example, "Autorizaciones" from
    // row 2 to row 4 in column 0 gives "'Autorizaciones'!$A$3:$A$5".
    char buf[32];
    lxw_rowcol_to_cell_abs(buf, lxw_row_t(hasta), lxw_col_t(columna), 1, 1);
    return celda(hoja, desde, columna) + QLatin1Char(':') + QString::fromLatin1(buf);
}

int columnaDe(const DataSet& t, const QString& campo)
{
    const int c = t.fieldIndex(campo);
    // A missing field is an Error naming the table, not a reference to column -1.
    if (c < 0)
        throw Error(QStringLiteral("La tabla %1 no tiene el campo %2.").arg(t.objectName(), campo));
    return c;
}

class Libro {
public:
    Libro(const ContenidoInforme& c, const QString& ruta) : m_c(c), m_book(ruta)
    {
        m_titulo = m_book.newFormat();
        format_set_bold(m_titulo);
        m_fecha = m_book.newFormat();
        format_set_num_format(m_fecha, "DD/MM/YYYY");
        m_absoluto = m_book.newFormat();
        // Both the positive and negative sections are sign-less, so the pyramid's negated women
        // counts display as positive numbers.
        format_set_num_format(m_absoluto, "#,##0;#,##0");
    }

    // The title on the first cell, the date on the last column (or the second).
    void encabezado(lxw_worksheet* ws, int columnas)
    {
        m_book.check(worksheet_write_string(ws, 0, 0, utf8(m_c.titulo).constData(), m_titulo));
        double serial = 0;
        // The date is written only when it is valid and converts to a spreadsheet serial. It goes
        // to column max(columnas-1, 1), so a one-column sheet puts it in column 1 rather than over
        // the title.
        if (m_c.fecha.isValid() && exportutil::spreadsheetSerial(QVariant(m_c.fecha), serial))
            m_book.check(worksheet_write_number(ws, 0, lxw_col_t(std::max(columnas - 1, 1)), serial, m_fecha));
    }

    void hoja(const QString& nombre, const RowSource& filas)
    {
        const int n = filas.rowCount();
        // The limit leaves room for the title and caption rows above the data.
        if (n > XlsxBook::kMaxRows - kPrimeraFila)
            throw Error(QStringLiteral("Las %1 filas de \"%2\" no caben en una hoja de cálculo (máximo %3).")
                            .arg(n).arg(nombre).arg(XlsxBook::kMaxRows - kPrimeraFila));
        lxw_worksheet* ws = m_book.addSheet(nombre);
        encabezado(ws, int(filas.columns().size()));
        m_book.writeRows(ws, filas, kFilaCaptions, 0, n);
    }

    void graficas()
    {
        lxw_worksheet* ws = m_book.addSheet(kGraficas);
        // Two columns put the date in column 1, beside the title.
        encabezado(ws, 2);
        m_book.check(worksheet_set_column(ws, 0, 0, 22, nullptr));
        m_book.check(worksheet_set_column(ws, 1, 6, 14, nullptr));
        int fila = kPrimeraFila;
        // Chart blocks are stacked down the sheet, and each starts where the previous one ended.
        for (const DatosGrafica& d : datosGraficas(m_c.tablas))
            fila = grafica(ws, d, fila);
    }

    void cerrar() { m_book.close(); }

private:
    // The formula and the value of one number of a chart.
    struct Numero {
        QString formula;
        double valor = 0;
    };

    Numero numero(const DatosGrafica& d, const SerieGrafica& s, int i, const QList<TipoServicioGrafica>& tipos) const
    {
        // The pyramid's women are negated in both the formula and the cached value, so the cell
        // agrees with the bar direction of the chart.
        const bool negativo = d.tipo == DatosGrafica::Tipo::Piramide && s.categoria == Categoria::Mujeres;
        const double v = double(s.valores.value(i));
        // A non-negative primeraLinea means the chart reads consecutive rows of Edad y
        // Escolaridad. For primeraLinea 3 and i 0, the formula points at sheet row 5, which is
        // spreadsheet row 6.
        if (d.primeraLinea >= 0) {
            const MemTable& t = *m_c.tablas.TablaEdadEscolaridad;
            const QString ref = celda(kEdadEscolaridad, kPrimeraFila + d.primeraLinea + i, columnaDe(t, s.campo));
            return {(negativo ? QStringLiteral("=-") : QStringLiteral("=")) + ref, negativo ? -v : v};
        }
        const MemTable& a = *m_c.tablas.TablaAutorizaciones;
        // The last data row of Autorizaciones: 10 rows give row 11. An empty or closed table still
        // gives a one-row range, row 2.
        const int ultima = kPrimeraFila + std::max(a.isOpen() ? a.rowCount() : 0, 1) - 1;
        // The formula sums the series field over Autorizaciones rows whose TipoServicio equals the
        // category's code. The cached value is the series' own number.
        return {QStringLiteral("=SUMIF(%1,%2,%3)")
                    .arg(rango(kAutorizaciones, kPrimeraFila, ultima, columnaDe(a, QStringLiteral("TipoServicio"))))
                    .arg(tipos.value(i).codigo)
                    .arg(rango(kAutorizaciones, kPrimeraFila, ultima, columnaDe(a, s.campo))),
                v};
    }

    // Writes the chart's numbers from row `fila` and the chart beside them;
    // returns the row after the block.
    int grafica(lxw_worksheet* ws, const DatosGrafica& d, int fila)
    {
        // The service types are needed only for the SUMIF form, that is, for charts that do not
        // read Edad y Escolaridad.
        const QList<TipoServicioGrafica> tipos =
            d.primeraLinea < 0 ? tiposServicio(*m_c.tablas.TablaAutorizaciones, *m_c.tablas.TablaServicios)
                               : QList<TipoServicioGrafica>();
        const bool piramide = d.tipo == DatosGrafica::Tipo::Piramide;
        const int n = int(d.categorias.size());
        // Block layout: the caption row holds the category title in column 0 and one series name
        // per column from 1. Category i then occupies row fila+1+i.
        m_book.check(worksheet_write_string(ws, lxw_row_t(fila), 0, utf8(d.ejeCategorias).constData(),
                                            m_book.captionFormat()));
        for (int s = 0; s < d.series.size(); ++s)
            m_book.check(worksheet_write_string(ws, lxw_row_t(fila), lxw_col_t(s + 1),
                                                utf8(d.series[s].nombre).constData(), m_book.captionFormat()));
        for (int i = 0; i < n; ++i) {
            const lxw_row_t r = lxw_row_t(fila + 1 + i);
            m_book.check(worksheet_write_string(ws, r, 0, utf8(d.categorias[i]).constData(), nullptr));
            for (int s = 0; s < d.series.size(); ++s) {
                const Numero x = numero(d, d.series[s], i, tipos);
                // A formula is written with its cached result, so a reader that does not
                // recalculate still shows the number.
                m_book.check(worksheet_write_formula_num(ws, r, lxw_col_t(s + 1), utf8(x.formula).constData(),
                                                         piramide ? m_absoluto : nullptr, x.valor));
            }
        }
        if (n > 0) {
            const uint8_t tipo = piramide ? LXW_CHART_BAR
                                 : d.tipo == DatosGrafica::Tipo::BarrasApiladas ? LXW_CHART_COLUMN_STACKED
                                                                                : LXW_CHART_COLUMN;
            lxw_chart* chart = workbook_add_chart(m_book.workbook(), tipo);
            // A chart or series that cannot be allocated fails the book through m_book.fail.
            if (!chart)
                m_book.fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
            const QByteArray hoja = utf8(kGraficas);
            for (int s = 0; s < d.series.size(); ++s) {
                lxw_chart_series* serie = chart_add_series(chart, nullptr, nullptr);
                if (!serie)
                    m_book.fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
                // Categories, values and the series name all come from the block's cells, so the
                // chart changes if those cells are edited.
                chart_series_set_categories(serie, hoja.constData(), lxw_row_t(fila + 1), 0, lxw_row_t(fila + n), 0);
                chart_series_set_values(serie, hoja.constData(), lxw_row_t(fila + 1), lxw_col_t(s + 1),
                                        lxw_row_t(fila + n), lxw_col_t(s + 1));
                chart_series_set_name_range(serie, hoja.constData(), lxw_row_t(fila), lxw_col_t(s + 1));
                lxw_chart_fill relleno{};
                // The alpha byte is masked off, and each category gets the same colour as in the
                // Qt charts.
                relleno.color = lxw_color_t(colorCategoria(d.series[s].categoria).rgb() & 0xFFFFFF);
                chart_series_set_fill(serie, &relleno);
                chart_series_set_labels(serie);
                if (piramide)
                    chart_series_set_labels_num_format(serie, "#,##0;#,##0");
            }
            // Full overlap lays the pyramid's two bar series on one line per category, one to each
            // side of zero, and stacks the columns in stacked charts.
            if (piramide || d.tipo == DatosGrafica::Tipo::BarrasApiladas)
                chart_set_series_overlap(chart, 100);
            if (piramide) {
                chart_set_series_gap(chart, 10);
                chart_axis_set_num_format(chart->y_axis, "#,##0;#,##0");
                // The category labels sit at the low end of the axis, at the left edge, instead of
                // on the zero line in the middle of the pyramid.
                chart_axis_set_label_position(chart->x_axis, LXW_CHART_AXIS_LABEL_POSITION_LOW);
            }
            const QByteArray titulo = utf8(d.nombre + QLatin1Char('\n') + m_c.titulo);
            chart_title_set_name(chart, titulo.constData());
            const QByteArray ejeX = utf8(d.ejeCategorias), ejeY = utf8(d.ejeValores);
            chart_axis_set_name(chart->x_axis, ejeX.constData());
            chart_axis_set_name(chart->y_axis, ejeY.constData());
            chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
            lxw_chart_options opciones{};
            opciones.x_scale = 1.6;
            opciones.y_scale = 1.4;
            // The chart is anchored on the block's caption row, one blank column after the last
            // series column.
            m_book.check(worksheet_insert_chart_opt(ws, lxw_row_t(fila), lxw_col_t(d.series.size() + 2), chart, &opciones));
        } else {
            // A chart with no categories gets a note in place of an empty chart.
            m_book.check(worksheet_write_string(ws, lxw_row_t(fila + 1), 0, "Sin datos", nullptr));
        }
        // At least 23 rows are reserved so the next block starts below the inserted chart, while
        // long category lists use their own length plus 3.
        return fila + std::max(n + 3, 23);
    }

    const ContenidoInforme& m_c;
    XlsxBook m_book;
    lxw_format* m_titulo = nullptr;
    lxw_format* m_fecha = nullptr;
    lxw_format* m_absoluto = nullptr;
};

}  // namespace

std::unique_ptr<RowSource> filasTabla(const DataSet& tabla, const QList<AnchoColumna>& anchos)
{
    auto f = std::make_unique<FilasTabla>();
    f->tabla = &tabla;
    for (const FieldDef& campo : tabla.fields()) {
        // Each field starts as an auto-fitted column. A width given in anchos, matched
        // case-insensitively, fixes it, and a later match overrides an earlier one.
        ExportColumn c{campo.name, campo.type, 0, true};
        for (const AnchoColumna& a : anchos)
            if (a.campo.compare(campo.name, Qt::CaseInsensitive) == 0) {
                c.width = a.ancho;
                c.fitsContent = false;
            }
        f->cols.append(c);
    }
    return f;
}

QStringList hojasInforme()
{
    // This is the same order in which escribirLibroInforme adds the sheets.
    return {kAlumnos, kAutorizaciones, kServicios, kEdadEscolaridad, kGraficas};
}

void comprobarContenidoInforme(const ContenidoInforme& c)
{
    const TablasResumen& t = c.tablas;
    // The row source and all three tables must exist, and Edad y Escolaridad must be open with
    // rows. Autorizaciones and Servicios may be empty.
    if (!c.alumnos || !t.TablaAutorizaciones || !t.TablaServicios || !t.TablaEdadEscolaridad ||
        !t.TablaEdadEscolaridad->isOpen() || t.TablaEdadEscolaridad->rowCount() == 0)
        throw Error(QStringLiteral("No hay informe que guardar: ejecute \"Resumir\" primero."));
}

void escribirLibroInforme(const ContenidoInforme& c, const QString& ruta)
{
    const TablasResumen& t = c.tablas;
    comprobarContenidoInforme(c);
    Libro libro(c, ruta);
    libro.hoja(kAlumnos, *c.alumnos);
    // The row source built by filasTabla is a temporary that lives until this statement ends,
    // which covers the whole hoja call.
    libro.hoja(kAutorizaciones, *filasTabla(*t.TablaAutorizaciones, anchosColumnas(t.TablaAutorizaciones->objectName())));
    libro.hoja(kServicios, *filasTabla(*t.TablaServicios, anchosColumnas(t.TablaServicios->objectName())));
    libro.hoja(kEdadEscolaridad, *filasTabla(*t.TablaEdadEscolaridad, anchosColumnas(t.TablaEdadEscolaridad->objectName())));
    // The charts sheet comes last, so every formula it writes refers to a sheet that already
    // exists.
    libro.graficas();
    libro.cerrar();
}

}  // namespace cribanel
