#pragma once
// The grid report: pagination and drawing of one page on any paint device.
// The same code draws the preview, the printer's pages and PDF files.
//
// Layout works in report units of 1/1200 inch, independent of the device; the
// painter is scaled to the device's resolution before a page is drawn, so the
// preview shows exactly the pages that print.
//
// Pages are ordered across, then down: a grid wider than the printable width is
// cut into column bands, and pages 1..bands form the top row of pages (the ones
// that carry the title). Columns follow each other on a page while they fit;
// the pages to the right may repeat the first (key) columns. The title and the
// grid may print scaled down so that every column fits across the page. Pagination needs only the row count, the columns and a
// small sample of rows; a page reads only the rows it shows, so memory does not
// grow with the number of rows.
#include "output/printlink.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QVector>
#include <functional>
#include <memory>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace cribanel {

class ReportLayout {
public:
    static constexpr double kUnitsPerInch = 1200.0;

    // `rows` may be null (an empty report); it must outlive the layout.
    ReportLayout(const ReportSettings& settings, const RowSource* rows);
    ~ReportLayout();
    ReportLayout(const ReportLayout&) = delete;
    ReportLayout& operator=(const ReportLayout&) = delete;

    int pageCount() const { return m_pageRows * int(m_bands.size()); }
    int bandCount() const { return int(m_bands.size()); }
    int pageRowCount() const { return m_pageRows; }
    const ReportSettings& settings() const { return m_settings; }
    // The scale the title and the grid print at: 1, or less when the report is
    // fitted to the page width (whole percents, never below kMinFitScale).
    double scale() const { return m_scale; }

    // Full page (no margins: the report draws its own), orientation applied.
    QPageLayout pageLayout() const;
    // Page size in report units.
    QSizeF pageSize() const { return m_page; }

    // Rows shown on a page (0-based page): first row and count.
    std::pair<int, int> rowsOfPage(int page) const;
    // The columns (indexes into RowSource::columns()) printed on a page.
    QList<int> columnsOfPage(int page) const;

    // Draws one page. The painter's coordinates must be report units with the
    // origin at the paper's top-left corner (see beginPage()).
    void paintPage(QPainter& painter, int page, const QDateTime& printedAt) const;
    // Scales an active painter on a device so that it draws in report units.
    static void beginPage(QPainter& painter);

    // Header/footer text with its placeholders replaced.
    static QString expand(const QString& text, int page, int pages, const QDateTime& printedAt);

private:
    struct Column {
        int index;       // in the row source
        double x;        // left edge, from the left margin
        double width;
        bool right;      // numbers align right
    };
    class Glyphs;
    struct PageText;
    QColor shade(const QColor& c) const;
    // Queues the cell's glyphs in `out`, or draws it directly when its text needs font fallback.
    void drawCell(QPainter& p, PageText& out, const QString& text, const Column& c, double left, double top) const;

    ReportSettings m_settings;
    const RowSource* m_rows;
    int m_rowCount = 0;
    QList<ExportColumn> m_columns;
    QFont m_gridFont, m_titleFont, m_bandFont;
    std::unique_ptr<Glyphs> m_glyphs;  // the grid font's glyphs, looked up once per character
    QSizeF m_page;
    QRectF m_content;       // inside the margins
    double m_scale = 1.0;
    QSizeF m_area;          // the content area in unscaled report units
    double m_rowHeight = 0;
    double m_titleHeight = 0;
    double m_padX = 0, m_padY = 0;
    double m_ascent = 0, m_textHeight = 0;
    QVector<QVector<Column>> m_bands;
    int m_firstPageRows = 1;  // rows on the pages of the top row (with the title)
    int m_otherPageRows = 1;  // rows on the other pages
    int m_pageRows = 1;       // number of rows of pages
};

// Renders pages [from, to] (0-based, inclusive) on an active painter of a paged
// device whose page layout is pageLayout(). `progress` is called after each
// page with the number of pages done; returning false stops.
void paintReport(QPainter& painter, QPagedPaintDevice& device, const ReportLayout& layout, int from, int to,
                 const QDateTime& printedAt, const std::function<bool(int)>& progress = {});

// Writes the whole report as a PDF file. Empty on success, else a Spanish message.
QString writeReportPdf(const ReportLayout& layout, const QString& path,
                       const std::function<bool(int)>& progress = {});

// Prepares a printer for the report: paper, orientation, full page, grey output.
void setupPrinter(QPrinter& printer, const ReportLayout& layout);
// Prints pages [from, to] (0-based) on a prepared printer. Empty on success.
QString printReport(QPrinter& printer, const ReportLayout& layout, int from, int to,
                    const std::function<bool(int)>& progress = {});

// What the print dialogs show about the scale: "Escala: 66 %", and the pages
// across when the columns still do not fit on one.
QString scaleDescription(const ReportLayout& layout);

// One page as an image at `dpi` dots per inch, on white paper.
QImage renderPageImage(const ReportLayout& layout, int page, double dpi, const QDateTime& printedAt);

}  // namespace cribanel
