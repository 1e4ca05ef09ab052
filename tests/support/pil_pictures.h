#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

// Pictures made and read by python3-pil (tests/tools/pictures.py), an encoder
// and decoder independent of Qt's.
namespace pil_pictures {

// Writes a picture of kind ("vgradient": red rises top to bottom, green left
// to right, blue 128; "solid-rrggbb") in format ("PNG", "JPEG") to path.
bool make(const QString &kind, int width, int height, const QString &format, const QString &path);
// Appends zero bytes until the file holds size bytes.
bool pad(const QString &path, qint64 size);
// A PNG whose header claims width × height but holds no such pixels.
bool giantPng(const QString &path, int width, int height);

struct Probe {
    QSize size;
    QString format;
    QList<QColor> pixels;
};
// Reads the file with PIL: its size, format and the colours at the points.
std::optional<Probe> probe(const QString &path, const QList<QPoint> &points = {});

// Whether two colours differ by at most tolerance in each channel.
bool near(const QColor &a, const QColor &b, int tolerance);

} // namespace pil_pictures
