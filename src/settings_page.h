#pragma once

#include "globallables.h"
#include "label_key.h"
#include "widgets/placeholder_page.h"

// Page slot of the settings page; the shell tells it whether it is the visible tab.
class SettingsPage : public PlaceholderPage {
public:
    explicit SettingsPage(bool isActiveTab = true, QWidget *parent = nullptr)
        : PlaceholderPage([] { return globallables::tr(LabelKey::navSettings); }, parent), m_isActiveTab(isActiveTab)
    {
    }
    bool isActiveTab() const { return m_isActiveTab; }
    void setActiveTab(bool active) { m_isActiveTab = active; }

private:
    bool m_isActiveTab;
};
