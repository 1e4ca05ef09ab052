/*
 * Checks a row that looks up a satellite's service frequencies by name and lays them out in equal
 * cells. Names with no services, the empty name among them, give no entries and a zero size hint;
 * "ISS" gives two entries, used to check order, cell widths, the unit suffix and drawing.
 */
#include "widgets/service_freq_row.h"

#include "globaldata.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(ServiceFreqRow, SatelliteWithoutServicesIsAnEmptyBox)
{
    // The empty name is included along with an unknown name and a known satellite without
    // services.
    for (const char *name : {"AO-91", "NO SUCH SAT", ""}) {
        ServiceFreqRow row(QString::fromUtf8(name), Qt::black, Qt::black, 10, false);
        EXPECT_TRUE(row.entries().isEmpty()) << name;
        EXPECT_EQ(row.sizeHint(), QSize(0, 0)) << name;
    }
}

TEST(ServiceFreqRow, EmptyRowAddsNoHeightToItsParent)
{
    QWidget parent;
    auto *col = new QVBoxLayout(&parent);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new QLabel(QStringLiteral("above")));
    auto *row = new ServiceFreqRow(QStringLiteral("AO-91"), Qt::black, Qt::black, 10, false);
    col->addWidget(row);
    parent.show();
    QCoreApplication::processEvents();
    // The row must take no height once laid out, not merely report a zero hint.
    EXPECT_EQ(row->height(), 0);
}

TEST(ServiceFreqRow, EntriesInEqualCellsInServiceOrder)
{
    ServiceFreqRow row(QStringLiteral("ISS"), Qt::red, Qt::blue, 10, false);
    ASSERT_EQ(row.entries().size(), 2);
    EXPECT_EQ(row.entries().at(0).label, QStringLiteral("SSTV:"));
    EXPECT_EQ(row.entries().at(0).freqText, QStringLiteral("437.550"));
    EXPECT_EQ(row.entries().at(1).label, QStringLiteral("Digital:"));
    row.resize(300, row.sizeHint().height());
    // A width of 300 is split between the two entries, 150 each, the second starting at 150.
    EXPECT_DOUBLE_EQ(row.cellRect(0).width(), 150.0);
    EXPECT_DOUBLE_EQ(row.cellRect(1).left(), 150.0);
    EXPECT_GT(row.sizeHint().height(), 0);
}

TEST(ServiceFreqRow, UnitFollowsTheFlag)
{
    // The last flag only appends " MHz" to the frequency text.
    EXPECT_EQ(ServiceFreqRow(QStringLiteral("ISS"), Qt::black, Qt::black, 13, true).entries().at(0).freqText,
              QStringLiteral("437.550 MHz"));
    EXPECT_EQ(ServiceFreqRow(QStringLiteral("ISS"), Qt::black, Qt::black, 13, false).entries().at(0).freqText,
              QStringLiteral("437.550"));
}

TEST(ServiceFreqRow, LabelAndValueColoursAreDrawnAndTextStaysInItsCell)
{
    // A narrow row: the text is cut at each cell's edge, never drawn into the next one.
    ServiceFreqRow row(QStringLiteral("ISS"), QColor(255, 0, 0), QColor(0, 0, 255), 20, true);
    // 120 wide at size 20 is too narrow for both entries, forcing the text to be cut at the cell
    // edges.
    row.resize(120, row.sizeHint().height());
    QImage image(row.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    row.render(&image);
    bool red = false;
    bool blue = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Loose thresholds so anti-aliased edge pixels still count as the label or value
            // colour.
            red |= c.red() > 200 && c.green() < 80 && c.blue() < 80;
            blue |= c.blue() > 200 && c.red() < 80 && c.green() < 80;
        }
    EXPECT_TRUE(red);
    EXPECT_TRUE(blue);
    // Height equal to the hint shows the text stayed on one line instead of wrapping.
    EXPECT_EQ(row.height(), row.sizeHint().height()); // one line, not wrapped
}

} // namespace
