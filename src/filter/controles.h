#pragma once
// Small controls of the filter window: a filled shape, a clickable strip, the
// campus grid's cell painter and the SQL editor's highlighter.
#include <QColor>
#include <QLabel>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QSyntaxHighlighter>
#include <QWidget>

namespace cribanel {

// A filled rectangle or rounded rectangle without outline.
class Forma : public QWidget {
    Q_OBJECT
public:
    Forma(const QColor& relleno, bool redondeada, QWidget* parent = nullptr);
    QColor relleno() const { return m_relleno; }
    bool redondeada() const { return m_redondeada; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_relleno;
    bool m_redondeada;
};

// A label that reports a click with the left button (a panel with a caption,
// or the banner inside one).
class TiraClic : public QLabel {
    Q_OBJECT
public:
    explicit TiraClic(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pulsado = false;
};

// Paints the cells of the campus grid: selected rows on the tooltip background
// in bold black, a line between columns and none between rows.
class PintorPlanteles : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Items of the check lists: their own width (check box and text) and a fixed
// height, so that a list can tell how wide it must be to show them whole.
class ElementoMarcable : public QStyledItemDelegate {
    Q_OBJECT
public:
    ElementoMarcable(int alto, QObject* parent = nullptr) : QStyledItemDelegate(parent), m_alto(alto) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_alto;
};

// Colours keywords, string constants, numbers and comments of a query text.
class ResaltadorSQL : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit ResaltadorSQL(QTextDocument* documento);

    // Formats used (for tests and for the editor's legend).
    QTextCharFormat formatoPalabraClave() const { return m_clave; }
    QTextCharFormat formatoTexto() const { return m_texto; }
    QTextCharFormat formatoNumero() const { return m_numero; }
    QTextCharFormat formatoComentario() const { return m_comentario; }

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat m_clave, m_texto, m_numero, m_comentario;
    QRegularExpression m_palabra, m_numeroRe;
};

}  // namespace cribanel
