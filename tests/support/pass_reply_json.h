#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// One pass as the pass service's reply lists it: up in the north-west at
// `start`, highest (at `maxEl`) halfway, down in the east at `end`.
inline QByteArray passReplyJson(qint64 start, qint64 end, double maxEl)
{
    return QStringLiteral(R"({"startAz":300.5,"startUTC":%1,"maxAz":20.0,"maxEl":%2,"maxUTC":%3,"endAz":110.0,"endUTC":%4})")
        .arg(start)
        .arg(maxEl)
        .arg((start + end) / 2)
        .arg(end)
        .toUtf8();
}
