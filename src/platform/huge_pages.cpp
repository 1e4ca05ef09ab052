/*
 * Narrows a block to the whole 2 MiB pages inside it and asks madvise for huge pages there;
 * without MADV_HUGEPAGE it does nothing.
 */
#include "platform/huge_pages.h"

#include <cstdint>
#include <sys/mman.h>

namespace huge_pages {

void advise(const void *data, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
    const auto first = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (first + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (first + size) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace huge_pages
