/*
 * Edits a copy of ReportSettings through paper, orientation, margin, text, shading and fit
 * controls and returns the result from settings(). Margins are shown in millimetres and stored in
 * microns. Each spin box remembers the value it was given, so a value it can only show rounded
 * comes back exact when untouched. The controls that affect the layout rerun updateScale, which
 * builds a throwaway ReportLayout to describe the resulting scale. accept keeps the dialog open
 * with a warning until the page setup validates.
 */
#include "previewsetup.h"

#include "output/printreport.h"
#include "ui/uiservices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace cribanel {
namespace {

// Shows a length given in microns as millimetres with two decimals, from 0 to 200 mm in 0.5 mm
// steps: 12700 microns shows 12.70 mm.
QDoubleSpinBox* millimetres(QWidget* parent, const QString& name, int microns)
{
    auto* s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setDecimals(2);
    s->setRange(0.0, 200.0);
    s->setSingleStep(0.5);
    s->setSuffix(QStringLiteral(" mm"));
    s->setValue(microns / 1000.0);
    // What was set, to keep exact values the box shows rounded.
    s->setProperty("microns", microns);
    return s;
}

QLineEdit* line(QWidget* parent, const QString& name, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    return e;
}

// A header or footer text box, wide enough to show its text and the longest
// placeholder whole; texts of earlier versions show their Spanish placeholders.
QLineEdit* bandLine(QWidget* parent, const QString& name, const QString& text)
{
    QLineEdit* e = line(parent, name, withSpanishPlaceholders(text));
    const QFontMetrics fm = e->fontMetrics();
    // The width needed is the wider of the current text and each placeholder, measured in the
    // box's own font.
    int widest = fm.horizontalAdvance(e->text());
    for (const QString& ph : headerFooterPlaceholders())
        widest = qMax(widest, fm.horizontalAdvance(ph));
    // The frame and margins the box adds around the text it was sized for.
    const int chrome = e->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
    // A line edit's size hint is 17 'x' widths plus its frame, so the subtraction leaves the
    // frame; qMax stops a negative result, and the 2 pixels add slack.
    e->setMinimumWidth(widest + qMax(0, chrome) + 2);
    return e;
}

// Passing the original through textFromValue and valueFromText applies the box's rounding. If the
// box still shows that value, the exact original comes back, otherwise the shown millimetres.
// Example: 12703 shows 12.70; untouched it returns 12703, not 12700, and changed to 13.00 it
// returns 13000.
int microns(const QDoubleSpinBox* s)
{
    const int original = s->property("microns").toInt();
    if (qFuzzyCompare(s->value(), s->valueFromText(s->textFromValue(original / 1000.0))))
        return original;
    return qRound(s->value() * 1000.0);
}

}  // namespace

