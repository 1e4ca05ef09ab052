#pragma once

#include "models/qso_record.h"

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

class QPainter;
class QWidget;

// The texts of one QSL card, made once from a contact.
struct QslSpec {
    QString callsign;
    QString myCallsign;
    QString myGrid;
    QString date;
    QString time;
    std::optional<QString> satellite;
    std::optional<QString> mode;
    std::optional<QString> band;
    std::optional<QString> freq;

    // "pelorin_qsl_<call sign made safe>_<date digits>.png".
    QString filename() const;
};

// The card's colours in one app theme.
struct Palette {
    // Top and bottom of the background gradient.
    std::array<QColor, 2> gradient;
    QColor accent;
    QColor text;
    QColor label;
    QColor footer;

    static Palette dark();
    static Palette light();
};

// Draws one 1200 × 520 card: the gradient (or the background picture under a
// 62 % veil of it), frames, corner dots, header, call line, cells and footer.
class QslCardPainter {
public:
    QslCardPainter(QslSpec details, Palette palette, const QImage *background);
    void paint(QPainter &painter) const;

    // Noto Sans at that pixel size, weight 900 asked (Bold is drawn where the
    // family has no heavier face), so every machine draws the same card.
    static QFont cardFont(int pixelSize);

private:
    QslSpec m_details;
    Palette m_palette;
    const QImage *m_background;
};

namespace qsl_card_export {

inline constexpr int cardWidth = 1200;
inline constexpr int cardHeight = 520;
inline constexpr int maxBulkCards = 200;
// A bulk folder lives this long after its share (and the sweep removes older ones).
inline constexpr qint64 bulkFolderLifetimeMs = 300000;
inline constexpr qint64 messageMs = 3000;
inline constexpr const char *bulkFolderPrefix = "pelorin_qsl_cards_";

// Set while a single or a bulk share runs; both refuse to start meanwhile.
extern bool qslShareBusy;

// The card's texts: own call sign and grid fall back to the settings, the
// grid goes through the station locator rule, date and time are shaped.
QCoro::Task<QslSpec> qslSpecFromPelorin(QsoRecord record);
// The text naming a missing own call sign or grid, in that language; none when both are there.
std::optional<QString> qslIdentityProblem(const QslSpec &details, const QString &languageCode);
// The card as PNG bytes; none when the encoder gives none.
std::optional<QByteArray> renderQslPng(const QslSpec &details, const QImage *background, bool dark);

// The bulk file name: the card's name with "_<time digits>" before ".png",
// then "_2", "_3", … until it is not among used. The name taken is added to used.
QString bulkFileName(const QslSpec &details, QSet<QString> &used);

// Shares one card. Failures are caught here, cleaned up after and recorded
// with the diagnostics; nothing escapes to the event loop.
QCoro::Task<> shareQslCard(QPointer<QWidget> context, QslSpec details);
// Shares up to 200 cards at once from a folder of their own, with a progress dialog.
QCoro::Task<> shareQslCards(QPointer<QWidget> context, QList<QsoRecord> records);
// The progress dialog of the bulk share now open, if any (tests, screens).
QWidget *bulkProgressDialog();

// Removes bulk folders directly in the temporary folder that are 300 s old or
// older by their stamp, or whose stamp is not a number. Links are never
// followed. Never fails.
void sweepQslBulkFolders();

} // namespace qsl_card_export
