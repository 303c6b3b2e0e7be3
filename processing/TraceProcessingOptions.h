#pragma once
// The part of a trace's options that setTraceOptions takes over in one
// assignment; the spectral display flags of TraceOptions stay with the slot.

struct TraceProcessingOptions {
    double groupIndex = 1.4682;
    double minEventLocation_ns = -10.0; // internal ns; events at or before are not reported
    double maxEventLocation_ns = 200.0; // internal ns; events at or after are not reported
    double rlThreshold_db = 4.0;
    double ilThreshold_db = -2.0;
    bool applyGaussianFilter = true;
    double gaussianFilterWidth_ns = 0.1024;
    double focusLength_ns = 0.0;
    int acquisitionType = 0; // AcquisitionTypeEnums: 0 reflection, 1 transmission
    int acquisitionLength_ns = 0;
    bool isFromInstrument = false;
    bool isCopied = false;
};
