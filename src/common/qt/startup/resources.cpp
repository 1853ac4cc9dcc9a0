/*
 * Registers the resource file once, from a function outside any namespace, as Q_INIT_RESOURCE
 * requires.
 */
#include "qt/startup/resources.h"

#include <QtGlobal>

#include <mutex>

static void init_resource_file()
{
    Q_INIT_RESOURCE(tavrine);
}

void init_tavrine_resources()
{
    static std::once_flag once;
    std::call_once(once, init_resource_file);
}
