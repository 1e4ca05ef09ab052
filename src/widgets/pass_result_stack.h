#pragma once

#include <QStackedWidget>

class QLabel;
class QVBoxLayout;

// The result area of the pass pages, one view at a time: loading, a message,
// geostationary look cards, the pass list (a summary slot over the cards,
// which scroll with the page) or the no-data text.
class PassResultStack : public QStackedWidget {
    Q_OBJECT
public:
    enum View { loadingView, messageView, geoView, listView, noDataView };

    explicit PassResultStack(QWidget *parent = nullptr);

    void show(View view) { setCurrentIndex(view); }
    // Fonts and colours of the texts for the present theme.
    void restyle();

    QLabel *loadingText() const { return m_loadingText; }
    QLabel *messageLabel() const { return m_message; }
    QWidget *geoPage() const { return m_geoPage; }
    QVBoxLayout *geoLayout() const { return m_geoLayout; }
    QWidget *listPage() const { return m_listPage; }
    QVBoxLayout *summaryLayout() const { return m_summaryLayout; }
    // Cards go before its closing stretch.
    QVBoxLayout *listLayout() const { return m_listLayout; }
    QLabel *noDataText() const { return m_noData; }

    // As big as the view it shows: a hidden view's room (the loading
    // animation's, say) does not make a short window scroll.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QLabel *m_loadingText = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_geoPage = nullptr;
    QVBoxLayout *m_geoLayout = nullptr;
    QWidget *m_listPage = nullptr;
    QVBoxLayout *m_summaryLayout = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QLabel *m_noData = nullptr;
};
