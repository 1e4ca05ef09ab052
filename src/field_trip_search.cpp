/*
 * Stateless rules for the field-trip planner's results: an elevation filter, a stable sort by AOS,
 * the texts for partial, total and empty outcomes, and a summary of pass count, distinct
 * satellites and the most active one. Passes are JSON-like records read through pass_readers and
 * N2YOService.
 */
#include "field_trip_search.h"

#include "globallables.h"
#include "n2yo_service.h"
#include "pass_readers.h"

#include <QHash>

#include <algorithm>

namespace field_trip_search {

bool passesElevationFilter(const PassRecord &pass, double minElevation)
{
    // Written as !(x > 0), so NaN, zero and negative minimums all mean no filter.
    if (!(minElevation > 0))
        return true;
    const std::optional<double> el = pass_readers::getMaxElevation(pass);
    // A pass whose maximum elevation can't be read is kept. With a minimum of 10, a pass at 12.5
    // stays and one at 9.9 goes.
    return !el || *el >= minElevation;
}

void sortByStart(QList<PassRecord> &passes)
{
    // stable_sort keeps the incoming order among equal starts and among passes without AOS. The
    // comparator puts a missing AOS after any present one and treats two missing ones as equal.
    std::stable_sort(passes.begin(), passes.end(), [](const PassRecord &a, const PassRecord &b) {
        const auto ta = N2YOService::firstTime(a, pass_readers::aosKeys());
        const auto tb = N2YOService::firstTime(b, pass_readers::aosKeys());
        if (!ta)
            return false;
        if (!tb)
            return true;
        return *ta < *tb;
    });
}

QString failedNamesText(const QStringList &failed)
{
    // Exactly three names are joined in full; only four or more switch to the counted form.
    if (failed.size() <= 3)
        return failed.join(QStringLiteral(", "));
    return failed.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" and ") + QString::number(failed.size() - 3)
        + QStringLiteral(" more");
}

QString partialFailureText(const QStringList &failed)
{
    return QStringLiteral("Warning: Could not fetch data for ") + failedNamesText(failed)
        + QStringLiteral(". Showing results from other satellites.");
}

QString allFailedText()
{
    return QStringLiteral("Unable to fetch satellite data. Please check:\n• Your N2YO API key in Settings\n"
                          "• Your internet connection\n• That the API service is available");
}

QString noPassesText(double minElevation, const QString &horizonNote)
{
    QString text;
    // The angle is printed with one decimal, so 7 shows as "7.0". A zero or negative minimum falls
    // to the general message.
    if (minElevation > 0) {
        text = globallables::tr(LabelKey::homeMultiErrorNoPassesAboveAngle)
                   .replace(QStringLiteral("{angle}"), QString::number(minElevation, 'f', 1))
            + QStringLiteral("\n\n") + globallables::tr(LabelKey::homeErrorTryLowerElevation);
    } else {
        text = globallables::tr(LabelKey::homeMultiErrorNoPasses) + QStringLiteral("\n\n")
            + globallables::tr(LabelKey::homeMultiErrorTryLongerOrMoreSats);
    }
    if (!horizonNote.isEmpty())
        text += QStringLiteral("\n\n") + horizonNote;
    return text;
}

QString summaryName(const PassRecord &pass)
{
    if (!pass.is_object())
        return {};
    if (const auto it = pass.find("satellite_name"); it != pass.end() && it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (const auto it = pass.find("satellite"); it != pass.end()) {
        if (it->is_object()) {
            const auto name = it->find("name");
            return name != it->end() && name->is_string() ? QString::fromStdString(name->get<std::string>()) : QString();
        }
        if (it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return {};
}

Summary summarise(const QList<PassRecord> &passes)
{
    Summary out;
    out.total = static_cast<int>(passes.size());
    QHash<QString, int> counts;
    QHash<QString, int> firstIndex;
    for (int i = 0; i < passes.size(); ++i) {
        const QString name = summaryName(passes.at(i));
        // A nameless pass counts toward total only, not toward uniqueSatellites or mostActive.
        if (name.isEmpty())
            continue;
        if (!counts.contains(name))
            firstIndex.insert(name, i);
        ++counts[name];
    }
    out.uniqueSatellites = static_cast<int>(counts.size());
    int best = 0;
    int bestFirst = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const int first = firstIndex.value(it.key());
        // First indices differ per name, so the result does not depend on QHash order. Example: A,
        // B, A, B gives counts 2 and 2 with first indices 0 and 1, so B wins.
        if (it.value() > best || (it.value() == best && first > bestFirst)) {
            best = it.value();
            bestFirst = first;
            out.mostActive = it.key();
        }
    }
    return out;
}

} // namespace field_trip_search
