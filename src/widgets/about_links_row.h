#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class InfoLink;

struct AboutLink {
    QString label;
    std::function<void()> onTap;
};

// Rows of links, 4 px apart, the links of a row 12 px apart. The block shrinks
// as a whole when it is wider than its space; it never grows and never wraps.
class AboutLinksRow : public QWidget {
    Q_OBJECT
public:
    explicit AboutLinksRow(std::vector<std::vector<AboutLink>> rows, QWidget *parent = nullptr);

    QList<InfoLink *> links() const;
    // The point size the links are drawn at now (10 unless shrunk).
    qreal pointSize() const { return m_pointSize; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit(int width);
    void apply(qreal pointSize);
    // The widest row of links as laid out now, or only its gaps.
    int rowWidth(bool gapsOnly) const;

    std::vector<std::vector<AboutLink>> m_rows;
    QList<InfoLink *> m_links;
    qreal m_pointSize = 10;
    int m_naturalWidth = 0;
};

namespace about_links_row {

// Opens the privacy policy in the desktop's viewer; when that cannot be done, a
// warning names where the policy is.
void openPrivacyPolicy(QWidget *context);

} // namespace about_links_row
