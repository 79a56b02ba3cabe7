#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the program needs of the window toolkit. Window and control lengths are in twips
// (1/1440 inch, 15 to a pixel at 96 dots per inch); positions on the picture are picture pixels.

using Twips = int;
using Handler = std::function<void()>;
// How a load ended: nothing when the picture is shown, or why it failed, in French.
using LoadEnded = std::function<void(std::optional<std::string> failure)>;

struct PicturePoint {
    double x = 0;
    double y = 0;
};

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

struct PixelSize {
    int width = 0;
    int height = 0;
};

enum class PressSource { Mouse, Keyboard };

// What the clipboard held when it was read for a picture; only the toolkit's binding, which
// read it, looks inside.
struct ClipboardContent;

struct TwipsRect {
    Twips left = 0;
    Twips top = 0;
    Twips width = 0;
    Twips height = 0;
};

class Window {
public:
    virtual ~Window() = default;
    // Moves the outer frame's top-left corner.
    virtual void setPosition(Twips left, Twips top) = 0;
    // Asks for an outer size; what the window really takes, its whole frame included, is read
    // back with width()/height(). A frame wider than an ordinary one (a shadow) does not make
    // the client area smaller: the window is then larger than asked.
    virtual void setSize(Twips width, Twips height) = 0;
    virtual Twips width() const = 0;
    virtual Twips height() const = 0;
    // What setSize() takes off an outer height for the frame.
    virtual Twips frameHeight() const = 0;
    // The whole screen the window is on, and the part of it that panels leave free.
    virtual Twips screenWidth() const = 0;
    virtual Twips screenHeight() const = 0;
    virtual TwipsRect availableArea() const = 0;
    // Called each time the window system may have framed or placed the window otherwise than a
    // layout made before could count on: once the window has first shown, and as the window
    // manager moves it in the moment after, to where one that places windows itself chose.
    virtual void onPlaced(Handler handler) = 0;
};

class PictureArea {
public:
    virtual ~PictureArea() = default;
    // Starts replacing the picture by the file's and returns at once: the picture is decoded
    // away from this thread, and until it is the area shows, paints and measures the picture it
    // has. Once the decode has ended, ended is called on this thread: after the area has taken
    // the new picture at its natural size (picture plus a 2-pixel border), or with the reason,
    // nothing having changed. Starting another load abandons this one: ended is never called.
    virtual void load(const std::string& path, LoadEnded ended) = 0;
    // The same, with the picture in what the clipboard held.
    virtual void loadClipboardPicture(std::shared_ptr<const ClipboardContent> content,
                                      LoadEnded ended) = 0;
    // Outer size: the picture plus its border, or the view when the picture scrolls.
    virtual Twips width() const = 0;
    virtual Twips height() const = 0;
    // Shrinks the area to a scrolling view within this outer size, as large as the picture and
    // its scroll bars need: a side that fits gives room to the bar the other side brings.
    virtual void setViewSize(Twips width, Twips height) = 0;
    // Forgets every line drawn; the picture stays.
    virtual void clearDrawing() = 0;
    // A one-pixel line over the picture, kept until clearDrawing() or the next picture.
    virtual void drawLine(PicturePoint from, PicturePoint to, Rgb colour) = 0;
    // Called on a press of any mouse button on a picture pixel, or of Space or Return at the
    // keyboard cursor, with that pixel.
    virtual void onPress(std::function<void(PicturePoint, PressSource)> handler) = 0;
    // Called on Backspace on the picture.
    virtual void onTakeBack(Handler handler) = 0;
    // The picture's own size, in pixels.
    virtual PixelSize pictureSize() const = 0;
    // Whether the picture shown stopped before its end (its file was cut): it shows what the
    // file held, and says so in a corner until the next picture.
    virtual bool pictureIncomplete() const = 0;
    // What assistive technologies call the picture shown, such as its file's name.
    virtual void setPictureName(const std::string& name) = 0;
    // Puts the picture on the clipboard as an image at its full size, with the lines drawn over
    // it and the label beside the vertex they share. Nothing is written to a file. Returns why it
    // could not, in French: no line is drawn, or the copy would not fit in memory.
    virtual std::optional<std::string> copyWithDrawing(const std::string& label) = 0;
    // What assistive technologies say of the measurement under way when the user asks where
    // they are on the picture: asked of cycle each time; it must outlive the area's use of it.
    virtual void setSpokenCycle(std::function<std::string()> cycle) = 0;
    // Whether a load runs, whose picture is to replace the one shown: a press meanwhile is on
    // the picture going away.
    virtual bool replacing() const = 0;
    // Whether the focus has just come to the area and assistive technologies have yet to read
    // it: they will then say which picture it shows, and its size, from the area itself.
    virtual bool focusYetToBeRead() const = 0;
};

