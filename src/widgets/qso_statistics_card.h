#pragma once

#include "qso_statistics.h"
#include "utils/rebuild_all_descendants.h"

#include <QDate>
#include <QFrame>

class QLabel;
class QToolButton;
class QVBoxLayout;

// The bars of contacts per month with their counts and labels.
class QsoMonthlyChart : public QWidget {
public:
    explicit QsoMonthlyChart(QWidget *parent = nullptr);
    void setStatistics(const QsoStatistics &stats, const QDate &today);
    QSize sizeHint() const override { return {320, 104}; }
    QSize minimumSizeHint() const override { return {240, 104}; }
    int monthsShown() const { return m_months; }
    // The bar height of a shown month (1..monthsShown), for tests.
    double barHeightOf(int month) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QsoStatistics m_stats;
    int m_months = 12;
    int m_scale = 1;
    bool m_placeholder = false;
};

// The yearly statistics card. Visible: year arrows, share button, footer.
// Exported: 600 wide, left to right, framed, with the watermark instead.
class QsoStatisticsCard : public QFrame, public Rebuildable {
    Q_OBJECT
public:
    enum class Kind { visible, exported };
    explicit QsoStatisticsCard(Kind kind, QWidget *parent = nullptr);

    void setStatistics(const QsoStatistics &stats, const QDate &today, bool exporting);
    void rebuild() override;

    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *shareButton() const { return m_share; }
    QLabel *titleLabel() const { return m_title; }
    QsoMonthlyChart *chart() const { return m_chart; }
    // The value of a stat cell: 0 stations, 1 grids, 2 furthest.
    QString cellValue(int cell) const;

Q_SIGNALS:
    void yearRequested(int year);
    void shareRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void pointArrows();
    QWidget *buildStatItem(int index, const QString &caption);
    void restyle();

    Kind m_kind;
    QsoStatistics m_stats;
    QLabel *m_title = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_share = nullptr;
    QLabel *m_values[3] = {};
    QLabel *m_captions[3] = {};
    QsoMonthlyChart *m_chart = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_footer = nullptr;
    QLabel *m_watermark = nullptr;
};
