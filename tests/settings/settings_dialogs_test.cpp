#include "settings/settings_dialogs.h"

#include "globaldata.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace {

// At the largest text scale, as at the plain one, the question dialogs open
// tall enough for every wrapped line: none of the reset warning is cut.
TEST(SettingsDialogs, TheResetQuestionShowsEveryLineAtEveryTextScale)
{
    const QFont plain = QApplication::font();
    for (const double scale : {1.0, 1.4}) {
        SCOPED_TRACE(scale);
        GlobalData::fontScale = scale;
        // As the window does for a text scale.
        QFont scaled = plain;
        scaled.setPointSizeF(plain.pointSizeF() * scale);
        QApplication::setFont(scaled);
        std::unique_ptr<QDialog> dialog(settings_dialogs::buildResetDialog(nullptr));
        dialog->show();
        QCoreApplication::processEvents();
        int wrapped = 0;
        for (QLabel *l : dialog->findChildren<QLabel *>()) {
            if (!l->wordWrap() || l->text().isEmpty())
                continue;
            ++wrapped;
            SCOPED_TRACE(l->text().left(30).toStdString());
            EXPECT_GE(l->height(), l->heightForWidth(l->width()));
            EXPECT_GE(l->mapTo(dialog.get(), QPoint(0, 0)).y(), 0);
        }
        EXPECT_GE(wrapped, 2) << "the title and the warning";
    }
    QApplication::setFont(plain);
    GlobalData::resetToDefaults();
}

} // namespace
