#include "compass_dialog.h"

CompassDialog::CompassDialog(std::optional<double>, std::optional<double>, std::optional<double>,
                             std::optional<nlohmann::ordered_json>, QString, std::optional<QDateTime>, QString,
                             QWidget *parent)
    : QDialog(parent)
{
}

#include "moc_compass_dialog.cpp"
