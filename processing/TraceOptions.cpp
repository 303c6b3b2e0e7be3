#include "TraceOptions.h"

TraceOptions::TraceOptions() = default;

void TraceOptions::registerMetaTypes()
{
    qRegisterMetaType<TraceOptions>("TraceOptions");
    qRegisterMetaType<QVector<TraceOptions>>("QVector<TraceOptions>");
}

namespace {
// This unit is always linked (it holds the constructor), so the types are
// registered before main.
const bool s_registered = (TraceOptions::registerMetaTypes(), true);
} // namespace
