// A static bitmap control: shows its picture centred, enlarged by whole device pixels so that
// it stays sharp on a scaled desktop, never smoothed.
#pragma once

#include <QPixmap>
#include <QWidget>

class CLogoPicture final : public QWidget
{
public:
    CLogoPicture(QPixmap picture, QWidget* parent);

    const QPixmap& Picture() const { return m_picture; }

    // Where the picture is drawn inside the control, in the control's coordinates.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_picture;
};
