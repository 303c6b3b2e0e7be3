#pragma once
// The FFT planner's wisdom kept on disk, and the tuner that adds to it.
//
// At start the wisdom file is loaded (a missing one silently; a corrupt,
// truncated or foreign one is ignored with a warning). A problem the wisdom
// has no tuned plan for gets an estimated plan at once and is handed to the
// tuner program, which runs as a process of its own on a helper thread; its
// wisdom is imported and the estimated plans swapped for the tuned ones
// there, outside the frames, and the file is saved again (atomically). So a
// frame never waits behind a tuning.

#include <QString>

namespace mathlib {

class FftWisdom {
public:
    // "fftw-wisdom" in the application's cache folder.
    static QString defaultPath();

    // Loads the wisdom at path; with a tuner program (absolute path), tunes
    // the problems planned from now on and saves the grown wisdom to path.
    static void start(QString const& path, QString const& tunerProgram);
    // Ends a running tuning (its process is killed) and the helper thread.
    // The loaded wisdom and the plans stay.
    static void stop();
    // Drops the process's wisdom; plans already made are kept.
    static void forget();

    // Called by the FFT descriptors for a problem planned without wisdom.
    static void requestTuning(int domain, int direction, int length, bool aligned);

    // Tuner runs that finished since start, and problems waiting or in tuning.
    static int tunerRuns();
    static int pendingTunings();
};

} // namespace mathlib
