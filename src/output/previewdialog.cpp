/*
 * Shows the report one page at a time in a modal preview and drives printing and PDF export from
 * it. relayout rebuilds the ReportLayout from the link's settings and rows. render then draws only
 * the current page into m_image, which the private PageView paints by reference inside a scroll
 * area. The page and zoom controls all lead to setCurrentPage and setZoom; these resync the
 * toolbar widgets under signal blockers and re-render. Printing and PDF saving share progressFor,
 * whose callback reports progress and reads cancellation.
 */
#include "previewdialog.h"

#include "ui/uiservices.h"
#include "output/previewsetup.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace cribanel {
namespace {

constexpr int kViewMargin = 12;  // grey border around the page on screen

// Paints the dialog's current page image over a grey background, centred horizontally, with a dark
// rectangle behind it as a shadow. It holds a reference to the dialog's image, so each new render
// is seen on the next paint without handing anything over.
class PageView : public QWidget {
public:
    PageView(const QImage& image, QWidget* parent) : QWidget(parent), m_image(image)
    {
        setObjectName(QStringLiteral("pageView"));
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(128, 128, 128));
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter p(this);
        const QSizeF size = m_image.deviceIndependentSize();
        // x centres the page but never drops below the margin: a 900-pixel view and a 600-pixel
        // page give x = 150, while a view narrower than page plus margins pins x at 12; y always
        // sits at the top margin.
        const QPointF at(qMax<qreal>(kViewMargin, (width() - size.width()) / 2), kViewMargin);
        // The shadow is drawn first, 3 pixels right and down, so the page covers all of it except
        // a strip along its right and bottom edges.
        p.fillRect(QRectF(at + QPointF(3, 3), size), QColor(64, 64, 64));
        p.drawImage(at, m_image);
    }

private:
    const QImage& m_image;
};

// A small printer, for systems without an icon theme.
QIcon printerIcon()
{
    // Drawn on a transparent 32×32 pixmap and used by the print action as the fallback when
    // QIcon::fromTheme finds no document-print icon.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 14, 10));                                   // paper in
    p.setBrush(QColor(150, 150, 150));
    p.drawRoundedRect(QRectF(3, 12, 26, 12), 2, 2);                     // body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 20, 16, 9));                                   // paper out
    p.drawLine(QPointF(11, 23.5), QPointF(21, 23.5));
    p.drawLine(QPointF(11, 26.5), QPointF(19, 26.5));
    p.end();
    return QIcon(pm);
}

}  // namespace

