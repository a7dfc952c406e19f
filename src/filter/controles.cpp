#include "controles.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>

namespace cribanel {

Forma::Forma(const QColor& relleno, bool redondeada, QWidget* parent)
    : QWidget(parent), m_relleno(relleno), m_redondeada(redondeada)
{
    // Clicks pass to whatever lies under the shape.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Forma::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(Qt::NoPen);
    p.setBrush(m_relleno);
    if (m_redondeada) {
        p.setRenderHint(QPainter::Antialiasing);
        // The radius is the shorter side over 2.5: a 100×20 shape gets 8 px corners.
        const qreal radio = qMin(width(), height()) / 2.5;
        p.drawRoundedRect(QRectF(rect()), radio, radio);
    } else {
        p.drawRect(rect());
    }
}

TiraClic::TiraClic(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TiraClic::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes Qt send this label the matching release.
    m_pulsado = event->button() == Qt::LeftButton;
    event->accept();
}

void TiraClic::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A click needs a left press and a left release inside the label, so dragging out before
    // letting go cancels it; the flag is cleared on every release.
    const bool clic = m_pulsado && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pulsado = false;
    if (clic)
        emit clicked();
}

void PintorPlanteles::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // initStyleOption() fills in the text, font and alignment from the model.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const bool seleccionada = opt.state & QStyle::State_Selected;
    if (seleccionada) {
        // Selected campuses: tooltip background, bold black text.
        painter->save();
        painter->fillRect(opt.rect, QApplication::palette().color(QPalette::ToolTipBase));
        QFont f = opt.font;
        f.setBold(true);
        painter->setFont(f);
        painter->setPen(Qt::black);
        // 2 px of padding on each side; text too long for the cell is cut with an ellipsis.
        const QRect texto = opt.rect.adjusted(2, 0, -2, 0);
        painter->drawText(texto, int(opt.displayAlignment) | Qt::TextSingleLine,
                          opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, texto.width()));
        painter->restore();
    } else {
        // Without the focus flag, no focus rectangle is drawn on an unselected cell.
        opt.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, opt, index);
    }
    // Every cell, selected or not, gets a line on its right edge; nothing is drawn between rows.
    painter->save();
    painter->setPen(QApplication::palette().color(QPalette::Mid));
    painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
    painter->restore();
}

QSize ElementoMarcable::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Width comes from the base delegate; height is always m_alto.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_alto);
}

// The number pattern takes "12", "12.", "3.5" and ".5", with no sign or exponent, so in "1e5" only
// "1" is coloured as a number.
ResaltadorSQL::ResaltadorSQL(QTextDocument* documento)
    : QSyntaxHighlighter(documento),
      m_palabra(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")),
      m_numeroRe(QStringLiteral("(?:\\d+\\.?\\d*|\\.\\d+)"))
{
    m_clave.setForeground(QColor(0, 0, 160));
    m_clave.setFontWeight(QFont::Bold);
    m_texto.setForeground(QColor(160, 0, 0));
    m_numero.setForeground(QColor(0, 128, 128));
    m_comentario.setForeground(QColor(0, 128, 0));
    m_comentario.setFontItalic(true);
}

void ResaltadorSQL::highlightBlock(const QString& text)
{
    // The set is built once and holds lowercase words; each word is lowercased before the test, so
    // case does not matter.
    static const QSet<QString> claves = {
        QStringLiteral("select"), QStringLiteral("distinct"), QStringLiteral("from"), QStringLiteral("where"),
        QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("not"), QStringLiteral("in"),
        QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("full"), QStringLiteral("inner"),
        QStringLiteral("outer"), QStringLiteral("join"), QStringLiteral("on"), QStringLiteral("as"),
        QStringLiteral("order"), QStringLiteral("group"), QStringLiteral("by"), QStringLiteral("having"),
        QStringLiteral("union"), QStringLiteral("all"), QStringLiteral("asc"), QStringLiteral("desc"),
        QStringLiteral("ascending"), QStringLiteral("descending"), QStringLiteral("is"), QStringLiteral("null"),
        QStringLiteral("like"), QStringLiteral("between"), QStringLiteral("escape"), QStringLiteral("exists"),
        QStringLiteral("any"), QStringLiteral("some"), QStringLiteral("true"), QStringLiteral("false"),
        QStringLiteral("cast"), QStringLiteral("upper"), QStringLiteral("lower"), QStringLiteral("trim"),
        QStringLiteral("substring"), QStringLiteral("extract"), QStringLiteral("count"), QStringLiteral("sum"),
        QStringLiteral("avg"), QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("leading"),
        QStringLiteral("trailing"), QStringLiteral("both"), QStringLiteral("for"),
    };

    // State 1: inside a /* */ comment that began on an earlier line.
    qsizetype i = 0;
    const qsizetype n = text.size();
    // The state stays 0 unless a comment is still open at the end of this line.
    setCurrentBlockState(0);
    if (previousBlockState() == 1) {
        const qsizetype fin = text.indexOf(QLatin1String("*/"));
        if (fin < 0) {
            setFormat(0, int(n), m_comentario);
            setCurrentBlockState(1);
            return;
        }
        // The rest of the line after the comment's close is scanned normally.
        setFormat(0, int(fin + 2), m_comentario);
        i = fin + 2;
    }
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
            setFormat(int(i), int(n - i), m_comentario);
            return;
        }
        if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            const qsizetype fin = text.indexOf(QLatin1String("*/"), i + 2);
            if (fin < 0) {
                setFormat(int(i), int(n - i), m_comentario);
                setCurrentBlockState(1);
                return;
            }
            setFormat(int(i), int(fin + 2 - i), m_comentario);
            i = fin + 2;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            // A doubled quote stays inside the constant.
            qsizetype j = i + 1;
            while (j < n) {
                if (text.at(j) == c) {
                    if (j + 1 < n && text.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const qsizetype fin = qMin(j + 1, n);
            setFormat(int(i), int(fin - i), m_texto);
            i = fin;
            continue;
        }
        // Whole words are consumed, so "selected" is not coloured for its "select"; a non-ASCII
        // letter does not match the pattern, so len falls back to 1 and the scan moves on one
        // character.
        if (c.isLetter() || c == u'_') {
            const auto m = m_palabra.match(text, i, QRegularExpression::NormalMatch,
                                               QRegularExpression::AnchorAtOffsetMatchOption);
            const qsizetype len = m.hasMatch() ? m.capturedLength() : 1;
            if (claves.contains(text.mid(i, len).toLower()))
                setFormat(int(i), int(len), m_clave);
            i += len;
            continue;
        }
        // Digits inside a word were already taken by the word branch, so the "1" in t1 is never
        // coloured.
        if (c.isDigit() || (c == u'.' && i + 1 < n && text.at(i + 1).isDigit())) {
            const auto m = m_numeroRe.match(text, i, QRegularExpression::NormalMatch,
                                                QRegularExpression::AnchorAtOffsetMatchOption);
            const qsizetype len = m.hasMatch() ? m.capturedLength() : 1;
            setFormat(int(i), int(len), m_numero);
            i += len;
            continue;
        }
        // Any other character is passed over uncoloured.
        ++i;
    }
}

}  // namespace cribanel
