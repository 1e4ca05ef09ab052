/*
 * Each invoke first reports channel, method and arguments to the observer, a function-local static
 * set only through setObserverForTests, when one is set, then returns the fixed failure text.
 */
#include "platform/method_channel.h"

namespace method_channel_detail {
MethodChannel::Observer &observer()
{
    static MethodChannel::Observer instance;
    return instance;
}
} // namespace method_channel_detail

std::optional<QString> MethodChannel::invoke(const QString &method, const QVariantMap &arguments) const
{
    if (method_channel_detail::observer())
        method_channel_detail::observer()(m_name, method, arguments);
    return kNoNativeCode;
}

void MethodChannel::setObserverForTests(Observer observer)
{
    method_channel_detail::observer() = std::move(observer);
}
