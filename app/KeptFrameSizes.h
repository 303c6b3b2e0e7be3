#pragma once
// The sizes of the last frames seen, by controller (serial number) and
// measurement mode, kept in a small file of their own in the cache folder,
// so that a later start prepares for its first frame when the link comes up,
// before the frame's size is on the link.

#include <QString>
#include <QVector>

class KeptFrameSizes {
public:
    struct Sizes {
        // The counts of the frame's large channel vectors (floats).
        QVector<int> channels;
        // The length of the frame's results (points).
        int points = 0;

        bool isEmpty() const { return channels.isEmpty() && points <= 0; }
        bool operator==(Sizes const& o) const { return channels == o.channels && points == o.points; }
        bool operator!=(Sizes const& o) const { return !(*this == o); }
    };

    // Controllers and modes kept at most; the least recently seen goes first.
    static constexpr int C_Entries = 8;

    // "frame-sizes" in the application's cache folder, beside the FFT wisdom.
    static QString defaultPath();

    // The sizes kept at path for serial and mode. The file is taken as
    // untrusted: one that cannot be read or is not what keep() writes gives
    // none, and so does an entry with a size no frame of the link has.
    static Sizes read(QString const& path, QString const& serial, int mode);
    // Keeps sizes for serial and mode at path, first among the entries;
    // whether the file was written.
    static bool keep(QString const& path, QString const& serial, int mode, Sizes const& sizes);
};
