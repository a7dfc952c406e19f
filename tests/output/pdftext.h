#pragma once
// Reading the printing tests' PDF files back with poppler-utils (pdfinfo,
// pdftotext), and the text each page of a report should hold.
#include "output/printreport.h"

#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QStandardPaths>
#include <QStringList>

namespace cribanel::test {

inline bool havePoppler()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The standard output of a program; empty when it failed.
inline QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct PdfInfo {
    int pages = 0;
    QSizeF size;  // points, of the first page
    int rotation = 0;
};

inline PdfInfo pdfInfo(const QString& path)
{
    PdfInfo info;
    const QString out = run(QStringLiteral("pdfinfo"), {path});
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
    if (pages.hasMatch())
        info.pages = pages.captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(out);
    if (size.hasMatch())
        info.size = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    const auto rot = QRegularExpression(QStringLiteral("Page rot:\\s+(\\d+)")).match(out);
    if (rot.hasMatch())
        info.rotation = rot.captured(1).toInt();
    return info;
}

// The text of every page as its lines, blanks collapsed, empty lines dropped.
inline QList<QStringList> pdfLines(const QString& path)
{
    QList<QStringList> pages;
    const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    for (const QString& page : text.split(QLatin1Char('\f'))) {
        QStringList lines;
        for (const QString& line : page.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                lines << line.simplified();
        pages << lines;
    }
    if (!pages.isEmpty() && pages.constLast().isEmpty())
        pages.removeLast();
    return pages;
}

// The lines a page of the report shows above its footer: the title (on the
// top row of pages), the column headers and the rows, each row's cells on
// this page joined by blanks. A row whose cells here are all empty leaves no line.
inline QStringList expectedPageLines(const ReportLayout& layout, const RowSource& rows, int page)
{
    QStringList lines;
    if (page < layout.bandCount() && !layout.settings().title.text.isEmpty())
        lines << layout.settings().title.text.simplified();
    const QList<int> columns = layout.columnsOfPage(page);
    QStringList captions;
    for (int c : columns)
        captions << rows.columns().at(c).caption;
    lines << captions.join(QLatin1Char(' ')).simplified();
    const auto [first, count] = layout.rowsOfPage(page);
    for (int r = first; r < first + count; ++r) {
        QStringList cells;
        for (int c : columns)
            cells << rows.text(r, c);
        const QString line = cells.join(QLatin1Char(' ')).simplified();
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

struct Word {
    QString text;
    QRectF box;  // points, from the page's top-left corner
};

// The words of every page with their boxes (pdftotext -bbox).
inline QList<QList<Word>> pdfWords(const QString& path)
{
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    QList<QList<Word>> pages;
    static const QRegularExpression re(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            pages.append(QList<Word>());
            continue;
        }
        if (pages.isEmpty())
            continue;
        pages.last().append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                   QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return pages;
}

inline const Word* findWord(const QList<Word>& words, const QString& text)
{
    for (const Word& w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

// Whether a line is the report's standard footer of page `page` (1-based) of `pages`.
inline bool isFooter(const QString& line, int page, int pages)
{
    return line.contains(QStringLiteral("TaVrin-FiltroVELT 1.01"))
        && line.endsWith(QStringLiteral(" %1/%2").arg(page).arg(pages));
}

}  // namespace cribanel::test
