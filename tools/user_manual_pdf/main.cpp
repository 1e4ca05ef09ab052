// Turns the manual's Markdown into the light and the dark PDF edition that the
// program embeds: user_manual_pdf <manual.md> <output folder>.

#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextFrame>
#include <QTextFrameFormat>

#include <cstdio>

namespace {

// Colours of one edition: page fill, body text, headings and links; fileName is joined to the
// output folder.
struct Edition {
    const char *fileName;
    QColor page;
    QColor text;
    QColor heading;
    QColor link;
};

// A heading left alone at the foot of a page starts the next page instead.
void keepHeadingsWithTheirText(QTextDocument &doc, qreal pageHeight)
{
    // Each page break moves every block below it, so the scan restarts after each change and ends
    // after a pass that moves nothing. Headings already breaking before are skipped, so each
    // heading is moved at most once.
    for (bool moved = true; moved;) {
        moved = false;
        for (QTextBlock b = doc.begin(); b.isValid() && !moved; b = b.next()) {
            const QTextBlock next = b.next();
            if (b.blockFormat().headingLevel() == 0 || !next.isValid()
                || (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore))
                continue;
            const QRectF head = doc.documentLayout()->blockBoundingRect(b);
            const QRectF body = doc.documentLayout()->blockBoundingRect(next);
            // Bottom of the next block's first line, in document coordinates; a block with no
            // laid-out lines falls back to its full height.
            const qreal firstLineBottom =
                body.top() + (next.layout()->lineCount() > 0 ? next.layout()->lineAt(0).rect().bottom() : body.height());
            // Page index by integer division: with a page height of 1123, a heading at 1100 is on
            // page 0 and a first line ending at 1140 on page 1, so the heading gets a break.
            if (int(head.top() / pageHeight) == int(firstLineBottom / pageHeight))
                continue;
            QTextBlockFormat format = b.blockFormat();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(b).setBlockFormat(format);
            moved = true;
        }
    }
}

bool writeEdition(const QString &markdown, const QString &folder, const Edition &edition)
{
    QPdfWriter writer(folder + QLatin1Char('/') + QLatin1String(edition.fileName));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 96 dpi the paint rect in pixels, used below as the document's page size, shares its units
    // with the layout.
    writer.setResolution(96);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QStringLiteral("Pelorin User Manual"));
    writer.setCreator(QStringLiteral("Pelorin"));

    QTextDocument doc;
    // Heading and link colours come from the default style sheet, set before setMarkdown builds
    // the blocks.
    doc.setDefaultStyleSheet(QStringLiteral("h1, h2, h3 { color: %1; } a { color: %2; }")
                                 .arg(edition.heading.name(), edition.link.name()));
    QFont font(QStringLiteral("Noto Sans"));
    font.setPointSizeF(11);
    doc.setDefaultFont(font);
    doc.setMarkdown(markdown);
    QTextFrameFormat frame = doc.rootFrame()->frameFormat();
    // Writer margins are zero so the page fill covers the whole sheet; this frame margin keeps the
    // text 56 px in from each edge.
    frame.setMargin(56);
    doc.rootFrame()->setFrameFormat(frame);

    const QRectF pageRect(QPointF(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size());
    // Setting a page size makes the layout paginate, which keepHeadingsWithTheirText needs to see
    // where each block falls.
    doc.setPageSize(pageRect.size());
    keepHeadingsWithTheirText(doc, pageRect.height());

    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    // Counted after headings were moved, since the breaks can add pages.
    const int pages = doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(pageRect, edition.page);
        painter.save();
        // The layout is one tall strip; shifting up by i page heights brings page i to the origin,
        // and the clip keeps the neighbouring pages' text off it.
        painter.translate(0, -pageRect.height() * i);
        QAbstractTextDocumentLayout::PaintContext ctx;
        // Body text takes its colour from the palette, while headings and links keep the style
        // sheet's colours.
        ctx.palette.setColor(QPalette::Text, edition.text);
        ctx.clip = QRectF(0, pageRect.height() * i, pageRect.width(), pageRect.height());
        painter.setClipRect(ctx.clip);
        doc.documentLayout()->draw(&painter, ctx);
        painter.restore();
    }
    // end() reports whether the PDF was finished.
    return painter.end();
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QGuiApplication is constructed, so it runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Exit status 2 for wrong usage, 1 for a file that cannot be read or written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: user_manual_pdf <manual.md> <output folder>\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString markdown = QString::fromUtf8(source.readAll());
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const Edition light{"user_manual.pdf", QColor(0xFFFFFF), QColor(0x1A1A1A), QColor(0x0D2B45), QColor(0x1565C0)};
    const Edition dark{"user_manual_dark.pdf", QColor(0x0A1423), QColor(0xE6E9EF), QColor(0x9CC8FF), QColor(0x82B1FF)};
    // Stops at the first edition that fails to write.
    for (const Edition &e : {light, dark})
        if (!writeEdition(markdown, folder, e)) {
            std::fprintf(stderr, "cannot write %s\n", e.fileName);
            return 1;
        }
    return 0;
}
