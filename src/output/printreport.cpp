/*
 * Lays out a row source as report pages and paints them to a printer, a PDF file or a preview
 * image. The ReportLayout constructor does all the measuring once: it converts the page setup to
 * report units, sizes the columns, picks the fit-to-width scale, splits the columns into bands
 * across the page and counts the vertical pages. Painting only reads that layout. Pages run band
 * by band within each vertical page, so page p shows the rows of vertical page p / bands and the
 * columns of band p % bands. paintReport drives the pages for both writeReportPdf and printReport,
 * and renderPageImage paints one page.
 */
#include "printreport.h"

#include "grid/columnwidth.h"
#include "ui/idioma.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace cribanel {
namespace {

constexpr double kUnits = ReportLayout::kUnitsPerInch;
constexpr double kScreenPixel = kUnits / 96.0;  // one grid pixel at 96 dpi

// 25400 microns make an inch, so one inch becomes kUnits report units.
double fromMicrons(int um) { return double(um) * kUnits / 25400.0; }

QFont reportFont(const QString& family, double points, bool bold)
{
    QFont f(family);
    // The pixel size is in report units: a point is 1/72 inch, so 8 points become 8/72 of kUnits,
    // and never less than 1.
    f.setPixelSize(qMax(1, qRound(points * kUnits / 72.0)));
    f.setBold(bold);
    // Metrics must not depend on the device, so the preview and the paper agree.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

// A column sized to its content is cut at this width (in grid pixels).
constexpr double kMaxAutoColumnPx = 320;

const QColor kHeaderColor(212, 208, 200);
const QColor kLineColor(128, 128, 128);

// Tabs and line breaks become spaces so that every cell prints on one line.
QString singleLine(QString s)
{
    const auto breaks = [](QChar ch) {
        return ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QLatin1Char('\t');
    };
    if (std::none_of(s.cbegin(), s.cend(), breaks))
        return s;  // no copy
    for (QChar& ch : s)
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QLatin1Char('\t'))
            ch = QLatin1Char(' ');
    return s;
}

}  // namespace

// Grid text is drawn as glyph runs of the grid font: each character's glyph and
// advance are looked up once, and a page's cells go out in one run. This skips
// the general text layout, which costs far more than drawing, for the plain
// single-line texts of a grid. Texts with characters the font lacks (or outside
// the basic plane) take the general path, with font fallback.
class ReportLayout::Glyphs {
public:
    // There is one slot per basic-plane code unit, all kUnknown at first, so each character is
    // looked up in the font only once. The ellipsis is the single ellipsis character when the font
    // has it, and three dots otherwise.
    explicit Glyphs(const QFont& font) : raw(QRawFont::fromFont(font)), m_index(0x10000, kUnknown), m_advance(0x10000, 0)
    {
        if (raw.isValid()) {
            m_ellipsis = {QChar(0x2026)};
            if (!lookup(0x2026))
                m_ellipsis = QStringLiteral("...");
        }
    }

    // Glyphs and advances of `s`; false when some character needs another font.
    bool shape(const QString& s, QVector<quint32>& glyphs, QVector<double>& advances, double& width)
    {
        glyphs.clear();
        advances.clear();
        width = 0;
        if (!raw.isValid())
            return false;
        // A single character the cache cannot draw makes shape return false with glyphs and
        // advances only partly filled. The caller then takes the general text path.
        for (const QChar ch : s) {
            const char16_t u = ch.unicode();
            if (!lookup(u))
                return false;
            glyphs.append(m_index[u]);
            advances.append(m_advance[u]);
            width += m_advance[u];
        }
        return true;
    }
    const QString& ellipsis() const { return m_ellipsis; }