class FileList {
public:
    virtual ~FileList() = default;
    // File names and folders are bytes, whatever they hold.
    virtual void setFolder(const std::string& folder) = 0;
    // A wildcard (* and ?) matched against the names as shown, ignoring case.
    virtual void setPattern(const std::string& pattern) = 0;
    // Lists the regular files of the folder that match the pattern, sorted ignoring
    // case, a name that is not UTF-8 shown with replacement characters, without waiting on the
    // file system: `listed` is called once the list is filled, with the reason, in French, when
    // the folder cannot be listed (the list is then empty). A name whose kind the file system
    // does not tell in time is left out. A newer refresh replaces one under way, whose `listed`
    // is never called.
    virtual void refresh(std::function<void(std::optional<std::string> failure)> listed) = 0;
    // -1 when no name is selected.
    virtual int selectedIndex() const = 0;
    virtual void clearSelection() = 0;
    // Selects the name, as its bytes, picking nothing; selects none when it is not listed.
    virtual void selectName(const std::string& name) = 0;
    // The bare file name at index, as its bytes; "" outside the list.
    virtual std::string name(int index) const = 0;
    virtual Twips left() const = 0;
    virtual void setLeft(Twips left) = 0;
    // Called when the user picks a name, with the mouse or the keyboard.
    virtual void onClick(Handler handler) = 0;
};

class ComboBox {
public:
    virtual ~ComboBox() = default;
    virtual void append(const std::string& text) = 0;
    // "" outside the list.
    virtual std::string text(int index) const = 0;
    // -1 when the text part shows no entry of the list.
    virtual int selectedIndex() const = 0;
    virtual void select(int index) = 0;
    virtual void setLeft(Twips left) = 0;
    // Called when the user picks an entry from the list, with the mouse or the keyboard.
    virtual void onClick(Handler handler) = 0;
};

class TextField {
public:
    virtual ~TextField() = default;
    virtual void setText(const std::string& text) = 0;
    // Exactly the text last set.
    virtual std::string text() const = 0;
    // What assistive technologies say of the field, in place of its bare text.
    virtual void setSpokenText(const std::string& text) = 0;
    virtual void setLeft(Twips left) = 0;
};

class PushButton {
public:
    virtual ~PushButton() = default;
    virtual void setLeft(Twips left) = 0;
    virtual void onClick(Handler handler) = 0;
};

class Messages {
public:
    virtual ~Messages() = default;
    // A modal message with the information icon and one OK button; returns once it is closed.
    virtual void showInformation(const std::string& title, const std::string& text) = 0;
};

class Announcer {
public:
    virtual ~Announcer() = default;
    // Tells assistive technologies the text, once and politely; nothing shows on screen.
    virtual void announce(const std::string& text) = 0;
};

class MeasurementTable {
public:
    virtual ~MeasurementTable() = default;
    // Adds a row of texts, one a column, as the newest, selected; past the table's capacity the
    // oldest rows go. Nothing shows until the user opens the table.
    virtual void append(std::vector<std::string> row) = 0;
};
