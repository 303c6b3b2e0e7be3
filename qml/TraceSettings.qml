import QtQuick 2.15
import QtQuick.Window 2.15

// Settings of one trace slot: acquisition summary, processing parameters and
// event options.
Window {
    id: traceSettingsId

    property int traceIndex: 0
    property var acquistionRangeList: []
    property double acquisitionRange: 0
    property double acquisitionFocusInDisplayUnits: 0
    property int nominalDelayNs: 0
    property var mainMeasurementLengths: []
    property double focusLengthFromInstrument: 0
    property int displayUnits: 0
    property bool isMeasured: false
    property bool isCopied: false
    property bool isFromFile: true
    property var gaussianFilter
    property var eventOptions

    signal sig_setPortandEventSettings(double groupIndex, bool applyGaussianFilter, double gaussianFilterWidth_ns,
                                       double minEventLocation_ns, double maxEventLocation_ns, double rlThreshold,
                                       double ilThreshold)

    modality: Qt.ApplicationModal
    flags: Qt.Dialog
    visible: false
}
