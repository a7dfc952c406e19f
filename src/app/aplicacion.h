#pragma once
// What the program sets up before it creates its windows.

namespace cribanel {

// The application's title "Cribanel" for its message boxes, Qt's Spanish
// texts, and modal windows kept in front of the filter window (which stays on
// top of the others). Call once, after the application object exists.
void prepararAplicacion();

}  // namespace cribanel
