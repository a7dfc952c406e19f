#pragma once
// "Configurar página" of the report preview: paper, orientation, margins,
// header and footer distances and texts, the report title, grey shading, the
// fit to the page width (with the scale it gives) and the key columns repeated
// on the pages to the right.
#include "output/printlink.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class QCheckBox;
class QLabel;
class QSpinBox;

namespace cribanel {

class TPageSetupDialog : public QDialog {
    Q_OBJECT
public:
    // `rows` (may be null, must outlive the dialog) gives the scale shown.
    TPageSetupDialog(const ReportSettings& settings, QWidget* parent = nullptr, const RowSource* rows = nullptr);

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
    QCheckBox* fitToWidth = nullptr;
    QLabel* scale = nullptr;
    QCheckBox* repeatKeys = nullptr;
    QSpinBox* keyColumns = nullptr;

public slots:
    // Refuses a setup that cannot be printed, with a message.
    void accept() override;

private:
    void updateScale();

    ReportSettings m_base;
    const RowSource* m_rows;
};

}  // namespace cribanel
