#pragma once
// Standard error pointed at nothing for a while, at the level of the process's file descriptors,
// so that what libraries write there directly (not through our streams) is not seen either.

class QuietStandardError {
public:
    // Flushes what was written so far, then sends standard error to the null device
    // (/dev/null, or NUL on Windows). Does nothing when the null device cannot be opened.
    QuietStandardError();
    // Flushes and gives standard error back.
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};