    QRawFont raw;

private:
    // kUnknown marks a code unit that has not been looked up yet; kMissing marks one the font
    // cannot draw on its own.
    static constexpr quint32 kUnknown = 0xFFFFFFFFu;
    static constexpr quint32 kMissing = 0xFFFFFFFEu;
    bool lookup(char16_t u)
    {
        quint32& g = m_index[u];
        if (g == kUnknown) {
            const QChar ch(u);
            quint32 gi = 0;
            int n = 1;
            // Surrogate halves, control and format characters, and any character mapped to glyph 0
            // other than a space count as missing, so they go through the fallback path.
            if (ch.isSurrogate() || ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format
                || !raw.glyphIndexesForChars(&ch, 1, &gi, &n) || n != 1 || (gi == 0 && !ch.isSpace())) {
                g = kMissing;
            } else {
                QPointF adv;
                // Design metrics keep the advances independent of hinting, which matches the
                // unhinted report font.
                raw.advancesForGlyphIndexes(&gi, &adv, 1, QRawFont::UseDesignMetrics);
                g = gi;
                m_advance[u] = float(adv.x());
            }
        }
        return g != kMissing;
    }
    std::vector<quint32> m_index;
    std::vector<float> m_advance;
    QString m_ellipsis;
};

// Holds the glyphs and positions of a page's cells, gathered for a single run. cellGlyphs and
// cellAdvances are scratch buffers reused for each cell.
struct ReportLayout::PageText {
    QVector<quint32> glyphs;
    QVector<QPointF> positions;
    QVector<quint32> cellGlyphs;
    QVector<double> cellAdvances;
};

ReportLayout::~ReportLayout() = default;

