/*
 * Builds a fixed-size, semi-transparent, modal About dialog with every widget placed at absolute
 * pixel positions. FormCreate then fills the labels with the program's name, version and credit
 * strings. BevelPanel draws a lowered outer edge and a raised inner edge around the name and
 * version labels. Escape is swallowed, so only OK, Enter or the close button dismiss the dialog.
 * Each time it is shown, it is recentred on its screen.
 */
#include "tfaboutbox.h"

#include "icons.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <qdrawutil.h>

namespace cribanel {

BevelPanel::BevelPanel(QWidget* parent) : QFrame(parent)
{
    // With no frame shape, QFrame draws no border of its own; the bevel comes only from
    // paintEvent.
    setFrameShape(QFrame::NoFrame);
}

void BevelPanel::paintEvent(QPaintEvent* event)
{
    // The base paint runs first, so both shade panels are drawn on top of it.
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect r = rect();
    qDrawShadePanel(&p, r, palette(), true, 1);                             // outer, lowered
    qDrawShadePanel(&p, r.adjusted(1, 1, -1, -1), palette(), false, 1);     // inner, raised
}

TFAboutBox::TFAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FAboutBox"));
    setWindowTitle(QStringLiteral("Acerca de"));
    // Dialog border: fixed size, no minimise or maximise, only the close icon.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(412, 246);
    setModal(true);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(166, 202, 240));
    setPalette(pal);
    setAutoFillBackground(true);
    // An opacity of 200/255 is about 0.78.
    setWindowOpacity(200.0 / 255.0);

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setPixmap(QPixmap::fromImage(icons::programPicture()));
    ProgramIcon->move(7, 8);
    // The picture is 150 pixels wide, so the label spans x 7 to 157, and Panel1 at x 163 starts
    // just to its right.
    ProgramIcon->resize(ProgramIcon->pixmap().size());  // sized to the picture

    Panel1 = new BevelPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(163, 8, 238, 81);

    ProductName = new QLabel(Panel1);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    ProductName->move(16, 8);

    Version = new QLabel(Panel1);
    Version->setObjectName(QStringLiteral("Version"));
    Version->move(16, 34);

    AuthorLine = new QLabel(this);
    AuthorLine->setObjectName(QStringLiteral("AuthorLine"));
    AuthorLine->move(155, 133);

    Label7 = new QLabel(this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(7, 182, 402, 10);
    QFont bannerFont(QStringLiteral("Tahoma"));
    bannerFont.setPixelSize(8);
    bannerFont.setBold(true);
    Label7->setFont(bannerFont);
    QPalette bannerPal = Label7->palette();
    bannerPal.setColor(QPalette::WindowText, Qt::black);
    Label7->setPalette(bannerPal);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(320, 211, 89, 24);
    OKButton->setDefault(true);
    OKButton->setAutoDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    // Runs last, because it writes into labels that must already exist.
    FormCreate();
}

void TFAboutBox::FormCreate()
{
    G_Nombre = QStringLiteral("Cribanel 2");
    G_VersionSt = QStringLiteral("02.00.00 BETA");
    G_VersionInt = 20000;
    G_Autoria = QStringLiteral("Cribanel developers, CD 2025-2026");
    G_Comentario = QStringLiteral("CFT");
    G_VersionInfo = QStringLiteral("Cribanel 2 ver 02.00.00 BETA - CFT - Cribanel developers - CD 2025-2026");

    ProductName->setText(G_Nombre);
    // Labels placed with move() alone get no fitted size, so each one is resized to its new text.
    ProductName->adjustSize();
    Version->setText(QStringLiteral("Ver ") + G_VersionSt);
    Version->adjustSize();
    AuthorLine->setText(G_Autoria);
    AuthorLine->adjustSize();
    // Label7 already has a fixed geometry, so it is not resized.
    Label7->setText(G_VersionInfo);
}

void TFAboutBox::keyPressEvent(QKeyEvent* event)
{
    // Only "OK" (or Enter) and the close icon close the box; Escape does not.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event and returning keeps it from QDialog::keyPressEvent, where Escape
        // would reject the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFAboutBox::showEvent(QShowEvent* event)
{
    // Centred on the screen each time it is shown.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect avail = screen->geometry();
        // The dialog is moved to the screen centre minus half its own size. On a 1920 by 1080
        // screen the centre is (959, 539), so the 412 by 246 box moves to (753, 416).
        move(avail.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

}  // namespace cribanel