// Builds the toolbar, the scroll area and the layout, and calls relayout last. relayout and render
// use the page box, the pages label, the viewport and the view, so these must already exist.
TReportPreview::TReportPreview(ReportLink& link, QWidget* parent)
    : QDialog(parent), m_link(link), m_openedAt(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("VistaPreliminar"));
    setWindowTitle(QStringLiteral("Vista preliminar"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("previewTools"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actPrint = bar->addAction(QIcon::fromTheme(QStringLiteral("document-print"), printerIcon()), QStringLiteral("&Imprimir..."));
    actPrint->setShortcut(QKeySequence::Print);
    // The three file actions run through guarded with this dialog; navigation and zoom are
    // connected directly.
    connect(actPrint, &QAction::triggered, this, [this] { guarded(this, [this] { printPages(); }); });
    actPdf = bar->addAction(QIcon::fromTheme(QStringLiteral("document-save-as"), style()->standardIcon(QStyle::SP_DriveFDIcon)),
                            QStringLiteral("Guardar &PDF..."));
    actPdf->setShortcut(QKeySequence::Save);
    connect(actPdf, &QAction::triggered, this, [this] { guarded(this, [this] { savePdf(); }); });
    actSetup = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("&Configurar página..."));
    connect(actSetup, &QAction::triggered, this, [this] { guarded(this, [this] { pageSetup(); }); });
    bar->addSeparator();

    auto* actFirst = bar->addAction(style()->standardIcon(QStyle::SP_MediaSkipBackward), QString());
    actFirst->setToolTip(QStringLiteral("Primera página"));
    actFirst->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home));
    connect(actFirst, &QAction::triggered, this, &TReportPreview::firstPage);
    auto* actPrev = bar->addAction(style()->standardIcon(QStyle::SP_MediaSeekBackward), QString());
    actPrev->setToolTip(QStringLiteral("Página anterior"));
    actPrev->setShortcut(QKeySequence(Qt::Key_PageUp));
    connect(actPrev, &QAction::triggered, this, &TReportPreview::previousPage);
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    m_pageBox->setPrefix(QStringLiteral("Página "));
    // Without keyboard tracking the box emits only when editing finishes, so typing 12 does not
    // first jump to page 1.
    m_pageBox->setKeyboardTracking(false);
    bar->addWidget(m_pageBox);
    m_pagesLabel = new QLabel(bar);
    bar->addWidget(m_pagesLabel);
    // The box counts from 1 and setCurrentPage from 0; setCurrentPage clamps any out-of-range
    // value.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { setCurrentPage(v - 1); });
    auto* actNext = bar->addAction(style()->standardIcon(QStyle::SP_MediaSeekForward), QString());
    actNext->setToolTip(QStringLiteral("Página siguiente"));
    actNext->setShortcut(QKeySequence(Qt::Key_PageDown));
    connect(actNext, &QAction::triggered, this, &TReportPreview::nextPage);
    auto* actLast = bar->addAction(style()->standardIcon(QStyle::SP_MediaSkipForward), QString());
    actLast->setToolTip(QStringLiteral("Última página"));
    actLast->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
    connect(actLast, &QAction::triggered, this, &TReportPreview::lastPage);
    bar->addSeparator();

    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("zoomBox"));
    // Item data is the Zoom value for the two fit modes and the percent for the rest, so setZoom
    // takes it unchanged and findData can find a zoom again.
    m_zoomBox->addItem(QStringLiteral("Página completa"), int(ZoomWholePage));
    m_zoomBox->addItem(QStringLiteral("Ancho de página"), int(ZoomPageWidth));
    for (int z : {25, 50, 75, 100, 150, 200, 300})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z);
    // Index 1 is the page-width item, matching the initial m_zoom of ZoomPageWidth.
    m_zoomBox->setCurrentIndex(1);
    bar->addWidget(m_zoomBox);
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) { setZoom(m_zoomBox->itemData(i).toInt()); });
    auto* actZoomIn = new QAction(this);
    actZoomIn->setShortcut(QKeySequence::ZoomIn);
    // Steps from the scale actually shown, so it also works from a fit mode: a page-width scale of
    // 0.87 gives 87 + 25 = 112%, capped at 300.
    connect(actZoomIn, &QAction::triggered, this, [this] { setZoom(qMin(300, qRound(effectiveScale() * 100) + 25)); });
    // Added to the dialog rather than the toolbar, so the shortcut works with no visible button.
    addAction(actZoomIn);
    auto* actZoomOut = new QAction(this);
    actZoomOut->setShortcut(QKeySequence::ZoomOut);
    connect(actZoomOut, &QAction::triggered, this, [this] { setZoom(qMax(10, qRound(effectiveScale() * 100) - 25)); });
    addAction(actZoomOut);
    bar->addSeparator();
    auto* actClose = bar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Ce&rrar"));
    connect(actClose, &QAction::triggered, this, &QDialog::accept);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pageScroll"));
    // A resizable widget fills the viewport but never shrinks below the minimum size render sets,
    // so scroll bars appear only when the page is larger than the viewport.
    m_scroll->setWidgetResizable(true);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_view = new PageView(m_image, m_scroll);
    m_scroll->setWidget(m_view);
    // Lets eventFilter see viewport resizes, which change the fit-mode scales.
    m_scroll->viewport()->installEventFilter(this);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(bar);
    lay->addWidget(m_scroll, 1);

    QSize size(1000, 760);
    // 1000×760 by default, shrunk to 90% of the available area of the parent's screen, or of the
    // primary screen when there is no parent.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    resize(size);

    relayout();
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::relayout()
{
    // A new layout on each call, so settings changed in page set-up take effect; the assignment
    // frees the previous one.
    m_layout = std::make_unique<ReportLayout>(m_link.settings, m_link.component());
    const int pages = m_layout->pageCount();
    // Keeps the page index valid after the page count changes: m_page 7 with 5 pages becomes 4,
    // and with zero pages qBound still yields 0.
    m_page = qBound(0, m_page, pages - 1);
    {
        // Blocked so the range and value changes don't call setCurrentPage and render a second
        // time.
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setRange(1, pages);
        m_pageBox->setValue(m_page + 1);
    }
    m_pagesLabel->setText(QStringLiteral(" de %1 ").arg(pages));
    render();
}

