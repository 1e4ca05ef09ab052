#include "endpoints.h"

namespace {
Endpoints &slot()
{
    static Endpoints e;
    return e;
}
} // namespace

const Endpoints &Endpoints::current()
{
    return slot();
}

void Endpoints::set(const Endpoints &endpoints)
{
    slot() = endpoints;
}

void Endpoints::reset()
{
    slot() = Endpoints{};
}
