#include "window/form1.h"

#include "toolkit/visible_name.h"
#include "window/creation_layout.h"
#include "window/format_list.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr Twips windowWidthBesidePicture = 3000;
constexpr Twips windowHeightBesidePicture = 800;
constexpr Twips columnGap = 200;
// The client area must show the column down to the bottom of Effacer, and a margin.
constexpr Twips columnBottom = creation::effacer.top + creation::effacer.height + 120;

const std::string formatListName = "formats.txt";

std::string unitSymbol(std::int16_t unite) {
    switch (unite) {
    case 200:
        return " gr";
    case 1:
        return " rad";
    default:
        return "°";
    }
}

} // namespace

Form1::Form1(Form1Controls controls, std::string decimalSeparator)
    : m_controls(controls),
      m_measurement(m_state,
                    {controls.combo2, controls.picture1, controls.resultat1, controls.resultat2,
                     controls.messages, controls.announcer, decimalSeparator}),
      m_rows(controls.measurements, decimalSeparator) {
    m_measurement.addListener(m_rows);
    m_measurement.addListener(m_lastSalientAngle);
    m_controls.combo1.onClick([this] { formatChange(); });
    m_controls.file1.onClick([this] {
        const int index = m_controls.file1.selectedIndex();
        if (index >= 0)
            ChargerImage(m_controls.file1.name(index));
    });
    m_controls.picture1.onPress(
        [this](PicturePoint at, PressSource source) { m_measurement.press(at, source); });
    m_controls.picture1.onTakeBack([this] { m_measurement.takeBack(); });
    m_controls.effacer.onClick([this] { m_measurement.clear(); });
    // Laid out before the window manager framed the window and placed it, the window may not fit
    // from where it then stands: it is laid out again from there, the picture scrolling sooner.
    m_controls.window.onPlaced([this] {
        if (!fitsTheScreen())
            layOutAroundPicture();
    });
}

void Form1::startUp(const std::string& programFolder) {
    // On a screen smaller than the window as created (a laptop at a large scale), the graph
    // paper scrolls as a large picture does, so that the whole window shows.
    if (fitsTheScreen())
        centreOnScreen();
    else
        layOutAroundPicture();

    m_state.Dossier = programFolder;
    if (m_state.Dossier.empty() || m_state.Dossier.back() != '/')
        m_state.Dossier += '/';

    m_controls.file1.setFolder(m_state.Dossier);
    refreshFileList();
    readFormatList();
    m_measurement.setUp();
}

void Form1::readFormatList() {
    const auto list = readFormatListFile(m_state.Dossier + formatListName);
    if (!list) {
        m_controls.messages.showInformation(
            "Liste des formats", "Le fichier formats.txt est introuvable ou illisible dans le "
                                 "dossier du programme : la liste des formats reste vide.");
        return;
    }
    for (const std::string& item : list->items)
        m_controls.combo1.append(item);
    if (list->cut)
        m_controls.messages.showInformation("Liste des formats",
                                            "Le fichier formats.txt est trop long : seules les "
                                            "premières extensions sont proposées.");
}

void Form1::formatChange() {
    const int index = m_controls.combo1.selectedIndex();
    if (index < 0)
        return;
    m_controls.file1.setPattern("*." + m_controls.combo1.text(index));
    refreshFileList();
}

void Form1::refreshFileList() {
    m_controls.file1.refresh([this](std::optional<std::string> failure) {
        m_controls.file1.selectName(m_listedPicture);
        if (failure && !m_folderFailureShown) {
            m_folderFailureShown = true;
            m_controls.messages.showInformation(
                "Dossier du programme", "Les images du dossier du programme ne peuvent pas être "
                                        "proposées : " +
                                            *failure);
        }
    });
}

void Form1::ChargerImage(const std::string& name) {
    m_controls.picture1.load(
        m_state.Dossier + name,
        whenLoaded(
            visibleName(name), "Le fichier « " + visibleName(name) + " » ne peut pas être ouvert",
            [this, name] { m_listedPicture = name; }, PictureSource::FileList));
}

void Form1::openFile(const std::string& path, Handler shown, LoadSettled settled) {
    const std::string bareName = path.substr(path.find_last_of('/') + 1);
    const std::string name = visibleName(bareName);
    // A picture of the program's folder is one of the list's names, however it was opened.
    const std::filesystem::path folder = std::filesystem::path(path).lexically_normal();
    const bool listable = folder.parent_path() ==
                          std::filesystem::path(m_state.Dossier).lexically_normal().parent_path();
    m_controls.picture1.load(
        path, whenLoaded(
                  name, "Le fichier « " + name + " » ne peut pas être ouvert",
                  [this, shown = std::move(shown), listed = listable ? bareName : ""] {
                      listPicture(listed);
                      if (shown)
                          shown();
                  },
                  PictureSource::Elsewhere, std::move(settled)));
}

void Form1::openClipboardPicture(std::shared_ptr<const ClipboardContent> content) {
    m_controls.picture1.loadClipboardPicture(
        std::move(content),
        whenLoaded("presse-papiers", "L'image « presse-papiers » ne peut pas être ouverte",
                   [this] { listPicture(""); }));
}