double TReportPreview::effectiveScale() const
{
    if (m_zoom > 0)
        return m_zoom / 100.0;
    // Report units become 96-per-inch pixels: a page 8.5 inches wide is 816 pixels.
    const QSizeF page = m_layout->pageSize() / (ReportLayout::kUnitsPerInch / 96.0);
    const QSize room = m_scroll->viewport()->size() - QSize(2 * kViewMargin, 2 * kViewMargin);
    // A room 976 pixels wide for an 816-pixel page gives byWidth ≈ 1.196.
    const double byWidth = room.width() / page.width();
    const double byHeight = room.height() / page.height();
    // Whole page takes the smaller factor so both dimensions fit; page width ignores the height
    // and lets the view scroll vertically.
    const double s = m_zoom == ZoomWholePage ? qMin(byWidth, byHeight) : byWidth;
    return qBound(0.1, s, 3.0);
}

void TReportPreview::render()
{
    const double dpr = devicePixelRatioF();
    // Renders at 96 dpi × scale × device pixel ratio, so a ratio-2 screen at 100% gets twice the
    // pixels each way. Setting the ratio on the image makes its size and painting work in logical
    // pixels. m_openedAt is passed on every redraw instead of the current time.
    m_image = renderPageImage(*m_layout, m_page, 96.0 * effectiveScale() * dpr, m_openedAt);
    m_image.setDevicePixelRatio(dpr);
    const QSizeF size = m_image.deviceIndependentSize();
    // The page plus the margin on both sides, rounded up; this minimum size is what makes the
    // scroll area scroll.
    m_view->setMinimumSize(qCeil(size.width()) + 2 * kViewMargin, qCeil(size.height()) + 2 * kViewMargin);
    m_view->update();
}

void TReportPreview::setCurrentPage(int page)
{
    // Clamped first, so previous on the first page and next on the last page change nothing.
    page = qBound(0, page, pageCount() - 1);
    // A null image means nothing has been rendered yet, so the first call renders even for the
    // same page.
    if (page == m_page && !m_image.isNull())
        return;
    m_page = page;
    {
        const QSignalBlocker block(m_pageBox);
        // Blocked because setValue would emit valueChanged and call back into this method.
        m_pageBox->setValue(page + 1);
    }
    render();
    // A newly shown page starts at its top.
    m_scroll->verticalScrollBar()->setValue(0);
}

void TReportPreview::setZoom(int zoom)
{
    // Only percents are clamped; the two fit values pass through, and any other negative value
    // becomes 10.
    if (zoom != ZoomWholePage && zoom != ZoomPageWidth)
        zoom = qBound(10, zoom, 300);
    m_zoom = zoom;
    const QSignalBlocker block(m_zoomBox);
    const int i = m_zoomBox->findData(zoom);
    if (i >= 0) {
        m_zoomBox->setCurrentIndex(i);
    } else {
        m_zoomBox->setEditable(false);
        m_zoomBox->setCurrentIndex(-1);
        m_zoomBox->setPlaceholderText(QStringLiteral("%1%").arg(zoom));
    }
    render();
}

bool TReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    // Only the fit modes (negative m_zoom) depend on the viewport size; the m_layout check skips
    // any resize that arrives before a layout exists.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_zoom < 0 && m_layout)
        render();
    return QDialog::eventFilter(watched, event);
}

bool TReportPreview::pageSetup()
{
    // Edits a copy of the link's settings with no row source, so the dialog's scale label is
    // computed without rows.
    TPageSetupDialog dlg(m_link.settings, this);
    if (ui().execDialog(&dlg) != QDialog::Accepted)
        return false;
    const ReportSettings s = dlg.settings();
    // The accepted settings are checked again, and invalid ones are dropped without touching the
    // link.
    if (!s.page.validate().isEmpty())
        return false;
    // Stored in the link so the change outlives this preview, then the pages are rebuilt from it.
    m_link.settings = s;
    relayout();
    return true;
}

