#pragma once

#include "skedwire_page_state.h"

#include <QFrame>
#include <QList>

// One announced activation drawn for a picture (and, without its frame, for
// the page's tiles): call sign and satellite, then grid, times, mode,
// frequency and note. Always left to right; colours follow the theme.
class SkedwireShareCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int cardWidth = 600;

    SkedwireShareCard(ActivationView view, bool standalone, QWidget *parent = nullptr);
    const ActivationView &view() const { return m_view; }
    bool standalone() const { return m_standalone; }

    // The rows of a view, label and value, as both the card and the page's tile show them.
    static QWidget *buildRows(const ActivationView &view, bool withNote, QWidget *parent);
    // The picture of all activations: the cards 12 apart, then the watermark.
    static QWidget *buildAll(const QList<ActivationView> &views, QWidget *parent = nullptr);

private:
    ActivationView m_view;
    bool m_standalone;
};