void Form1::LastSalientAngle::measured(const CompletedMeasurement& measurement) {
    label = measurement.failure.empty() ? measurement.salient + unitSymbol(measurement.unite) : "";
}

void Form1::copyPictureWithMeasurement() {
    if (const auto failure = m_controls.picture1.copyWithDrawing(m_lastSalientAngle.label)) {
        m_controls.messages.showInformation("Copie de l'image", *failure);
        return;
    }
    m_controls.announcer.announce("Image copiée avec la mesure");
}

void Form1::listPicture(std::string name) {
    m_listedPicture = std::move(name);
    if (m_listedPicture.empty())
        m_controls.file1.clearSelection();
    else
        m_controls.file1.selectName(m_listedPicture);
}

LoadEnded Form1::whenLoaded(std::string name, std::string subject, Handler shown,
                            PictureSource source, LoadSettled settled) {
    return [this, name = std::move(name), subject = std::move(subject), shown = std::move(shown),
            source, settled = std::move(settled)](std::optional<std::string> failure) {
        const auto thenTell = [&settled](Handler tell) {
            if (settled)
                settled(std::move(tell));
            else
                tell();
        };
        if (failure) {
            thenTell([this, message = subject + " : " + *failure, source] {
                m_controls.messages.showInformation("Image illisible", message);
                // The list highlights the picture shown, not the one that failed.
                if (source == PictureSource::FileList)
                    m_controls.file1.selectName(m_listedPicture);
            });
            return;
        }
        m_controls.picture1.setPictureName(name);
        m_rows.setPictureName(name);
        const std::string pointsCarried = m_measurement.pictureReplaced();
        layOutAroundPicture();
        const PixelSize size = m_controls.picture1.pictureSize();
        // The list has just said the name, as it became current.
        std::string told =
            (source == PictureSource::FileList ? "Chargée, " : "« " + name + " » chargée, ") +
            std::to_string(size.width) + " par " + std::to_string(size.height) + " pixels";
        if (m_controls.picture1.pictureIncomplete())
            told += ". Image incomplète : le fichier s'arrête avant la fin";
        if (!pointsCarried.empty())
            told += ". " + pointsCarried;
        thenTell([this, told = std::move(told), carriesPoints = !pointsCarried.empty(), shown] {
            // The picture, which the focus has just come to, is about to say all but the points
            // itself, as it is read.
            if (carriesPoints || !m_controls.picture1.focusYetToBeRead())
                m_controls.announcer.announce(told);
            if (shown)
                shown();
        });
    };
}

void Form1::layOutAroundPicture() {
    Window& window = m_controls.window;
    PictureArea& picture = m_controls.picture1;

    // A picture too large for the screen is shown in a scrolling view as large as fits.
    const TwipsRect area = window.availableArea();
    const Twips widestPicture = area.width - windowWidthBesidePicture;
    const Twips tallestPicture = area.height - windowHeightBesidePicture;
    sizeAroundPicture(widestPicture, tallestPicture);
    // A frame wider than the layout counts on (a shadow, a tall title) takes the window past
    // the area: the picture then scrolls sooner by as much. A side that fits keeps what it has,
    // which a layout made before may have narrowed already.
    const Twips overWidth = window.width() - area.width;
    const Twips overHeight = window.height() - area.height;
    if (overWidth > 0 || overHeight > 0)
        sizeAroundPicture(std::min(widestPicture, picture.width() - overWidth),
                          std::min(tallestPicture, picture.height() - overHeight));

    m_controls.file1.setLeft(picture.width() + columnGap);
    const Twips columnLeft = m_controls.file1.left();
    m_controls.combo1.setLeft(columnLeft);
    m_controls.combo2.setLeft(columnLeft);
    m_controls.label1.setLeft(columnLeft);
    m_controls.resultat1.setLeft(columnLeft);
    m_controls.label2.setLeft(columnLeft);
    m_controls.resultat2.setLeft(columnLeft);
    m_controls.effacer.setLeft(columnLeft);

    centreOnScreen();
}

bool Form1::fitsTheScreen() const {
    const TwipsRect area = m_controls.window.availableArea();
    return m_controls.window.width() <= area.width && m_controls.window.height() <= area.height;
}

void Form1::sizeAroundPicture(Twips widestPicture, Twips tallestPicture) {
    PictureArea& picture = m_controls.picture1;
    if (picture.width() > widestPicture || picture.height() > tallestPicture)
        picture.setViewSize(widestPicture, tallestPicture);
    m_controls.window.setSize(picture.width() + windowWidthBesidePicture,
                              std::max(picture.height() + windowHeightBesidePicture,
                                       columnBottom + m_controls.window.frameHeight()));
}

// Centred on the whole screen; then moved as little as keeps it inside the part that panels
// leave free, or at that part's top-left corner when it is larger.
void Form1::centreOnScreen() {
    Window& window = m_controls.window;
    const TwipsRect area = window.availableArea();
    const auto inside = [](Twips centred, Twips length, Twips start, Twips room) {
        if (length >= room)
            return start;
        return std::clamp(centred, start, start + room - length);
    };
    window.setPosition(
        inside((window.screenWidth() - window.width()) / 2, window.width(), area.left, area.width),
        inside((window.screenHeight() - window.height()) / 2, window.height(), area.top,
               area.height));
}
