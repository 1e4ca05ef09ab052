#include "widgets/pass_share_card.h"

namespace pass_card_share {

QCoro::Task<> sharePass(QPointer<QWidget>, PassRecord, int, QString)
{
    co_return;
}

} // namespace pass_card_share
