#pragma once

#include "measure/measurement.h"
#include "measure/window_state.h"
#include "toolkit/toolkit.h"

#include <string>

struct Form1Controls {
    Window& window;
    PictureArea& picture1;
    FileList& file1;
    ComboBox& combo1;
    ComboBox& combo2;
    TextField& label1;
    TextField& resultat1;
    TextField& label2;
    TextField& resultat2;
    PushButton& effacer;
    Messages& messages;
};

// The main window's handlers: start-up, the format change, picture loading with the layout
// around the picture, and the routing of presses and clicks to the measurement.
class Form1 {
public:
    Form1(Form1Controls controls, std::string decimalSeparator);

    // Before the window is first shown; programFolder is the folder holding the program.
    void startUp(const std::string& programFolder);
    void formatChange();
    void ChargerImage(const std::string& name);

    const WindowState& state() const { return m_state; }

private:
    void readFormatList();
    void layOutAroundPicture();
    // With the outer size the window has now, as read back from it.
    void centreOnScreen();

    Form1Controls m_controls;
    WindowState m_state;
    Measurement m_measurement;
};
