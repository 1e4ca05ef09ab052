/*
 * Builds the manual page and manages a temporary copy of the PDF edition that matches the theme.
 * The stack holds three pages: spinner at index 0, action card at 1 and error text at 2, and
 * showState picks one from m_pdfPath and m_loadFailed. loadPdfFromAssets clears the state and
 * defers the copy to the event loop. rebuild relabels and restyles everything and starts a new
 * load when the theme has changed, and the destructor removes the copy. The buttons open that copy
 * in the system viewer or save the edition to the downloads folder, reporting problems in a
 * snackbar.
 */
#include "user_manual_page.h"

#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "platform/url_launcher.h"
#include "services/user_manual_files.h"
#include "utils/error_sanitizer.h"
#include "widgets/app_snackbar.h"
#include "widgets/background.h"
#include "widgets/info_page_parts.h"
#include "widgets/material_icons.h"

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {
constexpr char16_t pdfGlyph = 0xE415;      // picture_as_pdf
constexpr char16_t openGlyph = 0xE89E;     // open_in_new
constexpr char16_t downloadGlyph = 0xE2C4; // file_download
} // namespace

// m_darkModeUsed starts as the current theme, so the rebuild call below never starts a load by
// itself, and the explicit load after it runs once.
UserManualPage::UserManualPage(QWidget *parent)
    : QWidget(parent), m_darkModeUsed(GlobalData::darkModeEnabled), m_stack(new QStackedLayout), m_icon(new QLabel),
      m_heading(new QLabel), m_error(new QLabel), m_open(new QPushButton), m_download(new QPushButton), m_copyright(nullptr)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *host = new QWidget;
    auto *hostCol = new QVBoxLayout(host);
    hostCol->setContentsMargins(16, 16, 16, 16);
    hostCol->addLayout(m_stack, 1);
    hostCol->addSpacing(24);
    m_copyright = info_page_parts::copyrightNotice(host);
    hostCol->addWidget(m_copyright);
    outer->addWidget(new Background(host, this));

    auto *spinnerPage = new QWidget;
    auto *sp = new QVBoxLayout(spinnerPage);
    sp->addStretch(1);
    sp->addWidget(info_page_parts::spinner(spinnerPage), 0, Qt::AlignCenter);
    sp->addStretch(1);
    // The order in which pages are added fixes the indices showState uses: spinner 0, card 1,
    // error 2.
    m_stack->addWidget(spinnerPage);

    auto *cardPage = new QWidget;
    auto *cp = new QVBoxLayout(cardPage);
    cp->addStretch(1);
    auto *card = new QFrame(cardPage);
    // rebuild finds the card by this object name to restyle it.
    card->setObjectName(QStringLiteral("manualCard"));
    card->setMaximumWidth(500);
    auto *cc = new QVBoxLayout(card);
    cc->setContentsMargins(24, 24, 24, 24);
    cc->setSpacing(16);
    m_icon->setAlignment(Qt::AlignCenter);
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setObjectName(QStringLiteral("manualHeading"));
    m_open->setObjectName(QStringLiteral("manualOpen"));
    m_download->setObjectName(QStringLiteral("manualDownload"));
    m_open->setMinimumHeight(48);
    m_download->setMinimumHeight(48);
    cc->addWidget(m_icon);
    cc->addWidget(m_heading);
    cc->addWidget(m_open);
    cc->addWidget(m_download);
    cp->addWidget(card, 0, Qt::AlignHCenter);
    cp->addStretch(1);
    m_stack->addWidget(cardPage);

    auto *errorPage = new QWidget;
    auto *ep = new QVBoxLayout(errorPage);
    m_error->setObjectName(QStringLiteral("manualLoadError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    ep->addStretch(1);
    ep->addWidget(m_error);
    ep->addStretch(1);
    m_stack->addWidget(errorPage);

    connect(m_open, &QPushButton::clicked, this, &UserManualPage::openPdfInSystemViewer);
    connect(m_download, &QPushButton::clicked, this, &UserManualPage::downloadPdfToDownloads);
    rebuild();
    loadPdfFromAssets();
}

UserManualPage::~UserManualPage()
{
    // Only the copy from the last successful load is removed, and the existence check skips a file
    // that is already gone.
    if (m_pdfPath && QFile::exists(*m_pdfPath))
        QFile::remove(*m_pdfPath);
}

void UserManualPage::loadPdfFromAssets()
{
    // Clearing both flags shows the spinner until the deferred copy finishes.
    m_pdfPath.reset();
    m_loadFailed = false;
    showState();
    QPointer<UserManualPage> self(this);
    const bool dark = m_darkModeUsed;
    // After the spinner had its frame.
    QTimer::singleShot(0, this, [self, dark] {
        // The QPointer catches a page destroyed before the timer fired. The theme check drops a
        // load overtaken by a theme change, because rebuild has already started the load for the
        // new edition.
        if (!self || dark != self->m_darkModeUsed)
            return;
        const auto path = user_manual_files::copyToTemporary(dark);
        self->m_pdfPath = path;
        // A missing edition would leave the spinner turning for ever: say so instead.
        self->m_loadFailed = !path.has_value();
        self->showState();
    });
}

void UserManualPage::showState()
{
    // A path wins over the failure flag; having neither means the copy is still pending.
    m_stack->setCurrentIndex(m_pdfPath ? 1 : (m_loadFailed ? 2 : 0));
}

void UserManualPage::rebuild()
{
    // Each call resets every text, icon and colour from the current language, font scale and
    // theme, so rebuild can run any number of times.
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    const QColor text = info_page_parts::textColor();
    m_icon->setText(QString(QChar(pdfGlyph)));
    m_icon->setFont(material_icons::font(64));
    m_icon->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    m_heading->setText(globallables::tr(LabelKey::manualPdfHeading));
    QFont hf = m_heading->font();
    hf.setBold(true);
    hf.setPointSizeF(14 * GlobalData::fontScale);
    m_heading->setFont(hf);
    m_heading->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    m_open->setText(globallables::tr(LabelKey::manualOpenInSystemViewer));
    m_open->setIcon(material_icons::icon(openGlyph, text, 20));
    m_download->setText(globallables::tr(LabelKey::manualDownloadPdf));
    m_download->setIcon(material_icons::icon(downloadGlyph, text, 20));
    m_error->setText(globallables::tr(LabelKey::manualPdfLoadError));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
    if (auto *card = findChild<QFrame *>(QStringLiteral("manualCard")))
        card->setStyleSheet(QStringLiteral("#manualCard { background: %1; border-radius: 14px; }")
                                .arg(info_page_parts::cardColor().name(QColor::HexArgb)));
    m_copyright->setText(info_page_parts::copyrightText());
    // A change of theme brings the other edition.
    if (GlobalData::darkModeEnabled != m_darkModeUsed) {
        // The flag is updated before loading because the deferred copy compares against it.
        m_darkModeUsed = GlobalData::darkModeEnabled;
        loadPdfFromAssets();
    }
}

void UserManualPage::openPdfInSystemViewer()
{
    if (!m_pdfPath)
        return;
    try {
        const QUrl url = QUrl::fromLocalFile(*m_pdfPath);
        // A viewer that cannot be found and one that fails to start both end in the same warning.
        if (url_launcher::canLaunch(url) && url_launcher::launch(url))
            return;
        AppSnackBar::warn(this, globallables::tr(LabelKey::manualUnableToOpenPdf));
    } catch (const std::exception &e) {
        // The exception text is sanitised before it is shown.
        AppSnackBar::warn(this, globallables::tr(LabelKey::manualErrorOpeningPdf) + QStringLiteral(": ")
                                    + error_sanitizer::sanitiseError(QString::fromUtf8(e.what())));
    }
}

void UserManualPage::downloadPdfToDownloads()
{
    try {
        // The edition is chosen from the theme at click time, not from m_darkModeUsed, and is
        // saved independently of the temporary copy.
        const auto result = user_manual_files::saveToDownloads(GlobalData::darkModeEnabled);
        // Each outcome shows its own snackbar and returns; only failed adds an error text, taken
        // from the result.
        switch (result.outcome) {
        case user_manual_files::SaveResult::Outcome::saved:
            AppSnackBar::success(this, globallables::tr(LabelKey::manualDownloadedToFolder));
            return;
        case user_manual_files::SaveResult::Outcome::noDownloadsFolder:
            AppSnackBar::warn(this, globallables::tr(LabelKey::manualUnableToAccessDownloads));
            return;
        case user_manual_files::SaveResult::Outcome::failed:
            AppSnackBar::warn(this, globallables::tr(LabelKey::manualErrorDownloadingPdf) + QStringLiteral(": ")
                                        + error_sanitizer::sanitiseError(result.error));
            return;
        }
    } catch (const std::exception &e) {
        AppSnackBar::warn(this, globallables::tr(LabelKey::manualErrorDownloadingPdf) + QStringLiteral(": ")
                                    + error_sanitizer::sanitiseError(QString::fromUtf8(e.what())));
    }
}

#include "moc_user_manual_page.cpp"
