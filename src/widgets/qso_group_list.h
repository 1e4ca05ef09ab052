#pragma once

#include "widgets/qso_card_list.h"

#include <QAbstractListModel>
#include <QFont>
#include <QFrame>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

class QLabel;
class QPushButton;
class QToolButton;

// The grouped QSO list: year and month headers with the cards of the open
// months under them, drawn by one view. Headers and cards are painted from one
// kept widget of each kind, so they look as built widgets do while a log of
// many thousand contacts makes a handful of widgets, not one tree per contact.

// A contact's card: three chips, the QSL, edit and delete buttons, and two
// columns of details. The list paints through one of these; the picture
// export lays out one per contact.
class QsoCardWidget : public QFrame {
    Q_OBJECT
public:
    QsoCardWidget(int index, bool withButtons, QWidget *parent = nullptr);
    void setRecord(const QsoRecord &record);
    // Null on a card without buttons.
    QToolButton *button(QsoCardDelegate::Button button) const;

private:
    QLabel *m_call;
    QLabel *m_satellite;
    QLabel *m_added;
    QToolButton *m_buttons[3] = {nullptr, nullptr, nullptr};
    QLabel *m_values[4] = {};       // grid, date, time, mode
    QLabel *m_tx;
    QLabel *m_rx;
    QLabel *m_extraLabels[2] = {};  // my call and my grid, in the rows they take
    QLabel *m_extraValues[2] = {};
};

// Rows of the grouped list: a header of a year, of a month, or a card.
class QsoGroupModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { year, month, card };
    struct Row {
        Kind kind = Kind::card;
        int year = 0;
        int month = 0;
        int count = 0;
        bool open = false;
        int index = -1; // a card's position in the filtered list
    };

    using QAbstractListModel::QAbstractListModel;

    // filter must outlive the model or the next reset.
    void reset(const QsoListFilter *filter, QList<int> filtered, const QSet<int> &openYears,
               const QSet<QString> &openMonths);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const Row &row(int row) const { return m_rows[row]; }
    const QsoRecord &record(const Row &row) const { return m_filter->all()[m_filtered[row.index]]; }
    // The row of a header (month 0 for a year's) or of a card's index; -1 when not shown.
    int rowOfHeader(int year, int month) const;
    int rowOfCard(int index) const;
    // Changes with every reset: what was drawn for a row before may show another row now.
    quint64 generation() const { return m_generation; }

    // A header's text as drawn in a list of that direction (the rows' own data reads left to right).
    static QString yearText(const Row &row, Qt::LayoutDirection direction = Qt::LeftToRight);
    static QString monthText(const Row &row, Qt::LayoutDirection direction = Qt::LeftToRight);

private:
    const QsoListFilter *m_filter = nullptr;
    QList<int> m_filtered;
    QList<Row> m_rows;
    quint64 m_generation = 0;
};

// Paints each row with the kept widget of its kind and turns clicks on a
// header or on a card's button into requests.
class QsoGroupDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit QsoGroupDelegate(QAbstractItemView *view);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where a card's button sits when its row is drawn in rect.
    QRect buttonRect(const QRect &rect, QsoCardDelegate::Button button) const;
    // Forgets the hovered and pressed target (the pointer left the view).
    void clearPointer();
    // Keyboard focus among the headers and the cards' buttons: moves to the next
    // or previous one (false past either end), and activates the focused one.
    bool moveFocus(bool next);
    bool activateFocus();
    int focusRow() const { return m_focus.row; }

    // Between rows, as the page's column of widgets spaced them.
    static constexpr int rowGap = 6;

Q_SIGNALS:
    void yearToggled(int year);
    void monthToggled(int year, int month);
    void editRequested(int index);
    void deleteRequested(int index);
    void qslRequested(int index);

private:
    enum class Target { none, header, qsl, edit, remove };
    struct Pointer {
        int row = -1;
        Target target = Target::none;
        bool operator==(const Pointer &) const = default;
    };
    // Builds the kept widgets anew when the theme, language or text scale changed.
    void ensureStamps() const;
    QWidget *stampFor(const QsoGroupModel &model, const QsoGroupModel::Row &row, int width) const;
    Pointer targetAt(const QsoGroupModel &model, int row, const QRect &rect, QPoint at) const;
    void setPointer(Pointer hover, Pointer pressed);
    void activate(const QsoGroupModel &model, Pointer at);
    void setFocusTarget(Pointer at);
    friend class QsoGroupListView;

    QAbstractItemView *m_view;
    mutable QPointer<QsoCardWidget> m_card;
    mutable QPointer<QPushButton> m_yearHeader;
    mutable QPointer<QPushButton> m_monthHeader;
    struct Built {
        QString language;
        bool dark = false;
        double scale = 0;
        QFont font;
    };
    mutable Built m_built;
    mutable quint64 m_builds = 0;
    mutable int m_heights[3] = {0, 0, 0};
    Pointer m_hover;
    Pointer m_pressed;
    Pointer m_focus;
};

// The view the page shows for the grouped list; tests find headers and the
// cards' buttons through it.
class QsoGroupListView : public QListView {
    Q_OBJECT
public:
    explicit QsoGroupListView(QWidget *parent = nullptr);
    QsoGroupModel *groupModel() const { return m_model; }
    QsoGroupDelegate *groupDelegate() const { return m_delegate; }
    // Shows the rows for a new filter result or expansion, keeping the scroll position.
    void showRows(const QsoListFilter *filter, QList<int> filtered, const QSet<int> &openYears,
                  const QSet<QString> &openMonths);
    // In viewport coordinates, the row scrolled into view first; empty when not shown.
    QRect headerRect(int year, int month = 0);
    QRect buttonRect(int index, QsoCardDelegate::Button button);

protected:
    bool viewportEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void updateGeometries() override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QsoGroupModel *m_model;
    QsoGroupDelegate *m_delegate;
};
