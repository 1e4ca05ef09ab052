#pragma once

#include "utils/rebuild_all_descendants.h"
#include "widgets/info_page_parts.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

// One outside work whose notice the application reproduces.
struct Notice {
    QString title;
    QString copyright;
    QString licence;
    QString text;
    std::optional<QString> assetPath; // under ":/assets/licenses/"
    bool hidden = false;
};

namespace notices_page {

// The works this build uses, then the application's own authorship statement.
const std::vector<Notice> &allNotices();
std::vector<Notice> shownNotices(const std::vector<Notice> &notices = allNotices());
// Every package the program links, each with its packaging's copyright file.
const std::vector<Notice> &packageNotices();
// An embedded text, read once and kept; nothing when it is not there.
std::optional<QString> assetText(const QString &path);

} // namespace notices_page

// The open-source notices, each an expandable card with its licence text, and
// a last card that opens the page of the linked packages' licences.
class NoticesPage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    explicit NoticesPage(std::vector<Notice> notices = notices_page::allNotices(), QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    const QHash<QString, QString> &licenceTexts() const { return m_licenceTexts; }
    const QSet<QString> &failedAssets() const { return m_failedAssets; }
    QList<ExpandableCard *> cards() const;
    QWidget *packageLicencesCard() const { return m_packagesTile; }

    void rebuild() override;

    static constexpr const char *missingText =
        "The full licence text could not be loaded from this build. It is available from the project's own distribution.";

Q_SIGNALS:
    // The package-licences card was tapped and its page pushed (or built, without a shell).
    void packageLicencesOpened(QWidget *page);

private:
    void load();
    void showBody();
    ExpandableCard *noticeTile(const Notice &notice, QWidget *parent);
    QWidget *packageLicencesTile(QWidget *parent);

    std::vector<Notice> m_notices;
    bool m_loading = true;
    QHash<QString, QString> m_licenceTexts;
    QSet<QString> m_failedAssets;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    QWidget *m_packagesTile = nullptr;
    bool m_packagesPage = false;

    friend class PackageLicencesPage;
};

// The program's own page of linked packages, headed with its name and version.
class PackageLicencesPage : public NoticesPage {
    Q_OBJECT
public:
    explicit PackageLicencesPage(QWidget *parent = nullptr);
};
