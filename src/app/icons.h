#pragma once
// The program's pictures, drawn in code so that the build needs no image files:
// the three 16-pixel tool-bar icons (copy, save, print), the two 32-pixel panel
// buttons (filter, summary) and the About box picture.
#include <QIcon>
#include <QImage>

namespace cribanel::icons {

QIcon copiar();     // two overlapping sheets
QIcon guardar();    // a diskette
QIcon imprimir();   // a printer
QIcon filtrar();    // a funnel over the word SQL
QIcon resumir();    // a small bar chart with a sigma
QIcon graficas();   // an age pyramid and a pie slice
// The About box picture: 150 by 168 pixels.
QImage programPicture();

}  // namespace cribanel::icons
