#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>

class QVBoxLayout;

// Pieces shared by the about page and the pages it opens.
namespace info_page_parts {

QColor textColor();
QColor mutedColor();
QColor linkColor();
QColor cardColor();

// The two-line notice of the Pelorin team with the current local year, always left to right.
QString copyrightText();
QLabel *copyrightNotice(QWidget *parent);
// A centred busy indicator.
QWidget *spinner(QWidget *parent);

} // namespace info_page_parts

// A label that acts as a link: underlined, in the link colour, tapped with a click or Enter.
class InfoLink : public QLabel {
    Q_OBJECT
public:
    explicit InfoLink(const QString &text, QWidget *parent = nullptr);
    void restyle(qreal pointSize);

Q_SIGNALS:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// A card whose header a tap expands or collapses; the body is shown only expanded.
class ExpandableCard : public QFrame {
    Q_OBJECT
public:
    ExpandableCard(QWidget *header, QWidget *body, bool expanded, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QWidget *header() const { return m_header; }
    QWidget *body() const { return m_body; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_header;
    QWidget *m_body;
    QLabel *m_chevron;
    bool m_expanded;
};
