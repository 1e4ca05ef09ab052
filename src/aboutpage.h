#pragma once

#include "utils/rebuild_all_descendants.h"

#include <QWidget>

class AboutLinksRow;
class QLabel;
class QVBoxLayout;

// The sixth page of the shell: icon, name and version, the links to the manual,
// support, version history, notices and privacy policy, the features and credits.
class AboutPage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    explicit AboutPage(QWidget *parent = nullptr);

    AboutLinksRow *linksRow() const { return m_links; }
    // The feature lines in their two columns.
    QList<QLabel *> featureColumn(int column) const;

    void rebuild() override;

    static QString signatureText();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    static void openPage(QWidget *page, const QString &title);

    QVBoxLayout *m_layout;
    // Built the first time the page shows: a page never opened holds nothing.
    QWidget *m_content = nullptr;
    AboutLinksRow *m_links = nullptr;
};