// m_base keeps the incoming settings so settings() can carry over every field this dialog does not
// edit.
TPageSetupDialog::TPageSetupDialog(const ReportSettings& settings, QWidget* parent, const RowSource* rows)
    : QDialog(parent), m_base(settings), m_rows(rows)
{
    setObjectName(QStringLiteral("ConfigurarPagina"));
    setWindowTitle(QStringLiteral("Configurar página"));
    const PageSetup& ps = settings.page;

    auto* paperBox = new QGroupBox(QStringLiteral("Papel"), this);
    auto* paperLay = new QFormLayout(paperBox);
    paper = new QComboBox(paperBox);
    paper->setObjectName(QStringLiteral("paper"));
    for (int code : supportedPaperCodes())
        paper->addItem(paperName(code), code);
    // A paper code missing from the supported list selects the first paper instead of none.
    paper->setCurrentIndex(qMax(0, paper->findData(ps.paperCode)));
    paperLay->addRow(QStringLiteral("&Tamaño:"), paper);
    portrait = new QRadioButton(QStringLiteral("&Vertical"), paperBox);
    portrait->setObjectName(QStringLiteral("portrait"));
    landscape = new QRadioButton(QStringLiteral("&Horizontal"), paperBox);
    landscape->setObjectName(QStringLiteral("landscape"));
    (ps.orientation == QPageLayout::Landscape ? landscape : portrait)->setChecked(true);
    auto* oriLay = new QHBoxLayout;
    oriLay->addWidget(portrait);
    oriLay->addWidget(landscape);
    paperLay->addRow(QStringLiteral("Orientación:"), oriLay);

    auto* marginBox = new QGroupBox(QStringLiteral("Márgenes"), this);
    auto* marginLay = new QGridLayout(marginBox);
    marginLeft = millimetres(marginBox, QStringLiteral("marginLeft"), ps.marginLeft);
    marginTop = millimetres(marginBox, QStringLiteral("marginTop"), ps.marginTop);
    marginRight = millimetres(marginBox, QStringLiteral("marginRight"), ps.marginRight);
    marginBottom = millimetres(marginBox, QStringLiteral("marginBottom"), ps.marginBottom);
    headerDistance = millimetres(marginBox, QStringLiteral("headerDistance"), ps.headerDistance);
    footerDistance = millimetres(marginBox, QStringLiteral("footerDistance"), ps.footerDistance);
    marginLay->addWidget(new QLabel(QStringLiteral("Izquierdo:")), 0, 0);
    marginLay->addWidget(marginLeft, 0, 1);
    marginLay->addWidget(new QLabel(QStringLiteral("Derecho:")), 0, 2);
    marginLay->addWidget(marginRight, 0, 3);
    marginLay->addWidget(new QLabel(QStringLiteral("Superior:")), 1, 0);
    marginLay->addWidget(marginTop, 1, 1);
    marginLay->addWidget(new QLabel(QStringLiteral("Inferior:")), 1, 2);
    marginLay->addWidget(marginBottom, 1, 3);
    marginLay->addWidget(new QLabel(QStringLiteral("Encabezado:")), 2, 0);
    marginLay->addWidget(headerDistance, 2, 1);
    marginLay->addWidget(new QLabel(QStringLiteral("Pie de página:")), 2, 2);
    marginLay->addWidget(footerDistance, 2, 3);

    auto* textBox = new QGroupBox(QStringLiteral("Textos"), this);
    auto* textLay = new QGridLayout(textBox);
    title = line(textBox, QStringLiteral("title"), settings.title.text);
    headerLeft = bandLine(textBox, QStringLiteral("headerLeft"), ps.headerLeft);
    headerCenter = bandLine(textBox, QStringLiteral("headerCenter"), ps.headerCenter);
    headerRight = bandLine(textBox, QStringLiteral("headerRight"), ps.headerRight);
    footerLeft = bandLine(textBox, QStringLiteral("footerLeft"), ps.footerLeft);
    footerCenter = bandLine(textBox, QStringLiteral("footerCenter"), ps.footerCenter);
    footerRight = bandLine(textBox, QStringLiteral("footerRight"), ps.footerRight);
    textLay->addWidget(new QLabel(QStringLiteral("Título:")), 0, 0);
    textLay->addWidget(title, 0, 1, 1, 3);
    textLay->addWidget(new QLabel(QStringLiteral("Encabezado:")), 1, 0);
    textLay->addWidget(headerLeft, 1, 1);
    textLay->addWidget(headerCenter, 1, 2);
    textLay->addWidget(headerRight, 1, 3);
    textLay->addWidget(new QLabel(QStringLiteral("Pie de página:")), 2, 0);
    textLay->addWidget(footerLeft, 2, 1);
    textLay->addWidget(footerCenter, 2, 2);
    textLay->addWidget(footerRight, 2, 3);
    auto* hint = new QLabel(QStringLiteral("Campos: ") + headerFooterPlaceholders().join(QStringLiteral(", ")),
                            textBox);
    hint->setObjectName(QStringLiteral("fieldsHint"));
    hint->setWordWrap(true);
    textLay->addWidget(hint, 3, 0, 1, 4);

    grayShading = new QCheckBox(QStringLiteral("Imprimir en tonos de &gris"), this);
    grayShading->setObjectName(QStringLiteral("grayShading"));
    grayShading->setChecked(ps.grayShading);

    auto* fitBox = new QGroupBox(QStringLiteral("Ajuste a la página"), this);
    auto* fitLay = new QGridLayout(fitBox);
    fitToWidth = new QCheckBox(QStringLiteral("&Ajustar al ancho de la página"), fitBox);
    fitToWidth->setObjectName(QStringLiteral("fitToWidth"));
    fitToWidth->setChecked(ps.fitToWidth);
    scale = new QLabel(fitBox);
    scale->setObjectName(QStringLiteral("scale"));
    repeatKeys = new QCheckBox(QStringLiteral("&Repetir columnas clave:"), fitBox);
    repeatKeys->setObjectName(QStringLiteral("repeatKeys"));
    repeatKeys->setChecked(ps.repeatKeyColumns);
    keyColumns = new QSpinBox(fitBox);
    keyColumns->setObjectName(QStringLiteral("keyColumns"));
    keyColumns->setRange(1, 99);
    // The stored count is clamped into the box's 1–99 range, and the box is enabled only while
    // repeating key columns is checked.
    keyColumns->setValue(qBound(1, ps.keyColumns, 99));
    keyColumns->setEnabled(ps.repeatKeyColumns);
    keyColumns->setToolTip(QStringLiteral("Cuántas de las primeras columnas se repiten en las páginas de la derecha"));
    connect(repeatKeys, &QCheckBox::toggled, keyColumns, &QWidget::setEnabled);
    fitLay->addWidget(fitToWidth, 0, 0);
    fitLay->addWidget(scale, 0, 1, 1, 2);
    fitLay->addWidget(repeatKeys, 1, 0);
    fitLay->addWidget(keyColumns, 1, 1);
    fitLay->setColumnStretch(2, 1);

    // The scale follows every choice that changes the printable width.
    const auto changed = [this] { updateScale(); };
    // Connected only after every widget has its initial value, so the setters above don't run
    // updateScale while fields it reads are still null.
    connect(paper, &QComboBox::currentIndexChanged, this, changed);
    connect(landscape, &QRadioButton::toggled, this, changed);
    for (QDoubleSpinBox* s : {marginLeft, marginRight, marginTop, marginBottom})
        connect(s, &QDoubleSpinBox::valueChanged, this, changed);
    connect(fitToWidth, &QCheckBox::toggled, this, changed);
    connect(repeatKeys, &QCheckBox::toggled, this, changed);
    connect(keyColumns, &QSpinBox::valueChanged, this, changed);
    // Fills the scale label for the starting settings; it must come after every field widget
    // exists, since settings() reads them all.
    updateScale();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    // Ok goes to this class's accept, which validates; Cancel closes at once.
    connect(buttons, &QDialogButtonBox::accepted, this, &TPageSetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(paperBox);
    lay->addWidget(marginBox);
    lay->addWidget(textBox);
    lay->addWidget(fitBox);
    lay->addWidget(grayShading);
    lay->addWidget(buttons);
}

ReportSettings TPageSetupDialog::settings() const
{
    // Starting from m_base keeps the fields that have no control here.
    ReportSettings s = m_base;
    PageSetup& ps = s.page;
    ps.paperCode = paper->currentData().toInt();
    ps.orientation = landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait;
    // Through microns(), untouched boxes return exactly what they were given.
    ps.marginLeft = microns(marginLeft);
    ps.marginTop = microns(marginTop);
    ps.marginRight = microns(marginRight);
    ps.marginBottom = microns(marginBottom);
    ps.headerDistance = microns(headerDistance);
    ps.footerDistance = microns(footerDistance);
    ps.headerLeft = headerLeft->text();
    ps.headerCenter = headerCenter->text();
    ps.headerRight = headerRight->text();
    ps.footerLeft = footerLeft->text();
    ps.footerCenter = footerCenter->text();
    ps.footerRight = footerRight->text();
    ps.grayShading = grayShading->isChecked();
    ps.fitToWidth = fitToWidth->isChecked();
    ps.repeatKeyColumns = repeatKeys->isChecked();
    ps.keyColumns = keyColumns->value();
    s.title.text = title->text();
    return s;
}

void TPageSetupDialog::updateScale()
{
    const ReportSettings s = settings();
    // Settings that fail validation leave the label empty instead of laying out an unprintable
    // page.
    if (!s.page.validate().isEmpty()) {
        scale->clear();
        return;
    }
    // The layout exists only to describe its scale and is discarded at once; m_rows may be null.
    scale->setText(scaleDescription(ReportLayout(s, m_rows)));
}

void TPageSetupDialog::accept()
{
    // On a problem the dialog shows the warning and stays open so the fields can be corrected.
    const QString problem = settings().page.validate();
    if (!problem.isEmpty()) {
        ui().warning(this, problem);
        return;
    }
    QDialog::accept();
}

}  // namespace cribanel
