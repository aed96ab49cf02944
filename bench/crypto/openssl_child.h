#pragma once
// OpenSSL reads OPENSSL_ia32cap once, when the library starts up, so a figure for OpenSSL with some
// of its processor paths masked has to come from a process started with that variable set. The
// benchmark starts itself again for it, with a flag that only the child understands.
#include <cstdint>

struct ChildMeasurement {
    bool ok = false;
    double cpuSeconds = 0; // the child's thread CPU time for the hashing alone, start-up excluded
};

// In the child: when argv carries the child flag, hashes the requested number of pieces with
// OpenSSL's SHA-256, prints the CPU time and returns true (main then ends). Otherwise returns false.
bool RunOpenSslSha256ChildIfAsked(int argc, char** argv, int32_t pieceBytes);

// In the parent: starts this executable as that child with OPENSSL_ia32cap set to capabilityMask.
ChildMeasurement MeasureOpenSslSha256InChild(const char* capabilityMask, int32_t pieces);
