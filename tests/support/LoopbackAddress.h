#pragma once

#include <string>

// 127.a.b.`host`, with a.b taken from this process's id: test processes that CTest runs side
// by side never share an address. Hosts in use: 1..99 fixed servers of a fixture (the local
// provider, DNS servers), 100..199 scripted servers, 200..249 counting listeners.
std::string processLoopbackAddress(int host);

// A fresh address of this process for a scripted server (hosts 100..199, reused in turn).
std::string uniqueLoopbackAddress();
// The address of this process for counting listener `slot` (0..49).
std::string uniqueLoopbackAddress(int slot);
