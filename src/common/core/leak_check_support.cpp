/*
 * Finds the loaded graphics driver libraries and pins them in memory, in AddressSanitizer builds
 * only; elsewhere the function is empty.
 */
#include "core/leak_check_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Looks at the file name alone: "/usr/lib/dri/swrast_dri.so" matches by its ending, a name
// starting with "libgallium" by its beginning.
bool is_gl_driver(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    const size_t length = std::strlen(name);
    const char suffix[] = "_dri.so";
    const size_t suffixLength = sizeof(suffix) - 1;
    return std::strncmp(name, "libgallium", 10) == 0 ||
           (length > suffixLength && std::strcmp(name + length - suffixLength, suffix) == 0);
}

} // namespace

void keep_gl_drivers_loaded()
{
    std::vector<std::string> drivers;
    // Paths are copied during the walk and opened after it. RTLD_NOLOAD below keeps a library that
    // has gone meanwhile from being loaded afresh.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && is_gl_driver(info->dlpi_name))
                static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            // Zero continues the walk; any other value would end it.
            return 0;
        },
        &drivers);
    // A library opened again with RTLD_NODELETE stays mapped after its last dlclose.
    for (const std::string& path : drivers)
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

#else

void keep_gl_drivers_loaded() {}

#endif
