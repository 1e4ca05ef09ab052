#include "grid_locator/grid_locator_page.h"

namespace grid_locator_page {

RouteObserver &routeObserver()
{
    static RouteObserver observer;
    return observer;
}

} // namespace grid_locator_page
