#pragma once
// The one-file report as a PDF: the student rows and the three summary tables
// through the grid report, then one page per chart drawn as vectors.
#include "informe/libroinforme.h"

namespace cribanel {

// Throws Error with a Spanish message; an earlier file of that name is left
// as it was when the PDF cannot be written.
void escribirPdfInforme(const ContenidoInforme& c, const QString& ruta);

}  // namespace cribanel
