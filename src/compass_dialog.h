#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The sky plot of one pass in a modal dialog, with its save and share buttons.
// samples is the pass track as in the pass record: a JSON list whose elements
// are lists beginning with azimuth and elevation in degrees.
class CompassDialog : public QDialog {
    Q_OBJECT
public:
    CompassDialog(std::optional<double> aosAzimuth, std::optional<double> losAzimuth,
                  std::optional<double> maxElevation, std::optional<nlohmann::ordered_json> samples,
                  QString satellite, std::optional<QDateTime> start, QString grid, QWidget *parent = nullptr);
};
