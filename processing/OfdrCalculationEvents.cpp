// Event search: one pass over the display range that opens reflective events
// where the return loss rises above a lagged reference and loss events where
// the insertion loss crosses below its threshold.

#include "OfdrCalculation.h"

#include "CheckedCast.h"
#include "TraceOptions.h"

#include <algorithm>

namespace {

enum class EventState { Idle, Reflective, Loss };

} // namespace

void OfdrCalculation::findEvents(double rlThreshold, double ilThreshold, double minLocation_ns,
                                 double maxLocation_ns, double width_ns)
{
    m_results.eventLocations.clear();
    m_results.eventTypes.clear();

    const float rt = static_cast<float>(rlThreshold);
    const float it = static_cast<float>(ilThreshold);
    // Reference lag and minimum event length, both truncated (and so the same
    // in every display unit).
    const int lag = mathlib::checkedSampleCount(width_ns / m_acquisition.xInc_ns);
    const int half = mathlib::checkedSampleCount(0.5 * width_ns / m_acquisition.xInc_ns);

    const float* rl = m_returnLoss.get();
    const float* smoothed = m_smoothedReturnLoss.get();
    const float* il = m_insertionLoss.get();
    const float* amp = m_linearAmplitude.get();
    if (!rl || !smoothed || !il || !amp)
        return;

    // The result buffers hold m_spSize samples of the current frame; a display
    // range from a file may reach beyond them.
    const int begin = std::max(m_acquisition.displayStartIndex, 0);
    const int end = std::min(std::max(m_acquisition.displayEndIndex, 0), m_spSize);

    EventState state = EventState::Idle;
    int start = 0;
    int peak = 0;
    float ref = 0.0f;

    auto endEvent = [&](int i, int type) {
        const double loc =
            (static_cast<double>(peak) - static_cast<double>(m_acquisition.displayStartIndex)) *
                m_acquisition.xInc_ns +
            m_acquisition.xStart_ns;
        if (loc > minLocation_ns && loc < maxLocation_ns && i - start > half) {
            m_results.eventLocations.append(static_cast<float>(loc));
            m_results.eventTypes.append(type);
        }
        state = EventState::Idle;
    };

    // Idle stretches: no sample of a block of C_Scan can open an event when
    // none passes either test, both checked for the whole block at once
    // (comparisons with NaN are false there as in the per-sample test).
    constexpr int C_Scan = 64;
    auto blockIdle = [&](int i) {
        const int64_t r0 = int64_t(i) - lag;
        if (i < 1 || r0 < 0 || r0 + C_Scan > int64_t(end))
            return false;
        float const* rs = smoothed + r0;
        int hit = 0;
        for (int j = 0; j < C_Scan; ++j)
            hit |= static_cast<int>(rl[i + j] - rs[j] > rt) |
                   (static_cast<int>(il[i + j] < it) & static_cast<int>(il[i + j - 1] > it));
        return hit == 0;
    };

    for (int i = begin; i < end; ++i) {
        if (state == EventState::Idle) {
            while (i + C_Scan <= end && blockIdle(i))
                i += C_Scan;
            if (i >= end)
                break;
        }
        if (state == EventState::Reflective) {
            // The reference stays frozen while the event lasts.
            if (rl[i] - ref > rt) {
                if (amp[i] > amp[peak])
                    peak = i;
            } else {
                endEvent(i, 0);
            }
            continue;
        }

        // A negative lag (negative width) must not look ahead past the data.
        const int64_t refIndex = std::min<int64_t>(std::max<int64_t>(int64_t(i) - lag, 0), int64_t(end) - 1);
        ref = smoothed[refIndex];
        // Nothing before sample 0: it counts as not above the threshold.
        const bool prevAbove = i > 0 && il[i - 1] > it;

        if (rl[i] - ref > rt) {
            // Replaces an open loss event, which is never reported.
            state = EventState::Reflective;
            start = peak = i;
        } else if (il[i] < it && prevAbove) {
            state = EventState::Loss;
            start = peak = i;
        } else if (state == EventState::Loss && il[i] < it) {
            if (il[i] < il[peak])
                peak = i;
        } else if (state == EventState::Loss && il[i] >= it) {
            endEvent(i, 1);
        }
    }
    // An event still open at the end of the range is dropped.
}

void OfdrCalculation::findEventsWithOptions(TraceOptions const& options, double rlWidth,
                                            StringCodes::E_STRING displayUnit)
{
    m_acquisition.acquisitionType = options.acquisitionType;
    // The event length and reference lag follow the RL width, in internal ns.
    const double width_ns = rlWidth / m_unitConversion.unitConversion(StringCodes::Unit_ns, displayUnit);
    findEvents(options.rlThreshold_db, options.ilThreshold_db, options.minEventLocation_ns,
               options.maxEventLocation_ns, width_ns);
}
