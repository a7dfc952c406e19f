#pragma once
// The report link of the main window: the page setup, the report title and the
// grid rows that the report prints. It lives as long as the main window, so what
// the user changes in the preview stays for the rest of the run; every print
// sets the rows, the orientation, the four margins, the paper and the title again.
//
// Page measures are thousandths of a millimetre (12700 = 12.7 mm).
#include "table/rowsource.h"

#include <QColor>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <memory>

namespace cribanel {

// Page orientation and paper chosen in the print-options dialog.
enum TOrientacion { OHVertical, OHHorizontal };
enum TTamHoja { THCarta, THOficio };

// Windows paper codes.
constexpr int kPaperLetter = 1;
constexpr int kPaperLegal = 5;
constexpr int kPaperA4 = 9;

// The paper codes the report offers, in the order of the page-setup list.
QList<int> supportedPaperCodes();
// Page size of a paper code; an invalid QPageSize for a code not offered.
QPageSize pageSizeForPaper(int code);
// Spanish name of a paper code ("Carta", "Oficio", "A4").
QString paperName(int code);

// The smallest scale that "fit to width" uses: smaller print is not legible.
inline constexpr double kMinFitScale = 0.5;

// Placeholders replaced on every page in the header and footer texts.
inline constexpr const char* kPhDateTimePrinted = "[Fecha y hora de impresión]";
inline constexpr const char* kPhDatePrinted = "[Fecha de impresión]";
inline constexpr const char* kPhTimePrinted = "[Hora de impresión]";
inline constexpr const char* kPhPageNumber = "[Página #]";
inline constexpr const char* kPhTotalPages = "[Total de páginas]";

// The placeholders above, in the order the page setup lists them.
QStringList headerFooterPlaceholders();
// `text` with the English placeholders of earlier versions ("[Page #]", ...)
// written as the Spanish ones; everything else is left as it is.
QString withSpanishPlaceholders(const QString& text);

struct PageSetup {
    int paperCode = kPaperA4;
    QPageLayout::Orientation orientation = QPageLayout::Landscape;
    int marginLeft = 12700;
    int marginTop = 12700;
    int marginRight = 12700;
    int marginBottom = 12700;
    int headerDistance = 6350;  // page edge to the top of the page header band
    int footerDistance = 6350;  // page edge to the bottom of the page footer band
    bool grayShading = true;    // render in shades of grey, ask printers for monochrome
    QString headerLeft, headerCenter, headerRight;
    QString footerLeft = QString::fromUtf8(kPhDateTimePrinted);
    QString footerCenter = QStringLiteral("TaVrin-FiltroVELT 1.01");
    QString footerRight = QString::fromUtf8(kPhPageNumber) + u'/' + QString::fromUtf8(kPhTotalPages);
    // Scale the report down so that every column fits the printable width, to
    // kMinFitScale at most; past that, columns go on to pages to the right.
    bool fitToWidth = false;
    // The first keyColumns columns are repeated on the pages to the right.
    bool repeatKeyColumns = false;
    int keyColumns = 1;

    // Page width and height in thousandths of a millimetre, orientation applied.
    int pageWidth() const;
    int pageHeight() const;
    // Empty when the setup can be printed, else a Spanish explanation.
    QString validate() const;

    bool operator==(const PageSetup&) const = default;
};

struct ReportTitle {
    QString text;
    QColor color = QColor(192, 192, 192);  // background
    bool transparent = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    QString fontFamily = QStringLiteral("Tahoma");
    double fontPointSize = 12.0;
    bool fontBold = true;

    bool operator==(const ReportTitle&) const = default;
};

struct ReportSettings {
    PageSetup page;
    ReportTitle title;
    bool operator==(const ReportSettings&) const = default;
};

class ReportLink {
public:
    ReportSettings settings;

    // The rows the report renders (the grid of the active tab); may be null.
    void setComponent(std::shared_ptr<const RowSource> rows) { m_rows = std::move(rows); }
    const RowSource* component() const { return m_rows.get(); }
    const std::shared_ptr<const RowSource>& sharedComponent() const { return m_rows; }

    void setOrientation(QPageLayout::Orientation o) { settings.page.orientation = o; }
    // By index: 0 left, 1 top, 2 right, 3 bottom.
    void setMargin(int index, int value);
    // By Windows paper code; codes not offered are ignored.
    void setPaper(int code);
    void setTitleText(const QString& text) { settings.title.text = text; }

private:
    std::shared_ptr<const RowSource> m_rows;
};

}  // namespace cribanel