ReportLayout::ReportLayout(const ReportSettings& settings, const RowSource* rows)
    : m_settings(settings), m_rows(rows)
{
    const PageSetup& ps = m_settings.page;
    // The page and the content rectangle are in report units; the content is the page minus the
    // four margins.
    m_page = QSizeF(fromMicrons(ps.pageWidth()), fromMicrons(ps.pageHeight()));
    m_content = QRectF(QPointF(fromMicrons(ps.marginLeft), fromMicrons(ps.marginTop)),
                       QPointF(m_page.width() - fromMicrons(ps.marginRight),
                               m_page.height() - fromMicrons(ps.marginBottom)));
    // If the margins leave almost nothing, the content still gets at least 16 grid pixels of width
    // and height.
    if (m_content.width() < kScreenPixel * 16)
        m_content.setWidth(kScreenPixel * 16);
    if (m_content.height() < kScreenPixel * 16)
        m_content.setHeight(kScreenPixel * 16);

    m_gridFont = reportFont(QStringLiteral("Tahoma"), 8, false);
    m_glyphs = std::make_unique<Glyphs>(m_gridFont);
    m_bandFont = reportFont(QStringLiteral("Tahoma"), 8, false);
    m_titleFont = reportFont(m_settings.title.fontFamily, m_settings.title.fontPointSize, m_settings.title.fontBold);

    const QFontMetricsF fm(m_gridFont);
    m_padX = 3 * kScreenPixel;
    m_padY = 2 * kScreenPixel;
    m_textHeight = fm.height();
    m_ascent = fm.ascent();
    // The row height is rounded up to a whole unit.
    m_rowHeight = std::ceil(m_textHeight + 2 * m_padY);

    // A null row source leaves no rows and no columns. The layout then has one empty band, and its
    // pages show only the title and the page bands.
    if (m_rows) {
        m_rowCount = qMax(0, m_rows->rowCount());
        m_columns = m_rows->columns();
    }

    // Column widths at full size: the widest of the caption and the values in
    // the report's font (measured as the cells are drawn, so that what fits
    // here fits there); a width the user set on the grid is kept.
    QVector<quint32> measuredGlyphs;
    QVector<double> measuredAdvances;
    // Measures a text the way drawCell draws it: the glyph-run width when the cache covers every
    // character, and the font-metrics width otherwise.
    const auto measure = [&](const QString& text) {
        double w = 0;
        const QString t = singleLine(text);
        return m_glyphs->shape(t, measuredGlyphs, measuredAdvances, w) ? w : fm.horizontalAdvance(t);
    };
    const ColumnWidthRule rule{2 * m_padX + kScreenPixel, 0, 16 * kScreenPixel, kMaxAutoColumnPx * kScreenPixel};
    // A negative result from widestText means the source offers no widest text, so the column is
    // measured over the rows that widthSampleRows returns.
    const auto widestValue = [&](int c) {
        const double w = m_rows->widestText(c, measure);
        if (w >= 0)
            return w;
        double sampled = 0;
        for (int r : widthSampleRows(m_rowCount))
            sampled = qMax(sampled, measure(m_rows->text(r, c)));
        return sampled;
    };
    QVector<double> widths;
    double total = 0;
    for (int c = 0; c < m_columns.size(); ++c) {
        const ExportColumn& col = m_columns.at(c);
        // A width the user set, in grid pixels, is converted to report units. A column with no
        // width, or one marked to fit its content, is measured instead.
        const double w = col.width > 0 && !col.fitsContent
                             ? col.width * kScreenPixel
                             : fitColumnWidth(measure(col.caption), widestValue(c), rule);
        widths.append(w);
        total += w;
    }

    // The scale: the whole report shrinks until every column fits across the
    // page, in whole percents and not below the legible minimum.
    if (ps.fitToWidth && total > m_content.width()) {
        // Example: if the total is 1.6 times the content width, floor(62.5) gives 62 and a scale
        // of 0.62. If it is three times the width, 33 is raised to the 0.5 minimum. The 1e-9 keeps
        // an exact ratio such as 50 from flooring to 49.
        const double percent = std::floor(100.0 * m_content.width() / total + 1e-9);
        m_scale = qMax(kMinFitScale, percent / 100.0);
    }
    // Layout works at full size on an area that the scale enlarges.
    m_area = m_content.size() / m_scale;

    if (!m_settings.title.text.isEmpty()) {
        const QFontMetricsF tm(m_titleFont);
        const QRectF r = tm.boundingRect(QRectF(0, 0, m_area.width() - 2 * m_padX, 1e9),
                                         int(Qt::TextWordWrap | Qt::AlignLeft), m_settings.title.text);
        // Two vertical paddings go above and below the wrapped text, and the height is at least
        // one line of the title font.
        m_titleHeight = std::ceil(qMax(r.height(), tm.height()) + 4 * m_padY);
        // A title of many lines leaves room for rows; what does not fit is cut.
        m_titleHeight = qMin(m_titleHeight, std::floor(m_area.height() / 2));
    }

    // Bands of columns: each page across takes the next columns while they
    // fit; the pages to the right start with the key columns when asked to.
    const double room = m_area.width() + 0.5;
    // No column is wider than the area, so every band can hold its first new column. room adds
    // half a unit of tolerance.
    for (double& w : widths)
        w = qMin(w, m_area.width());
    const int keys = ps.repeatKeyColumns ? qMax(0, ps.keyColumns) : 0;
    int next = 0;
    while (next < m_columns.size()) {
        QVector<Column> band;
        double x = 0;
        if (!m_bands.isEmpty()) {
            // As many of the key columns as leave room for the next column.
            int k = qMin(keys, next);
            double kw = 0;
            for (int i = 0; i < k; ++i)
                kw += widths.at(i);
            // Key columns are dropped from the right end until the next column fits after them.
            // Example: keys of 40 and 30, next column 50, room 100: 120 does not fit, so the key
            // of width 30 goes and 40 + 50 is laid out.
            while (k > 0 && kw + widths.at(next) > room)
                kw -= widths.at(--k);
            for (int i = 0; i < k; ++i) {
                band.append(Column{i, x, widths.at(i), isNumeric(m_columns.at(i).type)});
                x += widths.at(i);
            }
        }
        // The do-while always takes at least one new column, so every band moves next forward and
        // the loop ends.
        do {
            band.append(Column{next, x, widths.at(next), isNumeric(m_columns.at(next).type)});
            x += widths.at(next);
            ++next;
        } while (next < m_columns.size() && x + widths.at(next) <= room);
        m_bands.append(band);
    }
    // With no columns, one empty band is kept, so the page arithmetic never divides by zero.
    if (m_bands.isEmpty())
        m_bands.append(QVector<Column>());

    // Rows per page, and the rows of pages (the last one may hold only the
    // empty footer band of the grid).
    const double avail = m_area.height();
    // One row height is kept for the column headers, and the first page also makes room for the
    // title. Example: area 100, rows 10, title 20 give 7 rows on the first page and 9 on the
    // others.
    m_firstPageRows = qMax(1, int((avail - m_titleHeight - m_rowHeight) / m_rowHeight));
    m_otherPageRows = qMax(1, int((avail - m_rowHeight) / m_rowHeight));
    qint64 pages;
    double used;
    // used is the height taken on the last vertical page. With 20 rows in that example: 13 remain,
    // 2 more pages, 4 rows on the last, so used is 50.
    if (m_rowCount <= m_firstPageRows) {
        pages = 1;
        used = m_titleHeight + m_rowHeight * (m_rowCount + 1);
    } else {
        const qint64 rest = qint64(m_rowCount) - m_firstPageRows;
        const qint64 more = (rest + m_otherPageRows - 1) / m_otherPageRows;
        pages = 1 + more;
        const qint64 last = rest - (more - 1) * m_otherPageRows;
        used = m_rowHeight * double(last + 1);
    }
    // When the grid's footer band does not fit below the last rows, it gets a page of its own. For
    // example, 7 rows use 100 of 100, and 110 exceeds 100.5.
    if (used + m_rowHeight > avail + 0.5)
        ++pages;
    // The vertical page count is capped so that, multiplied by the band count, it still fits in an
    // int.
    const qint64 maxRows = std::numeric_limits<int>::max() / qMax<qint64>(1, m_bands.size());
    m_pageRows = int(qMin(pages, maxRows));
}

