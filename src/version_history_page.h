#pragma once

#include "services/release_notes.h"
#include "utils/rebuild_all_descendants.h"
#include "widgets/info_page_parts.h"

#include <QWidget>

class QVBoxLayout;

// One release: "v" and version (and build), the date, the first line of its
// notes while collapsed and all of them once expanded.
class ReleaseCard : public ExpandableCard {
    Q_OBJECT
public:
    ReleaseCard(const Release &release, bool initiallyExpanded, QWidget *parent = nullptr);

    static QString headline(const QString &notes) { return release_notes::headline(notes); }
    static QString formatDate(const QString &date) { return release_notes::formatDate(date); }
    static QString titleFor(const Release &release);
};

// The application's releases, newest first, read from the release-notes asset.
class VersionHistoryPage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    // The asset by default; tests give a fixture file.
    explicit VersionHistoryPage(QString path = release_notes::assetPath, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::vector<Release> &releases() const { return m_releases; }
    QList<ReleaseCard *> cards() const;

    void rebuild() override;

private:
    void load();
    void showBody();

    QString m_path;
    bool m_loading = true;
    std::optional<QString> m_error;
    std::vector<Release> m_releases;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
};
