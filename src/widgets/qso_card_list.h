#pragma once

#include "services/qso_list_filter.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

// The flat QSO list: one painted card per row, so a log of many thousand
// contacts makes one view instead of one widget tree per contact.

// Rows are the positions of a filter result; each row's data is its record.
class QsoCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    static constexpr int recordRole = Qt::UserRole + 1;

    // filter must outlive the model or the next reset.
    void reset(const QsoListFilter *filter, QList<int> filtered);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const QsoRecord &record(int row) const;

private:
    const QsoListFilter *m_filter = nullptr;
    QList<int> m_filtered;
};

// Paints a card as the grouped list shows it (chips, QSL, edit and delete buttons,
// two columns of details) and turns clicks on its buttons into requests.
class QsoCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Button { qsl, edit, remove };

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Where a button sits in a card drawn in rect with that direction.
    static QRect buttonRect(const QRect &rect, Qt::LayoutDirection direction, Button button);
    // The glyph a button shows (the grouped list's buttons show the same).
    static QString buttonGlyph(Button button);

Q_SIGNALS:
    void editRequested(int row);
    void deleteRequested(int row);
    void qslRequested(int row);
};

// The view the page shows; tests find the cards' buttons through it.
class QsoCardListView : public QListView {
    Q_OBJECT
public:
    explicit QsoCardListView(QWidget *parent = nullptr);
    QsoCardModel *cardModel() const { return m_model; }
    QsoCardDelegate *cardDelegate() const { return m_delegate; }
    // The button of a row in viewport coordinates (the row scrolled into view first).
    QRect buttonRect(int row, QsoCardDelegate::Button button);

private:
    QsoCardModel *m_model;
    QsoCardDelegate *m_delegate;
};

namespace qso_card_list {
// A list of painted cards: no selection, pixel scrolling, and the page's background behind it.
void setUpCardListView(QListView *view);
} // namespace qso_card_list
