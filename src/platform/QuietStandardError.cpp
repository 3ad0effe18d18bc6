/*
 * Swaps what descriptor 2 refers to: the constructor keeps a duplicate and puts the null device in
 * its place, and the destructor puts the duplicate back. A negative saved_ means there is nothing
 * to restore.
 */
#include "platform/QuietStandardError.h"

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The C runtime's descriptor calls carry an underscore on Windows.
int openNullDevice() { return ::_open("NUL", _O_WRONLY); }
int duplicate(int descriptor) { return ::_dup(descriptor); }
int duplicateOnto(int from, int onto) { return ::_dup2(from, onto); }
int closeDescriptor(int descriptor) { return ::_close(descriptor); }
#else
int openNullDevice() { return ::open("/dev/null", O_WRONLY); }
int duplicate(int descriptor) { return ::dup(descriptor); }
int duplicateOnto(int from, int onto) { return ::dup2(from, onto); }
int closeDescriptor(int descriptor) { return ::close(descriptor); }
#endif

constexpr int kStandardError = 2;

}  // namespace

QuietStandardError::QuietStandardError()
{
    std::fflush(stderr);
    std::cerr.flush();
    const int nothing = openNullDevice();
    if (nothing < 0) return;
    saved_ = duplicate(kStandardError);
    // Without a saved duplicate there would be no way back, so standard error then stays as it is.
    if (saved_ >= 0) duplicateOnto(nothing, kStandardError);
    closeDescriptor(nothing);
}

QuietStandardError::~QuietStandardError()
{
    if (saved_ < 0) return;
    // Flushed before the swap, so text buffered meanwhile still goes to the null device.
    std::fflush(stderr);
    duplicateOnto(saved_, kStandardError);
    closeDescriptor(saved_);
}
