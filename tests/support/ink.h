#pragma once

// Reading rendered pixels: where a text's ink lies and how well it stands out.

#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

namespace ink {

inline QImage render(QWidget *root)
{
    QCoreApplication::processEvents();
    QImage image(root->size(), QImage::Format_RGB32);
    image.fill(root->palette().color(QPalette::Window)); // what the window shows under translucent fills
    root->render(&image);
    return image;
}

// Rendered at three device pixels per pixel: small glyphs get solid cores,
// as they have on a dense screen, so their colour can be read off the pixels.
inline QImage renderSharp(QWidget *root)
{
    QCoreApplication::processEvents();
    QImage image(root->size() * 3, QImage::Format_RGB32);
    image.setDevicePixelRatio(3);
    image.fill(root->palette().color(QPalette::Window)); // what the window shows under translucent fills
    root->render(&image);
    return image;
}

inline QRect scaled(QRect r, int factor) { return QRect(r.topLeft() * factor, r.size() * factor); }

// The rectangle of w in root's coordinates.
inline QRect rectIn(QWidget *root, QWidget *w) { return QRect(w->mapTo(root, QPoint(0, 0)), w->size()); }

// The most frequent colour of the area: what the text stands on.
inline QColor background(const QImage &image, QRect area)
{
    area &= image.rect();
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor(best);
}

inline double luminance(const QColor &c)
{
    const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

inline double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The horizontal span of the pixels that differ clearly from the background.
inline std::optional<std::pair<int, int>> span(const QImage &image, QRect area)
{
    area &= image.rect();
    const QColor bg = background(image, area);
    int left = INT_MAX, right = INT_MIN;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (contrastRatio(QColor(image.pixel(x, y)), bg) > 1.5) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (left > right)
        return std::nullopt;
    return std::make_pair(left, right);
}

// The runs of ink across the area, left to right: columns holding ink, split
// where more than gap columns in a row hold none (words, or a glyph apart).
inline std::vector<std::pair<int, int>> runs(const QImage &image, QRect area, int gap)
{
    area &= image.rect();
    const QColor bg = background(image, area);
    std::vector<std::pair<int, int>> out;
    int blank = 0;
    for (int x = area.left(); x <= area.right(); ++x) {
        bool inked = false;
        for (int y = area.top(); y <= area.bottom() && !inked; ++y)
            inked = contrastRatio(QColor(image.pixel(x, y)), bg) > 1.5;
        if (!inked) {
            ++blank;
            continue;
        }
        if (out.empty() || blank > gap)
            out.emplace_back(x, x);
        else
            out.back().second = x;
        blank = 0;
    }
    return out;
}

enum class Pointing { none, left, right, up, down };

inline std::ostream &operator<<(std::ostream &out, Pointing p)
{
    const char *names[] = {"none", "left", "right", "up", "down"};
    return out << names[static_cast<int>(p)];
}

// Which way a lone arrow's ink points (a triangle or a chevron): its tip is
// where the rows (or columns) through its middle reach further than those
// near its ends. none when the lean is too faint to tell.
inline Pointing pointing(const QImage &image, QRect area)
{
    area &= image.rect();
    const QColor bg = background(image, area);
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (contrastRatio(QColor(image.pixel(x, y)), bg) > 1.5)
                box |= QRect(x, y, 1, 1);
    if (box.width() < 3 || box.height() < 3)
        return Pointing::none;
    // Mean position of the ink in the middle third against the outer thirds,
    // along one axis, as a share of the ink's extent along it.
    const auto lean = [&](bool across) {
        double middle = 0, outer = 0;
        int inMiddle = 0, inOuter = 0;
        const int length = across ? box.height() : box.width();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                if (contrastRatio(QColor(image.pixel(x, y)), bg) <= 1.5)
                    continue;
                const int along = across ? y - box.top() : x - box.left();
                const double at = across ? x - box.left() : y - box.top();
                const bool centre = along >= length / 3 && along < length - length / 3;
                (centre ? middle : outer) += at;
                ++(centre ? inMiddle : inOuter);
            }
        if (inMiddle == 0 || inOuter == 0)
            return 0.0;
        return (middle / inMiddle - outer / inOuter) / (across ? box.width() : box.height());
    };
    const double horizontal = lean(true), vertical = lean(false);
    const double strongest = std::max(std::abs(horizontal), std::abs(vertical));
    if (strongest < 0.1)
        return Pointing::none;
    if (std::abs(horizontal) >= std::abs(vertical))
        return horizontal > 0 ? Pointing::right : Pointing::left;
    return vertical > 0 ? Pointing::down : Pointing::up;
}

// The contrast of the text in the area: its strongest ink pixel against the
// background (anti-aliased edges are lighter, the glyph cores are the colour).
inline double textContrast(const QImage &image, QRect area)
{
    area &= image.rect();
    const QColor bg = background(image, area);
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, contrastRatio(QColor(image.pixel(x, y)), bg));
    return best;
}

// How well a focus mark stands out: each pixel of the band along the edges of
// area, as the focus shows it, against the same pixel without the focus (its
// ground). The weakest of the four sides, each at its best pixel, so a mark
// on one side only, or none, scores low (1.0 when the two pictures agree).
// Each side is read along its middle half: a mark cut off on one side still
// reaches into that side's band at its corners, with the ends of the sides
// beside it.
inline double focusMarkContrast(const QImage &without, const QImage &with, QRect area, int band)
{
    area &= with.rect();
    const int across = area.width() / 4, down = area.height() / 4;
    const QRect sides[] = {QRect(area.left(), area.top() + down, band, area.height() - 2 * down),
                           QRect(area.right() - band + 1, area.top() + down, band, area.height() - 2 * down),
                           QRect(area.left() + across, area.top(), area.width() - 2 * across, band),
                           QRect(area.left() + across, area.bottom() - band + 1, area.width() - 2 * across, band)};
    double weakest = 1e9;
    for (const QRect &side : sides) {
        double best = 1.0;
        for (int y = side.top(); y <= side.bottom(); ++y)
            for (int x = side.left(); x <= side.right(); ++x)
                best = std::max(best, contrastRatio(with.pixelColor(x, y), without.pixelColor(x, y)));
        weakest = std::min(weakest, best);
    }
    return weakest;
}

// How wide a focus mark is on each side of area (left, right, top, bottom):
// from the edge inwards, at the middle of the side, the run of pixels that
// differ from the picture without the focus by at least minContrast.
inline std::array<int, 4> focusMarkWidths(const QImage &without, const QImage &with, QRect area, double minContrast)
{
    area &= with.rect();
    const QPoint mid = area.center();
    const auto run = [&](QPoint from, QPoint step) {
        int width = 0;
        for (QPoint at = from; area.contains(at); at += step, ++width)
            if (contrastRatio(with.pixelColor(at), without.pixelColor(at)) < minContrast)
                break;
        return width;
    };
    return {run({area.left(), mid.y()}, {1, 0}), run({area.right(), mid.y()}, {-1, 0}),
            run({mid.x(), area.top()}, {0, 1}), run({mid.x(), area.bottom()}, {0, -1})};
}

} // namespace ink
