#pragma once

#include "measure/measurement.h"
#include "measure/measurement_rows.h"
#include "measure/window_state.h"
#include "toolkit/toolkit.h"

#include <functional>
#include <optional>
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
    Announcer& announcer;
    MeasurementTable& measurements;
};

// Where a picture comes from: the file list says its name as it is picked.
enum class PictureSource { FileList, Elsewhere };

// Runs once a load has ended, after the layout around a new picture and before the user is told
// anything of it; it calls tell, at once or later, to go on with the message of a failure or with
// what follows a success.
using LoadSettled = std::function<void(Handler tell)>;

// The main window's handlers: start-up, the format change, picture loading with the layout
// around the picture, and the routing of presses and clicks to the measurement.
class Form1 {
public:
    Form1(Form1Controls controls, std::string decimalSeparator);

    // Before the window is first shown; programFolder is the folder holding the program.
    void startUp(const std::string& programFolder);
    void formatChange();
    // Loads a picture of the program's folder by its bare name, as the file list does. The load
    // runs on while events are served; the layout or the message follows when it ends, unless a
    // newer load has started meanwhile.
    void ChargerImage(const std::string& name);
    // Loads a picture from anywhere, or the clipboard's, as ChargerImage does; once it is shown
    // the file list names it when it is in the program's folder, else none, and shown is
    // called.
    void openFile(const std::string& path, Handler shown = {}, LoadSettled settled = {});
    void openClipboardPicture(std::shared_ptr<const ClipboardContent> content);
    // Copies the picture with the arms drawn and the last salient angle, or says why it cannot.
    void copyPictureWithMeasurement();

    const WindowState& state() const { return m_state; }

private:
    // The salient angle of the last completed measurement with its unit, "" when it failed.
    class LastSalientAngle final : public MeasurementListener {
    public:
        void measured(const CompletedMeasurement& measurement) override;
        std::string label;
    };

    // Every way of getting a picture ends here: on success the layout around the new picture,
    // then shown; on failure the message with the reason, and nothing changed. settled, when
    // given, comes between the end and what the user is told.
    LoadEnded whenLoaded(std::string name, std::string subject, Handler shown,
                         PictureSource source = PictureSource::Elsewhere, LoadSettled settled = {});
    void readFormatList();
    // The picture shown is the list's name, or none of them ("").
    void listPicture(std::string name);
    // The folder's failure to be listed is told once, not at each format change.
    void refreshFileList();
    void layOutAroundPicture();
    // Whether the whole window, its frame included, is within the part of the screen it may take.
    bool fitsTheScreen() const;
    // Sizes the window around the picture, which scrolls when it is larger than given.
    void sizeAroundPicture(Twips widestPicture, Twips tallestPicture);
    // With the outer size the window has now, as read back from it.
    void centreOnScreen();

    Form1Controls m_controls;
    WindowState m_state;
    Measurement m_measurement;
    MeasurementRows m_rows;
    LastSalientAngle m_lastSalientAngle;
    bool m_folderFailureShown = false;
    // The name the file list highlights: the picture shown, when it came from the list.
    std::string m_listedPicture;
};
