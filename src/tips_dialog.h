#pragma once

#include <QCoroTask>

class QWidget;
struct AppTip;
class TipsService;

namespace tips_dialog {

// Shows one tip over context and completes when the dialog has been closed.
QCoro::Task<> showTipDialog(QWidget *context, const AppTip &tip, TipsService &service);

} // namespace tips_dialog
