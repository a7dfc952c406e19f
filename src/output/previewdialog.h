#pragma once
// The print preview of the report link: the pages as they will print, zoom,
// page navigation, page set-up, printing on an installed printer and saving as
// PDF. Only the page on screen is drawn, so large grids preview at once.
#include "output/printlink.h"
#include "output/printreport.h"

#include <QDialog>
#include <QImage>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;

namespace cribanel {

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    // Zoom choices of the zoom list, in its order.
    enum Zoom { ZoomWholePage = -2, ZoomPageWidth = -1 };

    // Changes made in the page set-up are stored in `link`.
    explicit TReportPreview(ReportLink& link, QWidget* parent = nullptr);
    ~TReportPreview() override;

    const ReportLayout& layout() const { return *m_layout; }
    int pageCount() const { return m_layout->pageCount(); }
    int currentPage() const { return m_page; }  // 0-based
    // The zoom in percent, or ZoomWholePage / ZoomPageWidth.
    int zoom() const { return m_zoom; }
    // The image of the page on screen.
    const QImage& pageImage() const { return m_image; }

    QAction* actPrint = nullptr;
    QAction* actPdf = nullptr;
    QAction* actSetup = nullptr;

public slots:
    void setCurrentPage(int page);
    void setZoom(int zoom);
    void firstPage() { setCurrentPage(0); }
    void previousPage() { setCurrentPage(m_page - 1); }
    void nextPage() { setCurrentPage(m_page + 1); }
    void lastPage() { setCurrentPage(pageCount() - 1); }
    // Page set-up dialog; true when accepted (the link and the pages change).
    bool pageSetup();
    // Prints on a printer chosen in the print dialog; false when nothing was printed.
    bool printPages();
    // Asks for a file name and saves the report as PDF; false when nothing was saved.
    bool savePdf();
    // Saves the report as PDF to `path`; errors are shown. True on success.
    bool savePdfTo(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void render();
    double effectiveScale() const;  // screen pixels per report pixel
    std::function<bool(int)> progressFor(const QString& label, int pages);

    ReportLink& m_link;
    std::unique_ptr<ReportLayout> m_layout;
    int m_page = 0;
    int m_zoom = ZoomPageWidth;
    QImage m_image;
    QDateTime m_openedAt;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_view = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pagesLabel = nullptr;
    QComboBox* m_zoomBox = nullptr;
};

}  // namespace cribanel
