/*
 * Maps the offered paper codes to Qt page sizes, Spanish names and portrait sizes, converts header
 * and footer placeholders, and checks and edits a report's page setup. pageSizeForPaper decides
 * whether a code is offered: validate rejects, and setPaper ignores, any code for which it returns
 * an invalid size. Page measures are thousandths of a millimetre. pageWidth and pageHeight swap
 * the portrait sides for landscape before validate subtracts the margins.
 */
#include "printlink.h"

#include <QSize>

namespace cribanel {

// The three codes here are the cases handled by the switches below.
QList<int> supportedPaperCodes() { return {kPaperLetter, kPaperLegal, kPaperA4}; }

QPageSize pageSizeForPaper(int code)
{
    switch (code) {
    case kPaperLetter: return QPageSize(QPageSize::Letter);
    case kPaperLegal: return QPageSize(QPageSize::Legal);
    case kPaperA4: return QPageSize(QPageSize::A4);
    // A default-constructed QPageSize is invalid, and that is what marks a code as not offered.
    default: return QPageSize();
    }
}

QString paperName(int code)
{
    switch (code) {
    case kPaperLetter: return QStringLiteral("Carta");
    case kPaperLegal: return QStringLiteral("Oficio");
    case kPaperA4: return QStringLiteral("A4");
    default: return QString();
    }
}

QStringList headerFooterPlaceholders()
{
    return {QString::fromUtf8(kPhDateTimePrinted), QString::fromUtf8(kPhDatePrinted),
            QString::fromUtf8(kPhTimePrinted), QString::fromUtf8(kPhPageNumber), QString::fromUtf8(kPhTotalPages)};
}

QString withSpanishPlaceholders(const QString& text)
{
    // Text without a bracket cannot hold a placeholder, so it is returned without any search.
    if (!text.contains(QLatin1Char('[')))
        return text;
    // Same order as headerFooterPlaceholders().
    static const char* const kEnglish[] = {"[Date & Time Printed]", "[Date Printed]", "[Time Printed]", "[Page #]",
                                           "[Total Pages]"};
    const QStringList spanish = headerFooterPlaceholders();
    QString s = text;
    // kEnglish[i] and entry i of the list name the same placeholder, so each English form is
    // replaced by its Spanish counterpart.
    for (qsizetype i = 0; i < spanish.size(); ++i)
        s.replace(QLatin1String(kEnglish[i]), spanish.at(i));
    return s;
}

namespace {
// Portrait width and height of a paper in thousandths of a millimetre.
QSize paperSizeUm(int code)
{
    switch (code) {
    case kPaperLetter: return QSize(215900, 279400);
    case kPaperLegal: return QSize(215900, 355600);
    // Codes that are not offered also get the A4 size here; validate reports them as an invalid
    // paper before it measures the page.
    default: return QSize(210000, 297000);
    }
}
}  // namespace

int PageSetup::pageWidth() const
{
    const QSize s = paperSizeUm(paperCode);
    // Landscape swaps the sides: Letter in landscape is 279400 wide and 215900 high.
    return orientation == QPageLayout::Landscape ? s.height() : s.width();
}

int PageSetup::pageHeight() const
{
    const QSize s = paperSizeUm(paperCode);
    return orientation == QPageLayout::Landscape ? s.width() : s.height();
}

QString PageSetup::validate() const
{
    if (!pageSizeForPaper(paperCode).isValid())
        return QStringLiteral("El tamaño de papel no es válido.");
    // The checks run in order and only the first failure is returned.
    if (marginLeft < 0 || marginTop < 0 || marginRight < 0 || marginBottom < 0 || headerDistance < 0
        || footerDistance < 0)
        return QStringLiteral("Los márgenes no pueden ser negativos.");
    // Room for a title, the column headers and some rows.
    constexpr int minimum = 40000;
    // For A4 landscape with the default 12700 margins: 297000 - 25400 = 271600, well above 40000.
    if (pageWidth() - marginLeft - marginRight < minimum)
        return QStringLiteral("Los márgenes izquierdo y derecho dejan menos de 40 mm de ancho para imprimir.");
    if (pageHeight() - marginTop - marginBottom < minimum)
        return QStringLiteral("Los márgenes superior e inferior dejan menos de 40 mm de alto para imprimir.");
    if (repeatKeyColumns && keyColumns < 1)
        return QStringLiteral("Indique cuántas columnas clave se repiten (una o más).");
    // The header band reaches from headerDistance down to the top margin, so the distance may not
    // exceed that margin. The footer is checked the same way.
    if (headerDistance > marginTop)
        return QStringLiteral("La distancia del encabezado no puede ser mayor que el margen superior.");
    if (footerDistance > marginBottom)
        return QStringLiteral("La distancia del pie de página no puede ser mayor que el margen inferior.");
    return QString();
}

void ReportLink::setMargin(int index, int value)
{
    switch (index) {
    case 0: settings.page.marginLeft = value; break;
    case 1: settings.page.marginTop = value; break;
    case 2: settings.page.marginRight = value; break;
    case 3: settings.page.marginBottom = value; break;
    default: break;
    }
}

void ReportLink::setPaper(int code)
{
    if (pageSizeForPaper(code).isValid())
        settings.page.paperCode = code;
}

}  // namespace cribanel
