#pragma once

#include "rig_control/model/rig_profiles.h"
#include "widgets/gradient_dialog.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QLabel;
class QVBoxLayout;

// The searchable radio list: makers' groups, support badges and notes. Choosing
// a row closes the dialog with that row's id; the close button closes it
// without one.
class RigProfilePickerDialog : public GradientDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;
    static constexpr int kMaxHeight = 560;

    struct Texts {
        QString title;
        QString searchHint;
        QString closeLabel;
    };

    RigProfilePickerDialog(QWidget *parent, Texts texts, QString currentProfileId);

    std::optional<QString> chosenProfileId() const { return m_chosen; }
    QString query() const { return m_query; }
    // Re-reads the theme and the layout direction; the query stays.
    void rebuild();

private:
    void setQuery(const QString &query);
    void fillResults();
    QWidget *buildRow(const RigProfileInfo &row);
    void choose(const QString &id);

    const Texts m_texts;
    const QString m_currentId;
    QString m_query;
    std::optional<QString> m_chosen;
    QLabel *m_title = nullptr;
    QLineEdit *m_search = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_results = nullptr;
    QVBoxLayout *m_resultsLayout = nullptr;
    QPushButton *m_close = nullptr;
};

namespace rig_profile_picker {

// Opens the picker over context; answers the chosen profile id, or absent when
// it was closed without a choice.
QCoro::Task<std::optional<QString>> showRigProfilePicker(QWidget *context, QString closeLabel, QString currentProfileId,
                                                         QString searchHint, QString title);

} // namespace rig_profile_picker
