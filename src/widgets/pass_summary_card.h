#pragma once

#include "n2yo_service.h"
#include "utils/rebuild_all_descendants.h"

#include <QWidget>

class QLabel;

// One listed pass in short: number, grade, AMSAT status mark, AOS and LOS with
// their directions and the AOS/LOS compass, maximum elevation, duration, the
// time until it starts and the satellite's service frequencies.
class PassSummaryCard : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    PassSummaryCard(PassRecord pass, int number, bool alertSet, QWidget *parent = nullptr);

    const PassRecord &pass() const { return m_pass; }
    QString gradeText() const;
    QString countdownText() const;
    QString aosLine() const;
    QString losLine() const;
    QString detailsLine() const;

    // Re-reads the time until AOS from the clock.
    void refreshCountdown();
    void setAlertSet(bool alertSet);
    void rebuild() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PassRecord m_pass;
    int m_number;
    bool m_alertSet;
    QLabel *m_title;
    QLabel *m_grade;
    QLabel *m_alert;
    QLabel *m_aos;
    QLabel *m_los;
    QLabel *m_details;
    QLabel *m_countdown;
    QWidget *m_services;
    class QVBoxLayout *m_servicesLayout;
};
