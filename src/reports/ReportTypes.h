#pragma once
// Small value types of the report table: rectangles in page pixels (right and
// bottom edges exclusive, as stored in templates), COLORREF colours and the
// rounding and clamping rules the layout uses.
#include <QColor>
#include <QRect>
#include <QtGlobal>
#include <climits>
#include <cmath>

// A rectangle as four edges in page pixels; the right and bottom edges lie just
// outside the rectangle.
struct ReportRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int width() const { return Right - Left; }
    int height() const { return Bottom - Top; }
    QRect toQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    bool operator==(const ReportRect &) const = default;
};

// Colours are kept as stored: 0x00BBGGRR.
using ColorRef = quint32;
constexpr ColorRef kWhite = 0xFFFFFF;
constexpr ColorRef kBlack = 0x000000;

inline constexpr ColorRef colorRef(int r, int g, int b)
{
    return ColorRef(r & 0xFF) | (ColorRef(g & 0xFF) << 8) | (ColorRef(b & 0xFF) << 16);
}
inline QColor toQColor(ColorRef c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
inline ColorRef fromQColor(const QColor &c) { return colorRef(c.red(), c.green(), c.blue()); }

namespace report_math {

// Geometry read from a template can hold any 32-bit value; sums are formed in
// 64 bits and clamped when stored so that no figure wraps around.
inline int clampInt(qint64 v)
{
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : int(v));
}

// Rounding by adding 0.5 and truncating toward zero, as the layout rules say.
inline int roundHalfUp(double v)
{
    const double t = std::trunc(v + 0.5);
    return t > double(INT_MAX) ? INT_MAX : (t < double(INT_MIN) ? INT_MIN : int(t));
}

// (a) / 2, rounded by adding 0.5 and truncating.
inline int halfRounded(qint64 a) { return roundHalfUp(double(a) / 2.0); }

} // namespace report_math