QPageLayout ReportLayout::pageLayout() const
{
    // The margins are zero because the layout draws from the paper edge and places the margins
    // itself.
    return QPageLayout(pageSizeForPaper(m_settings.page.paperCode), m_settings.page.orientation, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

std::pair<int, int> ReportLayout::rowsOfPage(int page) const
{
    // Pages go across the bands first. With 3 bands, page 7 is vertical page 2, band 1, and its
    // rows start after the first page's rows and one other page's rows.
    const int vr = page / int(m_bands.size());
    qint64 first = vr == 0 ? 0 : m_firstPageRows + qint64(vr - 1) * m_otherPageRows;
    const int capacity = vr == 0 ? m_firstPageRows : m_otherPageRows;
    // first and count are clamped to the row count, so a footer-only page gets a count of 0.
    first = qMin<qint64>(first, m_rowCount);
    const qint64 count = qMin<qint64>(capacity, m_rowCount - first);
    return {int(first), int(count)};
}

QList<int> ReportLayout::columnsOfPage(int page) const
{
    QList<int> out;
    for (const Column& c : m_bands.at(page % int(m_bands.size())))
        out.append(c.index);
    return out;
}

QColor ReportLayout::shade(const QColor& c) const
{
    if (!m_settings.page.grayShading)
        return c;
    // qGray combines red, green and blue into one grey level.
    const int g = qGray(c.rgb());
    return QColor(g, g, g);
}

void ReportLayout::beginPage(QPainter& painter)
{
    // Maps report units to device units from the device's logical dpi, so the same layout works
    // for the printer and for the PDF.
    const double dpi = painter.device()->logicalDpiX();
    painter.resetTransform();
    painter.scale(dpi / kUnits, painter.device()->logicalDpiY() / kUnits);
    // Lines and fills are drawn without antialiasing, and text with it.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
}

QString ReportLayout::expand(const QString& text, int page, int pages, const QDateTime& printedAt)
{
    // Without a bracket the text is returned unchanged. page is 1-based, as paintPage passes it.
    if (!text.contains(QLatin1Char('[')))
        return text;
    // The date and time printed are Spanish whatever the machine's locale.
    const QLocale locale = localeFechas();
    // English placeholders are first rewritten as the Spanish ones, so both forms are expanded.
    QString s = withSpanishPlaceholders(text);
    s.replace(QString::fromUtf8(kPhDateTimePrinted), locale.toString(printedAt, QLocale::ShortFormat));
    s.replace(QString::fromUtf8(kPhDatePrinted), locale.toString(printedAt.date(), QLocale::ShortFormat));
    s.replace(QString::fromUtf8(kPhTimePrinted), locale.toString(printedAt.time(), QLocale::ShortFormat));
    s.replace(QString::fromUtf8(kPhPageNumber), QString::number(page));
    s.replace(QString::fromUtf8(kPhTotalPages), QString::number(pages));
    return s;
}

void ReportLayout::drawCell(QPainter& p, PageText& out, const QString& raw, const Column& c, double left,
                            double top) const
{
    if (raw.isEmpty())
        return;
    // A cell no wider than its padding gets no text.
    const double room = c.width - 2 * m_padX;
    if (room <= 0)
        return;
    // The text line is centred vertically in the row, and the baseline sits one ascent below the
    // line's top.
    const double baseline = top + (m_rowHeight - m_textHeight) / 2 + m_ascent;
    QString t = singleLine(raw);
    double w = 0;
    if (m_glyphs->shape(t, out.cellGlyphs, out.cellAdvances, w)) {
        int n = int(out.cellGlyphs.size());
        // Trailing glyphs are dropped until the text plus the ellipsis fits. If even the ellipsis
        // alone does not fit, the cut text is left without it.
        if (w > room) {
            QVector<quint32> eg;
            QVector<double> ea;
            double ew = 0;
            m_glyphs->shape(m_glyphs->ellipsis(), eg, ea, ew);
            while (n > 0 && w + ew > room)
                w -= out.cellAdvances.at(--n);
            out.cellGlyphs.resize(n);
            out.cellAdvances.resize(n);
            if (ew <= room) {
                out.cellGlyphs += eg;
                out.cellAdvances += ea;
                w += ew;
            }
        }
        // Numeric columns, marked by c.right, end at the right padding; the others start after the
        // left padding.
        double x = c.right ? left + c.x + c.width - m_padX - w : left + c.x + m_padX;
        // Whole report units (1/1200 inch) are finer than any printer needs and
        // keep the PDF's glyph positions short.
        const double y = std::round(baseline);
        for (int i = 0; i < out.cellGlyphs.size(); ++i) {
            out.glyphs.append(out.cellGlyphs.at(i));
            out.positions.append(QPointF(std::round(x), y));
            x += out.cellAdvances.at(i);
        }
        // Glyph-run text is only collected here; paintPage draws the page's whole run at once.
        return;
    }
    // Fallback for characters the cache cannot draw: font metrics elide the text, and the painter
    // draws it at once, with font fallback.
    const QFontMetricsF fm(m_gridFont);
    w = fm.horizontalAdvance(t);
    if (w > room) {
        t = fm.elidedText(t, Qt::ElideRight, room);
        w = fm.horizontalAdvance(t);
    }
    const double x = c.right ? left + c.x + c.width - m_padX - w : left + c.x + m_padX;
    p.setFont(m_gridFont);
    p.setPen(Qt::black);
    p.drawText(QPointF(x, baseline), t);
}

void ReportLayout::paintPage(QPainter& p, int page, const QDateTime& printedAt) const
{
    // Page numbers are 0-based, and a page out of range draws nothing.
    if (page < 0 || page >= pageCount())
        return;
    const PageSetup& ps = m_settings.page;
    const int bands = int(m_bands.size());
    const int vr = page / bands;
    const QVector<Column>& cols = m_bands.at(page % bands);
    const int pages = pageCount();

    auto bandTexts = [&](const QRectF& r, const QString& l, const QString& c, const QString& rt) {
        if (l.isEmpty() && c.isEmpty() && rt.isEmpty())
            return;
        p.setFont(m_bandFont);
        p.setPen(Qt::black);
        const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
        // Each of the three texts is drawn across the whole band with its own alignment, after its
        // placeholders are expanded.
        p.drawText(r, flags | Qt::AlignLeft, expand(l, page + 1, pages, printedAt));
        p.drawText(r, flags | Qt::AlignHCenter, expand(c, page + 1, pages, printedAt));
        p.drawText(r, flags | Qt::AlignRight, expand(rt, page + 1, pages, printedAt));
    };

    // Page header band: from the header distance down to the top margin.
    const QRectF headerBand(QPointF(m_content.left(), fromMicrons(ps.headerDistance)),
                            QPointF(m_content.right(), m_content.top()));
    bandTexts(headerBand, ps.headerLeft, ps.headerCenter, ps.headerRight);

    // The title and the grid, at the report's scale, from the top-left corner of the margins.
    p.save();
    p.translate(m_content.topLeft());
    p.scale(m_scale, m_scale);
    const double left = 0;
    // A quarter point on paper, and at least one device pixel so that the preview shows every line.
    const double devicePerUnit = qAbs(p.transform().m11());
    // The quarter point is divided by the scale because the painter scales it back up, so the
    // printed line keeps its width.
    const double lineWidth = qMax(kUnits / 300.0 / m_scale, devicePerUnit > 0 ? 1.0 / devicePerUnit : 0.0);
    double y = 0;
    // The title shows only on the first vertical page, above the columns of every band.
    if (vr == 0 && m_titleHeight > 0) {
        const QRectF r(left, y, m_area.width(), m_titleHeight);
        if (!m_settings.title.transparent)
            p.fillRect(r, shade(m_settings.title.color));
        p.setFont(m_titleFont);
        p.setPen(Qt::black);
        p.drawText(r.adjusted(m_padX, 2 * m_padY, -m_padX, -2 * m_padY),
                   int(m_settings.title.alignment | Qt::AlignVCenter | Qt::TextWordWrap), m_settings.title.text);
        y += m_titleHeight;
    }

    if (!cols.isEmpty()) {
        const double tableWidth = cols.constLast().x + cols.constLast().width;
        const auto [first, count] = rowsOfPage(page);
        // Only the last vertical page closes the grid with its footer band.
        const bool lastPageRow = vr == m_pageRows - 1;
        const double tableTop = y;
        const QColor headerColor = shade(kHeaderColor);

        // Column headers.
        p.fillRect(QRectF(left, y, tableWidth, m_rowHeight), headerColor);
        PageText text;
        // Twelve glyphs are reserved per cell, headers included.
        text.glyphs.reserve((count + 1) * cols.size() * 12);
        text.positions.reserve((count + 1) * cols.size() * 12);
        for (const Column& c : cols)
            drawCell(p, text, m_columns.at(c.index).caption, c, left, y);
        y += m_rowHeight;

        // Rows, as the grid displays them.
        for (int r = first; r < first + count; ++r) {
            for (const Column& c : cols)
                drawCell(p, text, m_rows->text(r, c.index), c, left, y);
            y += m_rowHeight;
        }
        const double rowsBottom = y;
        // Every glyph-run cell of the page goes out in this one draw call, after the fallback
        // texts, which were drawn as they came.
        if (!text.glyphs.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(m_glyphs->raw);
            run.setGlyphIndexes(text.glyphs);
            run.setPositions(text.positions);
            p.setPen(Qt::black);
            p.drawGlyphRun(QPointF(0, 0), run);
        }

        // The grid's footer band, once after the last row.
        double bottom = rowsBottom;
        if (lastPageRow) {
            p.fillRect(QRectF(left, y, tableWidth, m_rowHeight), headerColor);
            bottom += m_rowHeight;
        }

        QVector<QLineF> lines;
        lines.reserve(count + cols.size() + 6);
        // A horizontal line is drawn every row height, from the top of the headers to the bottom,
        // footer band included.
        for (double ly = tableTop; ly <= bottom + 0.5; ly += m_rowHeight)
            lines.append(QLineF(left, ly, left + tableWidth, ly));
        lines.append(QLineF(left, tableTop, left, bottom));
        for (const Column& c : cols)
            lines.append(QLineF(left + c.x + c.width, tableTop, left + c.x + c.width, lastPageRow ? rowsBottom : bottom));
        if (lastPageRow)
            lines.append(QLineF(left + tableWidth, rowsBottom, left + tableWidth, bottom));
        QPen pen(shade(kLineColor));
        pen.setWidthF(lineWidth);
        p.setPen(pen);
        p.drawLines(lines);
    }

    // Back in page units, so the footer band is placed unscaled, like the header band.
    p.restore();

    // Page footer band: from the bottom margin down to the footer distance.
    const QRectF footerBand(QPointF(m_content.left(), m_content.bottom()),
                            QPointF(m_content.right(), m_page.height() - fromMicrons(ps.footerDistance)));
    bandTexts(footerBand, ps.footerLeft, ps.footerCenter, ps.footerRight);
}

void paintReport(QPainter& painter, QPagedPaintDevice& device, const ReportLayout& layout, int from, int to,
                 const QDateTime& printedAt, const std::function<bool(int)>& progress)
{
    // The range is clamped to the existing pages; an empty range paints nothing.
    from = qMax(0, from);
    to = qMin(layout.pageCount() - 1, to);
    for (int page = from; page <= to; ++page) {
        // newPage comes before every page except the first, since the device starts on a blank
        // first page.
        if (page > from)
            device.newPage();
        painter.save();
        ReportLayout::beginPage(painter);
        layout.paintPage(painter, page, printedAt);
        painter.restore();
        // progress receives the number of pages painted so far. Returning false stops the run
        // after the current page.
        if (progress && !progress(page - from + 1))
            break;
    }
}

QString writeReportPdf(const ReportLayout& layout, const QString& path, const std::function<bool(int)>& progress)
{
    const QString failed = QStringLiteral("No se pudo escribir el archivo \"%1\".").arg(path);
    // QSaveFile writes to a temporary file, so the target changes only on commit; a failure or a
    // cancel leaves it as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed + QLatin1Char('\n') + file.errorString();
    bool completed = true;
    {
        QPdfWriter writer(&file);
        // A resolution of kUnits dots per inch makes one device unit equal one report unit.
        writer.setResolution(int(kUnits));
        writer.setPageLayout(layout.pageLayout());
        writer.setTitle(layout.settings().title.text);
        writer.setCreator(QStringLiteral("Cribanel"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return failed;
        }
        paintReport(painter, writer, layout, 0, layout.pageCount() - 1, QDateTime::currentDateTime(),
                    [&](int done) { return completed = !progress || progress(done); });
        painter.end();
    }
    if (!completed) {
        file.cancelWriting();
        return QStringLiteral("Se canceló la creación del PDF.");
    }
    if (!file.commit())
        return failed + QLatin1Char('\n') + file.errorString();
    return QString();
}

void setupPrinter(QPrinter& printer, const ReportLayout& layout)
{
    // Full-page mode puts the origin at the paper edge; the layout places the margins itself.
    printer.setFullPage(true);
    printer.setPageSize(pageSizeForPaper(layout.settings().page.paperCode));
    printer.setPageOrientation(layout.settings().page.orientation);
    printer.setColorMode(layout.settings().page.grayShading ? QPrinter::GrayScale : QPrinter::Color);
    printer.setDocName(layout.settings().title.text.isEmpty() ? QStringLiteral("Cribanel") : layout.settings().title.text);
    printer.setCreator(QStringLiteral("Cribanel"));
    // A range of 0 to 0 means no range, so every page prints unless the print dialog sets one.
    printer.setFromTo(0, 0);
}

QString printReport(QPrinter& printer, const ReportLayout& layout, int from, int to,
                    const std::function<bool(int)>& progress)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("No se pudo iniciar la impresión en \"%1\".").arg(printer.printerName());
    paintReport(painter, printer, layout, from, to, QDateTime::currentDateTime(), progress);
    painter.end();
    // The printer state is checked once painting has ended.
    if (printer.printerState() == QPrinter::Error)
        return QStringLiteral("La impresora \"%1\" informó un error.").arg(printer.printerName());
    return QString();
}

QString scaleDescription(const ReportLayout& layout)
{
    // Example: a scale of 0.62 and 3 bands give "Escala: 62 %; 3 páginas a lo ancho".
    QString text = QStringLiteral("Escala: %1 %").arg(qRound(layout.scale() * 100));
    if (layout.bandCount() > 1)
        text += QStringLiteral("; %1 páginas a lo ancho").arg(layout.bandCount());
    return text;
}

QImage renderPageImage(const ReportLayout& layout, int page, double dpi, const QDateTime& printedAt)
{
    const QSizeF size = layout.pageSize() * (dpi / ReportLayout::kUnitsPerInch);
    // The image covers the whole page at the given dpi, at least 1 by 1 pixel, on white.
    QImage image(qMax(1, qRound(size.width())), qMax(1, qRound(size.height())), QImage::Format_RGB32);
    image.fill(Qt::white);
    // An inch is 0.0254 m, so 96 dpi becomes 3780 dots per metre.
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    QPainter painter(&image);
    // Report units are mapped to image pixels at the given dpi here rather than through beginPage.
    painter.scale(dpi / ReportLayout::kUnitsPerInch, dpi / ReportLayout::kUnitsPerInch);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    layout.paintPage(painter, page, printedAt);
    painter.end();
    return image;
}

}  // namespace cribanel
