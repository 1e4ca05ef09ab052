#pragma once

#include "skedwire_page_state.h"
#include "utils/rebuild_all_descendants.h"
#include "widgets/app_bar_actions.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The activations other operators announced, soonest first, with sharing as
// pictures and the way to announce a pass of one's own.
class SkedwirePage : public QWidget, public Rebuildable, public AppBarActions {
    Q_OBJECT
public:
    explicit SkedwirePage(QWidget *parent = nullptr);
    ~SkedwirePage() override;

    QWidget *takeAppBarActions() override;
    void rebuild() override;

    SkedwirePageState *state() const { return m_state; }
    QToolButton *refreshButton() const { return m_refresh; }
    QToolButton *announceButton() const { return m_announce; }
    QToolButton *shareAllButton() const { return m_shareAll; }

    QCoro::Task<> shareOne(SkedwireRecord record);
    QCoro::Task<> shareAll();
    QCoro::Task<> openAnnounceSheet();

Q_SIGNALS:
    void shareFinished();
    void announceFinished();

private:
    void redrawBody();
    QWidget *buildTile(const SkedwireRecord &record, QWidget *parent);
    QWidget *buildHint(char16_t icon, const QString &text, QWidget *parent);
    // Captures view off screen (it is deleted afterwards) and shares the picture.
    QCoro::Task<> sharePicture(QWidget *view, QString baseName, bool one, int count);

    SkedwirePageState *m_state;
    QPointer<QWidget> m_actions;
    QToolButton *m_refresh = nullptr;
    QToolButton *m_announce = nullptr;
    QToolButton *m_shareAll = nullptr;
    QScrollArea *m_scroll = nullptr;
};
