#pragma once
// "Configurar página" of the report preview: paper, orientation, margins,
// header and footer distances and texts, the report title and grey shading.
#include "output/printlink.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class QCheckBox;

namespace cribanel {

class TPageSetupDialog : public QDialog {
    Q_OBJECT
public:
    TPageSetupDialog(const ReportSettings& settings, QWidget* parent = nullptr);

    // The settings as edited (valid once the dialog was accepted).
    ReportSettings settings() const;

    QComboBox* paper = nullptr;
    QRadioButton* portrait = nullptr;
    QRadioButton* landscape = nullptr;
    QDoubleSpinBox* marginLeft = nullptr;
    QDoubleSpinBox* marginTop = nullptr;
    QDoubleSpinBox* marginRight = nullptr;
    QDoubleSpinBox* marginBottom = nullptr;
    QDoubleSpinBox* headerDistance = nullptr;
    QDoubleSpinBox* footerDistance = nullptr;
    QLineEdit* title = nullptr;
    QLineEdit* headerLeft = nullptr;
    QLineEdit* headerCenter = nullptr;
    QLineEdit* headerRight = nullptr;
    QLineEdit* footerLeft = nullptr;
    QLineEdit* footerCenter = nullptr;
    QLineEdit* footerRight = nullptr;
    QCheckBox* grayShading = nullptr;

public slots:
    // Refuses a setup that cannot be printed, with a message.
    void accept() override;

private:
    ReportSettings m_base;
};

}  // namespace cribanel
