/*
 * Walks the process's loaded objects with dl_iterate_phdr and stops at the first one whose path
 * contains the wanted text.
 */
#include "LoadedLibraries.h"

#include <link.h>

namespace corvanta::test
{
bool libraryLoaded(const std::string& namePart)
{
    auto visit = [](dl_phdr_info* info, size_t, void* wanted) -> int
    {
        // A nonzero return ends the walk and becomes dl_iterate_phdr's result, so true means a
        // match was found.
        return info->dlpi_name &&
               std::string(info->dlpi_name).find(*static_cast<std::string*>(wanted)) != std::string::npos;
    };
    std::string wanted = namePart;
    return dl_iterate_phdr(visit, &wanted) != 0;
}
} // namespace corvanta::test
