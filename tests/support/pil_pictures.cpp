/*
 * Runs tests/tools/pictures.py under python3 for each operation and reports whether the run
 * succeeded. For probe, it also parses the JSON the script prints into a Probe.
 */
#include "support/pil_pictures.h"

#include "support/independent_reader.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace pil_pictures {
namespace {

ReaderRun tool(const QStringList &arguments)
{
    return runReader(QStringLiteral("/usr/bin/python3"), QStringList{testToolsDir() + "/pictures.py"} + arguments, 120000);
}

} // namespace

bool make(const QString &kind, int width, int height, const QString &format, const QString &path)
{
    return tool({"make", kind, QString::number(width), QString::number(height), format, path}).ok;
}

bool pad(const QString &path, qint64 size)
{
    return tool({"pad", path, QString::number(size)}).ok;
}

bool giantPng(const QString &path, int width, int height)
{
    return tool({"giantpng", path, QString::number(width), QString::number(height)}).ok;
}

std::optional<Probe> probe(const QString &path, const QList<QPoint> &points)
{
    QStringList arguments{"probe", path};
    // Each point is passed as one "x,y" argument; for example, QPoint(3, 7) becomes "3,7".
    for (const QPoint &p : points)
        arguments << QString::number(p.x()) + QLatin1Char(',') + QString::number(p.y());
    const ReaderRun run = tool(arguments);
    if (!run.ok)
        return std::nullopt;
    // Parsed without exceptions, so output that is not JSON gives a discarded value and is
    // reported as nullopt.
    const auto parsed = nlohmann::json::parse(run.out.toStdString(), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    Probe result;
    result.size = QSize(parsed["size"][0].get<int>(), parsed["size"][1].get<int>());
    result.format = QString::fromStdString(parsed["format"].get<std::string>());
    // Each pixel is read as four integers in red, green, blue, alpha order.
    for (const auto &px : parsed["pixels"])
        result.pixels << QColor(px[0].get<int>(), px[1].get<int>(), px[2].get<int>(), px[3].get<int>());
    return result;
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    // Inclusive in every channel, alpha included: with tolerance 2, (10,10,10,255) and
    // (12,9,10,255) are near, but (13,10,10,255) is not.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace pil_pictures
