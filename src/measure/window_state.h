#pragma once

#include <cstdint>
#include <string>

// The state of the main window, kept as long as it is open; nothing of it is saved.
struct WindowState {
    std::string Dossier;   // the program's folder, with a trailing "/"
    std::int16_t Clic = 0; // presses of the current cycle: 0 before the first, then 1, 2, 3
    double Pi = 0;
    std::int16_t Unite = 0; // unit mode: 180 degrees, 200 grads, 1 radians
    // Points in picture pixels, as received; the last y is rounded when stored.
    float X1 = 0, Y1 = 0;
    float X2 = 0, Y2 = 0;
    float X3 = 0;
    std::int16_t Y3 = 0;
    bool Erreur = false;
};
