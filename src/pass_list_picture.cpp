#include "pass_list_picture.h"

namespace pass_list_picture {

QCoro::Task<QString> exportPassListPicture(ExportInput, QPointer<QWidget>, std::optional<QRect>)
{
    co_return QString();
}

} // namespace pass_list_picture
