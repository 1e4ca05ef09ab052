#pragma once

#include <QCoroTask>

// Whether connections on the local network are allowed. This desktop has no
// such permission: always yes.
class LocalNetworkPermission {
public:
    static QCoro::Task<bool> invoke() { co_return true; }
};
