#pragma once

#include "utils/rebuild_all_descendants.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

// The user manual: the edition of the current theme is copied to the temporary
// folder, opened in the system's PDF viewer or saved to the downloads folder.
class UserManualPage : public QWidget, public Rebuildable {
    Q_OBJECT
public:
    explicit UserManualPage(QWidget *parent = nullptr);
    ~UserManualPage() override;

    const std::optional<QString> &pdfPath() const { return m_pdfPath; }
    bool darkModeUsed() const { return m_darkModeUsed; }
    bool loadFailed() const { return m_loadFailed; }
    QPushButton *openButton() const { return m_open; }
    QPushButton *downloadButton() const { return m_download; }
    QLabel *errorLabel() const { return m_error; }

    void openPdfInSystemViewer();
    void downloadPdfToDownloads();
    void rebuild() override;

private:
    void loadPdfFromAssets();
    void showState();

    std::optional<QString> m_pdfPath;
    bool m_darkModeUsed;
    bool m_loadFailed = false;
    QStackedLayout *m_stack;
    QLabel *m_icon;
    QLabel *m_heading;
    QLabel *m_error;
    QPushButton *m_open;
    QPushButton *m_download;
    QLabel *m_copyright;
};
