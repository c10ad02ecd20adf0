#pragma once

#include <cstdlib>

// A test or tool that opens an editor may start its update check, which posts to the maker's
// site and, when that fails, probes public sites. Every request that is not for a loopback
// server goes through a "proxy" on a closed local port instead, and fails at once.
inline void keepRequestsLocal()
{
    for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        ::setenv (name, "http://127.0.0.1:9", 1);
    for (const char* name : { "no_proxy", "NO_PROXY" })
        ::setenv (name, "127.0.0.1,localhost,::1", 1);
}
