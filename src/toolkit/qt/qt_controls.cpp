#include "toolkit/qt/qt_controls.h"

#include "toolkit/qt/picture_loader.h"
#include "toolkit/qt/picture_view.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

std::function<void(QMessageBox&)>& beforeShowHook() {
    static std::function<void(QMessageBox&)> hook;
    return hook;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

void moveLeft(QWidget& widget, Twips left) {
    widget.move(toPixels(left), widget.y());
}

// Window

void QtWindow::setPosition(Twips left, Twips top) {
    m_window.move(toPixels(left), toPixels(top));
}

void QtWindow::setSize(Twips width, Twips height) {
    m_width.set(width);
    m_height.set(height);
    const QSize frame = m_window.frameGeometry().size() - m_window.size();
    m_window.resize(toPixels(width) - frame.width(), toPixels(height) - frame.height());
}

Twips QtWindow::width() const {
    return m_width.read(m_window.frameGeometry().width());
}

Twips QtWindow::height() const {
    return m_height.read(m_window.frameGeometry().height());
}

Twips QtWindow::frameHeight() const {
    return toTwips(m_window.frameGeometry().height() - m_window.height());
}

Twips QtWindow::screenWidth() const {
    return toTwips(m_window.screen()->size().width());
}

Twips QtWindow::screenHeight() const {
    return toTwips(m_window.screen()->size().height());
}

TwipsRect QtWindow::availableArea() const {
    const QRect area = m_window.screen()->availableGeometry();
    return {toTwips(area.left()), toTwips(area.top()), toTwips(area.width()),
            toTwips(area.height())};
}

// Picture area

std::optional<std::string> QtPictureArea::load(const std::string& path) {
    LoadedPicture loaded = loadPictureFile(qs(path));
    if (loaded.picture.isNull())
        return loaded.failure;
    m_view.setPicture(std::move(loaded.picture));
    return std::nullopt;
}

Twips QtPictureArea::width() const {
    return toTwips(m_view.width());
}

Twips QtPictureArea::height() const {
    return toTwips(m_view.height());
}

void QtPictureArea::setViewSize(Twips width, Twips height) {
    // Whole pixels that stay within the size asked for, so the window stays within the screen.
    m_view.setViewSize({width / twipsPerPixel, height / twipsPerPixel});
}

void QtPictureArea::clearDrawing() {
    m_view.clearLines();
}

void QtPictureArea::drawLine(PicturePoint from, PicturePoint to, Rgb colour) {
    m_view.addLine({from.x, from.y, to.x, to.y}, QColor(colour.red, colour.green, colour.blue));
}

void QtPictureArea::onPress(std::function<void(PicturePoint)> handler) {
    m_view.setPressHandler([handler = std::move(handler)](QPoint pixel) {
        handler({static_cast<double>(pixel.x()), static_cast<double>(pixel.y())});
    });
}

// Combo box

QtComboBox::QtComboBox(QComboBox& combo) : m_combo(combo) {
    QObject::connect(&m_combo, &QComboBox::activated, [this] {
        if (m_click)
            m_click();
    });
}

void QtComboBox::append(const std::string& text) {
    // Adding to an empty list would select the new entry and replace the text part.
    const int selected = m_combo.currentIndex();
    const QString shown = m_combo.currentText();
    m_combo.addItem(qs(text));
    if (selected < 0) {
        m_combo.setCurrentIndex(-1);
        m_combo.setEditText(shown);
    }
}

std::string QtComboBox::text(int index) const {
    if (index < 0 || index >= m_combo.count())
        return {};
    return m_combo.itemText(index).toStdString();
}

int QtComboBox::selectedIndex() const {
    const int index = m_combo.currentIndex();
    if (index < 0 || m_combo.currentText() != m_combo.itemText(index))
        return -1;
    return index;
}

void QtComboBox::select(int index) {
    m_combo.setCurrentIndex(index);
}

void QtComboBox::setLeft(Twips left) {
    moveLeft(m_combo, left);
}

void QtComboBox::onClick(Handler handler) {
    m_click = std::move(handler);
}

// Labels and result fields

void QtTextField::setText(const std::string& text) {
    m_text = text;
    m_label.setText(qs(text));
}

void QtTextField::setLeft(Twips left) {
    moveLeft(m_label, left);
}

// Push button

QtPushButton::QtPushButton(QPushButton& button) : m_button(button) {
    QObject::connect(&m_button, &QPushButton::clicked, [this] {
        if (m_click)
            m_click();
    });
}

void QtPushButton::setLeft(Twips left) {
    moveLeft(m_button, left);
}

// Messages

void QtMessages::showInformation(const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Information, qs(title), qs(text), QMessageBox::Ok, &m_parent);
    if (beforeShowHook())
        beforeShowHook()(box);
    box.exec();
}

void QtMessages::setBeforeShowHook(std::function<void(QMessageBox&)> hook) {
    beforeShowHook() = std::move(hook);
}
