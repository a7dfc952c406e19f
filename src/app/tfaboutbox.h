#pragma once
// The About box: product name, version and credits. Created once at start-up,
// hidden, and shown modally (through ui().execDialog) from the main window's
// "Acerca de..." button and from the filter window's banner.
#include <QDialog>
#include <QFrame>

class QLabel;
class QPushButton;

namespace cribanel {

// A panel with a lowered outer and a raised inner bevel.
class BevelPanel : public QFrame {
    Q_OBJECT
public:
    explicit BevelPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TFAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TFAboutBox(QWidget* parent = nullptr);

    QString G_Nombre;
    QString G_VersionSt;
    qint32 G_VersionInt = 0;
    QString G_Autoria;
    QString G_Comentario;
    QString G_VersionInfo;

    QLabel* ProgramIcon = nullptr;
    BevelPanel* Panel1 = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* AuthorLine = nullptr;
    QLabel* Label7 = nullptr;
    QPushButton* OKButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
};

}  // namespace cribanel