// The returned callback takes the count of pages done and returns false once Cancelar was pressed.
// A shared_ptr captured in the callback owns the dialog, which lives as long as any copy of the
// callback and is then released with deleteLater.
std::function<bool(int)> TReportPreview::progressFor(const QString& label, int pages)
{
    auto* progress = new QProgressDialog(label, QStringLiteral("Cancelar"), 0, pages, this);
    progress->setWindowTitle(windowTitle());
    progress->setWindowModality(Qt::WindowModal);
    // Jobs that finish within 800 ms never show the dialog.
    progress->setMinimumDuration(800);
    // Closing must not delete a dialog the callback still points to.
    progress->setAttribute(Qt::WA_DeleteOnClose, false);
    std::shared_ptr<QProgressDialog> owner(progress, [](QProgressDialog* p) { p->deleteLater(); });
    return [owner, pages](int done) {
        // Repainting only now and then keeps the window alive without slowing the work.
        if (done % 16 == 0 || done == pages)
            owner->setValue(done);
        // Cancellation is read on every call, so it is seen at the next page even between
        // repaints: with 40 pages the bar updates at 0, 16, 32 and 40.
        return !owner->wasCanceled();
    };
}

bool TReportPreview::printPages()
{
    // With no printer installed the print dialog never opens, and the message suggests saving as
    // PDF instead.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        ui().warning(this, QStringLiteral("No hay ninguna impresora instalada en este equipo, así que no se puede "
                                          "imprimir.\nPuede guardar el reporte como PDF con \"Guardar PDF...\" e "
                                          "imprimirlo en otro equipo."));
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    setupPrinter(printer, *m_layout);
    QPrintDialog dlg(&printer, this);
    dlg.setWindowTitle(QStringLiteral("Imprimir"));
    dlg.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintCurrentPage
                   | QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintToFile);
    // The dialog numbers pages from 1.
    dlg.setMinMax(1, pageCount());
    if (ui().execDialog(&dlg) != QDialog::Accepted)
        return false;
    // The pages were laid out for the report's own paper and orientation.
    printer.setFullPage(true);
    printer.setPageSize(pageSizeForPaper(m_link.settings.page.paperCode));
    printer.setPageOrientation(m_link.settings.page.orientation);
    int from = 0, to = pageCount() - 1;
    // A range is converted to 0-based with its end clamped to the last page: 3 to 99 on 10 pages
    // gives from 2, to 9. A fromPage of 0 prints all pages.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = printer.fromPage() - 1;
        to = qMin(to, printer.toPage() - 1);
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        from = to = m_page;
    }
    // An empty report (to = -1) or a range starting past the last page prints nothing.
    if (from > to)
        return false;
    const QString error = printReport(printer, *m_layout, from, to,
                                      progressFor(QStringLiteral("Imprimiendo..."), to - from + 1));
    if (!error.isEmpty()) {
        ui().error(this, error);
        return false;
    }
    return true;
}

bool TReportPreview::savePdf()
{
    QString name = m_link.settings.title.text.trimmed();
    for (QChar& ch : name)
        if (QStringLiteral("\\/:*?\"<>|").contains(ch) || ch.category() == QChar::Other_Control)
            ch = QLatin1Char('-');
    if (name.isEmpty())
        name = QStringLiteral("Reporte");
    SaveRequest request;
    request.fileName = name + QStringLiteral(".pdf");
    request.filter = QStringLiteral("Documento PDF|*.pdf");
    request.filterIndex = 1;
    if (!ui().saveFile(this, request))
        return false;
    QString path = request.fileName;
    // Adds .pdf unless the name already has that suffix in any case: notas.PDF is kept, notas.txt
    // becomes notas.txt.pdf.
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".pdf");
    return savePdfTo(path);
}

bool TReportPreview::savePdfTo(const QString& path)
{
    // Writes every page of the current layout, so the progress range is the full page count.
    const QString error = writeReportPdf(*m_layout, path, progressFor(QStringLiteral("Guardando PDF..."), pageCount()));
    if (!error.isEmpty()) {
        ui().error(this, error);
        return false;
    }
    return true;
}

}  // namespace cribanel
