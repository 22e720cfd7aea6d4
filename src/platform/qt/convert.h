#pragma once
// The platform's colours, fonts and surfaces as the toolkit takes them.
#include <QColor>
#include <QFont>
#include <QImage>

#include "platform/forms.h"

namespace platform::qt {

inline QColor ToQColor(Colour c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }
inline COLORREF ToColour(const QColor& c) { return COLORREF(c.red() | c.green() << 8 | c.blue() << 16); }

inline QFont ToQFont(const StdFont& font) {
    QFont q(QString::fromStdString(font.Name));
    q.setPointSizeF(font.Size);
    q.setWeight(QFont::Weight(font.Weight));
    return q;
}

// A surface seen as an image, without a copy.
inline QImage View(const Surface& s) {
    return QImage(reinterpret_cast<const uchar*>(s.Row(0)), s.Width(), s.Height(), qsizetype(s.Width()) * 4,
                  QImage::Format_RGB32);
}

void SetColours(QWidget& widget, std::optional<Colour> back, std::optional<Colour> fore);

}  // namespace platform::qt
