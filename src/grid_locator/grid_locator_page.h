#pragma once

#include "globallables.h"
#include "label_key.h"
#include "widgets/placeholder_page.h"

class GridLocatorPage;

namespace grid_locator_page {

// Tells the map page when another page covers it.
class RouteObserver {
public:
    void setPage(GridLocatorPage *page) { m_page = page; }
    void setCovered(bool covered);
    bool covered() const { return m_covered; }

private:
    GridLocatorPage *m_page = nullptr;
    bool m_covered = false;
};

RouteObserver &routeObserver();

} // namespace grid_locator_page

// Page slot of the map; visible while the map tab is selected and nothing covers it.
class GridLocatorPage : public PlaceholderPage {
public:
    explicit GridLocatorPage(bool visible = true, QWidget *parent = nullptr)
        : PlaceholderPage([] { return globallables::tr(LabelKey::navMap); }, parent), m_visibleFlag(visible)
    {
        grid_locator_page::routeObserver().setPage(this);
    }
    ~GridLocatorPage() override { grid_locator_page::routeObserver().setPage(nullptr); }

    bool visibleFlag() const { return m_visibleFlag; }
    void setVisibleFlag(bool visible) { m_visibleFlag = visible; }
    bool covered() const { return m_covered; }
    void setCovered(bool covered) { m_covered = covered; }

private:
    bool m_visibleFlag;
    bool m_covered = false;
};

inline void grid_locator_page::RouteObserver::setCovered(bool covered)
{
    m_covered = covered;
    if (m_page)
        m_page->setCovered(covered);
}
