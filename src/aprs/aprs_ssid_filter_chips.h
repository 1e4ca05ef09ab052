#pragma once

#include "aprs/aprs_ssid_filter.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

// The strip of five filter chips over the map. Stateless: it shows `current`
// and reports every tap, also on the chip already chosen.
class AprsSsidFilterChips : public QWidget {
    Q_OBJECT
public:
    AprsSsidFilterChips(AprsSsidFilter current, std::function<void(AprsSsidFilter)> onChanged, QWidget *parent = nullptr);

    AprsSsidFilter current() const { return m_current; }
    void setCurrent(AprsSsidFilter current);
    QPushButton *chipFor(AprsSsidFilter filter) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *chip(const QString &label, AprsSsidFilter filter, const std::optional<QString> &tooltip = std::nullopt);
    void restyle();

    AprsSsidFilter m_current;
    std::function<void(AprsSsidFilter)> m_onChanged;
    QList<QPair<AprsSsidFilter, QPushButton *>> m_chips;
};
