#pragma once

#include "picture/loaded_picture.h"
#include "toolkit/qt/clipboard_reader.h"
#include "toolkit/qt/load_progress.h"
#include "toolkit/qt/painting_hold.h"
#include "toolkit/qt/picture_loading.h"
#include "toolkit/qt/twips.h"
#include "toolkit/qt/window_manager_answers.h"
#include "toolkit/toolkit.h"

#include <QElapsedTimer>
#include <QMargins>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class PictureView;
class QComboBox;
class QLabel;
class FileListWidget;
class QPushButton;
class QWidget;

// The toolkit operations on Qt widgets. Each adapter works one widget it does not own.

class QtWindow final : public Window {
public:
    explicit QtWindow(QWidget& window);
    void setPosition(Twips left, Twips top) override;
    void setSize(Twips width, Twips height) override;
    Twips width() const override;
    Twips height() const override;
    Twips frameHeight() const override;
    Twips screenWidth() const override;
    Twips screenHeight() const override;
    TwipsRect availableArea() const override;
    void onPlaced(Handler handler) override;

private:
    // What the window manager adds around the client area, known before the window is shown.
    bool frameKnown() const;
    QMargins frame() const;

    // The position asked for, moved by as little as keeps the frame within the screen's free
    // area to the device pixel.
    QPoint keptInside(QPoint position) const;

    // The height of the title bar the window draws itself, within its widget; 0 without one.
    int ownTitleBar() const;

    QWidget& m_window;
    // On Wayland, the size the window had when the compositor last placed it.
    QSize m_sizeShown;
    mutable std::optional<QMargins> m_frameBeforeShow;
    mutable std::optional<QMargins> m_frameShown;
    WindowManagerAnswers m_answers;
    QElapsedTimer m_sinceFirstPlaced;
    // A load's new size and place show with its new picture, not after it.
    PaintingHold m_hold;
    TwipsLength m_width;
    TwipsLength m_height;
};

class QtPictureArea final : public PictureArea {
public:
    explicit QtPictureArea(PictureView& view);
    ~QtPictureArea() override;
    void load(const std::string& path, LoadEnded ended) override;
    void loadClipboardPicture(std::shared_ptr<const ClipboardContent> content,
                              LoadEnded ended) override;
    // The clipboard being read for a picture: the first step of a clipboard load, abandoned as
    // a load is by any newer one, and by a newer read. A long one shows a load's progress from
    // its start.
    void holdClipboardRead(std::unique_ptr<PendingTransfer> read);
    // The read once it has ended, taken back so that it is let go after its answer is used. Its
    // progress goes on into the load its answer starts, or ends once the answer has been used.
    std::unique_ptr<PendingTransfer> endClipboardRead();
    // Whether a load has started and not ended, or the clipboard is being read for one.
    bool loading() const { return m_loading.running() || m_clipboardRead; }
    Twips width() const override;
    Twips height() const override;
    void setViewSize(Twips width, Twips height) override;
    void clearDrawing() override;
    void drawLine(PicturePoint from, PicturePoint to, Rgb colour) override;
    void onPress(std::function<void(PicturePoint, PressSource)> handler) override;
    void onTakeBack(Handler handler) override;
    PixelSize pictureSize() const override;
    bool pictureIncomplete() const override;
    void setPictureName(const std::string& name) override;
    std::optional<std::string> copyWithDrawing(const std::string& label) override;
    void setSpokenCycle(std::function<std::string()> cycle) override;
    bool replacing() const override;
    bool focusYetToBeRead() const override;
    // Where a long load tells how it goes.
    void setAnnouncer(Announcer& announcer) { m_announcer = &announcer; }

private:
    // name: what is loaded, as assistive technologies are told it. afterRead: the load of what
    // the clipboard's read gave, whose progress goes on from the read's.
    void startLoading(PictureLoading::Decode decode, QString name, LoadEnded ended,
                      bool afterRead = false);
    void showProgress(const QString& name);
    void endProgress();
    void setBusy(bool busy);

    PictureView& m_view;
    PictureLoading m_loading;
    LoadProgress m_progress;
    bool m_busy = false;
    std::function<void(PicturePoint, PressSource)> m_press;
    Handler m_takeBack;
    std::unique_ptr<PendingTransfer> m_clipboardRead;
    // A read has ended and its answer is being used: no load has taken its progress on yet.
    bool m_answeringRead = false;
    Announcer* m_announcer = nullptr;
};

class QtComboBox final : public ComboBox {
public:
    explicit QtComboBox(QComboBox& combo);
    // Where the entry the keys bring is told: Qt tells nothing of an editable chooser's entries,
    // nor of its list as it opens.
    void setAnnouncer(Announcer& announcer) { m_announcer = &announcer; }
    void append(const std::string& text) override;
    std::string text(int index) const override;
    int selectedIndex() const override;
    void select(int index) override;
    void setLeft(Twips left) override;
    void onClick(Handler handler) override;

private:
    void tell(const QString& text);

    QComboBox& m_combo;
    Handler m_click;
    Announcer* m_announcer = nullptr;
    bool m_listOpen = false;
};

class QtTextField final : public TextField {
public:
    explicit QtTextField(QLabel& label) : m_label(label) {}
    void setText(const std::string& text) override;
    std::string text() const override { return m_text; }
    void setSpokenText(const std::string& text) override;
    void setLeft(Twips left) override;

private:
    QLabel& m_label;
    std::string m_text;
};

class QtPushButton final : public PushButton {
public:
    explicit QtPushButton(QPushButton& button);
    void setLeft(Twips left) override;
    void onClick(Handler handler) override { m_click = std::move(handler); }

private:
    QPushButton& m_button;
    Handler m_click;
};

class QtMessages final : public Messages {
public:
    explicit QtMessages(QWidget& parent) : m_parent(parent) {}
    void showInformation(const std::string& title, const std::string& text) override;

private:
    QWidget& m_parent;
};

// Moves a widget's left edge, keeping its top.
void moveLeft(QWidget& widget, Twips left);
