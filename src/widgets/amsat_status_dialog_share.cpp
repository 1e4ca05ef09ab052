/*
 * Builds the share picture of the dialog. shareContent turns the service's current rows for the
 * satellite into an AmsatShareCard::Content. share puts that card on a hidden overlay placed off
 * screen, waits, captures it as PNG and passes it to the share sheet. m_sharing stops a second
 * share while one runs, and rebuild is called when the flag is set and again when it is cleared.
 * After each co_await the dialog may already be gone, so every later step goes through the self
 * guard.
 */
#include "widgets/amsat_status_dialog.h"

#include "globallables.h"
#include "platform/clock.h"
#include "services/amsat_status_service.h"
#include "services/export_handover.h"
#include "services/image_export_helper.h"
#include "utils/error_sanitizer.h"
#include "utils/share_popover_origin.h"
#include "widgets/app_snackbar.h"
#include <QToolButton>

#include <stdexcept>

// The share of the dialog: the card built off screen, captured and handed over.
AmsatShareCard::Content AmsatStatusDialog::shareContent() const
{
    const AmsatStatusService &svc = AmsatStatusService::instance();
    const auto snapshot = svc.snapshot();
    // This uses the dialog's own ordering, so the first row is one that matches the opener's mode
    // when any row does.
    const QList<AmsatRow> rows = amsat_status_dialog::orderedRows(svc.rowsFor(m_satellite), m_mode);
    AmsatShareCard::Content c;
    c.satellite = m_satellite;
    c.days = amsat_status_dialog::visibleDays(rows);
    for (const AmsatRow &r : rows)
        c.cellsByMode[r.modeTag] = amsat_status_dialog::last48hCells(r);
    // Without a snapshot, modesWithoutReports stays empty and fetchedAt stays unset.
    if (snapshot) {
        c.modesWithoutReports = snapshot->dropdownOnlyModesFor(m_satellite);
        c.fetchedAt = snapshot->fetchedAtUtc;
    }
    c.selectedCell = m_selectedCell;
    // Only cells of the snapshot they were picked in are outlined.
    c.outlineSelected = m_selectedIn && m_selectedIn == snapshot;
    // When the selected row id is not among the current rows, the first row's tag is used. When
    // nothing is selected, or there are no rows, selectedMode stays unset.
    if (m_selectedRow && !rows.isEmpty()) {
        c.selectedMode = rows.first().modeTag;
        for (const AmsatRow &r : rows)
            if (r.amsatId == *m_selectedRow) {
                c.selectedMode = r.modeTag;
                break;
            }
    }
    return c;
}

QCoro::Task<> AmsatStatusDialog::share()
{
    if (m_sharing)
        co_return;
    // The dialog can be deleted during either await, so this guard is checked after each one.
    QPointer<AmsatStatusDialog> self(this);
    m_sharing = true;
    rebuild();
    QPointer<QWidget> overlay;
    try {
        AmsatShareCard::Content content = shareContent();
        overlay = new QWidget(window());
        overlay->setObjectName(QString::fromLatin1(image_export_helper::overlayObjectName));
        // Forced left to right so the card's layout is never mirrored in a right-to-left locale.
        overlay->setLayoutDirection(Qt::LeftToRight);
        auto *card = new AmsatShareCard(std::move(content), overlay);
        card->move(0, 0);
        card->show();
        overlay->setGeometry(image_export_helper::offscreenPosition, image_export_helper::offscreenPosition,
                             card->width(), card->height());
        overlay->show();
        QPointer<QWidget> cardPtr(card);

        // The wait gives the card time to paint before capture. When it ends, the dialog may be
        // hidden and the card already destroyed with its window.
        co_await Clock::instance().sleep(image_export_helper::captureDelayMs);
        if (self && self->isVisible() && cardPtr) {
            const std::optional<QByteArray> png =
                image_export_helper::captureBoundaryToPng(cardPtr, image_export_helper::defaultPixelRatio);
            if (png && self && self->isVisible()) {
                // The picture stays in the temporary folder after the share.
                export_handover::Export picture{
                    .name = amsat_status_dialog::shareFileName(self->m_satellite, Clock::instance().nowLocal()),
                    .bytes = *png,
                    .removal = export_handover::neverRemove};
                // This is a second suspension, so self is checked again before the snackbar.
                const ShareResult result = co_await export_handover::handOver(
                    std::move(picture), self.data(), share_popover_origin::sharePopoverOrigin(self->m_shareButton));
                if (self && self->isVisible() && result.status == ShareStatus::success)
                    AppSnackBar::success(self, export_handover::outcomeText(
                                                   result, globallables::tr(LabelKey::snackImageShared), QString()));
            }
        }
    } catch (const std::exception &e) {
        if (self && self->isVisible())
            AppSnackBar::warn(self, QStringLiteral("Share failed: ")
                                        + error_sanitizer::sanitiseError(QString::fromUtf8(e.what())));
    }
    // Reached on every path, including skipped captures and exceptions. A null QPointer makes this
    // delete a no-op.
    delete overlay.data();
    // The flag is reset, the view rebuilt and shareFinished emitted even when nothing was shared.
    if (self) {
        self->m_sharing = false;
        self->rebuild();
        Q_EMIT self->shareFinished();
    }
}

