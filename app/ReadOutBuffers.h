#pragma once
// The vectors a trace is read out into for the plots, kept between frames:
// a set the plots have let go of is filled again, so that a steady stream of
// frames touches no fresh pages, while a set the plots still hold is never
// written. Two sets cover one slot's frame following another; with the
// plots holding both, a new set is started and the older one is left to
// the plots. A set also keeps a trace's results that the plots still hold
// (the read-out shares them) while the trace works in the set's vectors.

#include <QVector>

class ReadOutBuffers {
public:
    struct Set {
        QVector<float> amplitude;
        QVector<float> rl;
        QVector<float> il;
    };

    // A set nobody else holds, to be filled and handed on.
    Set& next();
    // Whether a set nobody else holds has room for points values in each
    // vector, so that the next frame of that size touches no fresh pages.
    bool hasRoomFor(int points) const;
    // A set prepared elsewhere takes the place of a free one with less room;
    // false (the set left as it was) when there is none.
    bool offer(Set& prepared);

private:
    static bool free(Set const& set);
    static int room(Set const& set);

    Set m_sets[2];
    int m_last = 1;
};
