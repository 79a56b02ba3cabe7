#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>

class QPainter;
class QWidget;

// A short text in a corner of an area (the bottom-left one unless told), over what it shows:
// shown for a moment then faded, or held until told to fade.
class CornerOverlay final : public QObject {
    Q_OBJECT

public:
    explicit CornerOverlay(QWidget& area, Qt::Corner corner = Qt::BottomLeftCorner);

    // Shows the text for about a second, then fades it.
    void flash(const QString& text);
    // Shows the text until fade() or another text.
    void hold(const QString& text);
    void fade();
    void hide();

    // The text while it shows, "" once it has faded.
    QString text() const { return m_opacity > 0 ? m_text : QString(); }
    // In the area's own (logical) coordinates, from its paintEvent, over everything else.
    void paint(QPainter& painter) const;

private:
    void show(const QString& text);
    QRect box() const;
    void repaint();

    QWidget& m_area;
    Qt::Corner m_corner;
    QString m_text;
    double m_opacity = 0;
    QRect m_shownBox;
    QTimer m_hold;
    QVariantAnimation m_fade;
};
