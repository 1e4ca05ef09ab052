#pragma once

#include "utils/rebuild_all_descendants.h"

#include <QWidget>

class GridLocatorPageState;
class QLabel;
class QStackedLayout;
class SlippyMapView;

// The map tab: "Loading map…" while the page starts, then the slippy map with
// the theme's tiles and credit. Its state object lives as long as the page.
class GridLocatorPage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    // tileCacheDir empty: the application's tile cache.
    explicit GridLocatorPage(bool isActive = true, QWidget *parent = nullptr, const QString &tileCacheDir = {});
    ~GridLocatorPage() override;

    // Whether the map tab is the selected tab; a change pauses or resumes the page.
    bool visibleFlag() const { return m_isActive; }
    void setVisibleFlag(bool isActive);

    GridLocatorPageState *state() const { return m_state; }
    SlippyMapView *mapView() const { return m_map; }
    void rebuild() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void placeAttribution();

    bool m_isActive;
    GridLocatorPageState *m_state;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QLabel *m_loadingText;
    QWidget *m_mapHost;
    SlippyMapView *m_map;
    QLabel *m_attribution;
};
