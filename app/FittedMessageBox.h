// A message box that shows its text with the text's own line breaks and grows to fit it,
// whatever the scale factor and the desktop font. Qt's box wraps a text wider than about half
// the screen at word boundaries of its own choosing; the update's texts were written line by
// line, and the downgrade question in particular must read as written. Only a line wider than
// the whole screen is still wrapped, so that the box stays on the screen. The note under the
// text (its informative text) keeps its lines in the same way.
#pragma once

#include <QMessageBox>

class CFittedMessageBox final : public QMessageBox
{
public:
    CFittedMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                      QWidget* parent);

protected:
    bool event(QEvent* event) override;

private:
    // Undoes the wrapping Qt's own sizing chose and sizes the box to the text's lines.
    void FitToText();
};
