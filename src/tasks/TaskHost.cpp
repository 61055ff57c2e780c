/*
 * Holds the installed host pointer, null until SetHost installs one.
 */
#include "TaskHost.h"

namespace {
IZChangeHost* g_host = nullptr;
}

IZChangeHost* zchost::Host()
{
    return g_host;
}

void zchost::SetHost(IZChangeHost* host)
{
    g_host = host;
}
