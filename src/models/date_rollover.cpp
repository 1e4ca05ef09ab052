/*
 * Adds the months, then the days, to 1 January of the year, so month or day parts out of range
 * carry over.
 */
#include "models/date_rollover.h"

namespace date_rollover {

std::optional<QDate> rolledDate(int year, int month, int day)
{
    const QDate base(year, 1, 1);
    if (!base.isValid())
        return std::nullopt;
    const QDate d = base.addMonths(month - 1).addDays(day - 1);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

} // namespace date_rollover
