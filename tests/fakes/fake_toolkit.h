/*
 * Stands in for the toolkit's controls in tests. Code under test drives the fakes through the
 * toolkit interfaces, while the test reads their public fields and plays the user by calling the
 * handlers they have stored. Nothing fires by itself: a press, a click or the end of a load
 * happens when the test makes it happen. All but the combo box hold a reference to an event log,
 * so the log must outlive them, and giving them the same one puts their events in a single order.
 */
#pragma once

#include "toolkit/toolkit.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Toolkit controls that record what is done to them, in one log shared by all of them, so a
// test can check both the final state and the order of events.
using EventLog = std::vector<std::string>;

struct DrawnLine {
    PicturePoint from;
    PicturePoint to;
    Rgb colour;
};

class FakePicture final : public PictureArea {
public:
    explicit FakePicture(EventLog& log) : m_log(log) {}
    // A load ends when the test says how: endLoad() with the failure, if any.
    void load(const std::string& path, LoadEnded ended) override {
        // Only the start is logged. A second load before endLoad() replaces the stored callback,
        // and the first one is then never called.
        m_log.push_back("load " + path);
        pendingLoad = std::move(ended);
    }
    void loadClipboardPicture(std::shared_ptr<const ClipboardContent>, LoadEnded ended) override {
        m_log.push_back("load clipboard");
        pendingLoad = std::move(ended);
    }
    void endLoad(std::optional<std::string> failure = std::nullopt) {
        // The callback is taken out of pendingLoad before it runs, so it can start another load
        // from inside without that load's callback being wiped afterwards. With nothing pending,
        // as on a second call in a row, this does nothing.
        if (const LoadEnded ended = std::exchange(pendingLoad, nullptr))
            ended(std::move(failure));
    }
    Twips width() const override { return 9525; }
    Twips height() const override { return 6825; }
    void setViewSize(Twips, Twips) override {}
    void clearDrawing() override {
        // Only the lines go; the log keeps its earlier "line" entries. After two lines and a
        // clear, lines is empty while the log reads "line", "line", "clear drawing".
        lines.clear();
        m_log.push_back("clear drawing");
    }
    void drawLine(PicturePoint from, PicturePoint to, Rgb colour) override {
        lines.push_back({from, to, colour});
        // The log entry carries no coordinates or colour; a test finds those in lines.
        m_log.push_back("line");
    }
    void onPress(std::function<void(PicturePoint, PressSource)> handler) override {
        pressHandler = handler;
    }
    void onTakeBack(Handler handler) override { takeBackHandler = std::move(handler); }
    PixelSize pictureSize() const override { return {631, 451}; }
    bool pictureIncomplete() const override { return incomplete; }
    void setPictureName(const std::string& name) override { pictureName = name; }
    std::optional<std::string> copyWithDrawing(const std::string& label) override {
        m_log.push_back("copy " + label);
        return std::nullopt;
    }
    void setSpokenCycle(std::function<std::string()> cycle) override {
        spokenCycle = std::move(cycle);
    }
    bool replacing() const override { return loadRunning; }
    bool focusYetToBeRead() const override { return false; }

    std::vector<DrawnLine> lines;
    std::function<void(PicturePoint, PressSource)> pressHandler;
    Handler takeBackHandler;
    LoadEnded pendingLoad;
    std::string pictureName;
    std::function<std::string()> spokenCycle;
    bool incomplete = false;
    // A load of another picture runs.
    bool loadRunning = false;

private:
    EventLog& m_log;
};

class FakeComboBox final : public ComboBox {
public:
    void append(const std::string& text) override { entries.push_back(text); }
    std::string text(int index) const override {
        // The check for a negative index comes before the cast, which would turn -1 into a huge
        // position. With two entries, 0 and 1 give their text, while -1 and 2 give an empty
        // string.
        return index >= 0 && index < static_cast<int>(entries.size())
                   ? entries[static_cast<std::size_t>(index)]
                   : "";
    }
    int selectedIndex() const override { return selected; }
    // Stores any index unchecked and does not run clickHandler; a test that imitates a user's
    // choice calls the handler itself after this.
    void select(int index) override { selected = index; }
    void setLeft(Twips to) override { left = to; }
    void onClick(Handler handler) override { clickHandler = std::move(handler); }

    std::vector<std::string> entries;
    int selected = -1;
    Twips left = 0;
    Handler clickHandler;
};

class FakeTextField final : public TextField {
public:
    FakeTextField(EventLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void setText(const std::string& text) override {
        value = text;
        m_log.push_back(m_name + " = " + text);
    }
    std::string text() const override { return value; }
    // Kept out of the log, so a test can check the final spoken text but not when it was set.
    void setSpokenText(const std::string& text) override { spoken = text; }
    void setLeft(Twips) override {}

    std::string value;
    std::string spoken;

private:
    EventLog& m_log;
    std::string m_name;
};

class FakeMessages final : public Messages {
public:
    explicit FakeMessages(EventLog& log) : m_log(log) {}
    void showInformation(const std::string& title, const std::string& text) override {
        shown.emplace_back(title, text);
        m_log.push_back("message " + title);
        // Runs after the message is recorded and before this call returns, so the hook already
        // finds it in shown, and whatever it logs comes after the "message" entry.
        if (whileOpen)
            whileOpen();
    }

    std::vector<std::pair<std::string, std::string>> shown;
    // Runs while a message is open, as a screen reader reads the window behind it.
    std::function<void()> whileOpen;

private:
    EventLog& m_log;
};

class FakeAnnouncer final : public Announcer {
public:
    explicit FakeAnnouncer(EventLog& log) : m_log(log) {}
    void announce(const std::string& text) override {
        said.push_back(text);
        m_log.push_back("announce " + text);
    }

    std::vector<std::string> said;

private:
    EventLog& m_log;
};

class FakeMeasurementTable final : public MeasurementTable {
public:
    explicit FakeMeasurementTable(EventLog& log) : m_log(log) {}
    void append(std::vector<std::string> row) override {
        // The first cell names the row in the log, so a row needs at least one cell. It is read
        // before the move below, which gives the row's contents away.
        m_log.push_back("row " + row.front());
        rows.push_back(std::move(row));
    }

    std::vector<std::vector<std::string>> rows;

private:
    EventLog& m_log;
};
