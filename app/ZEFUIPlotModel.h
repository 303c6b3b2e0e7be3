#pragma once
// The UI model as the plot items see it: a small view over a ZEFUI that
// holds it guarded, so a view outliving its object answers with nothing.
//
// GUI thread only.

#include "PlotUiModel.h"

#include <QPointer>

class ZEFUI;

class ZEFUIPlotModel : public PlotUiModel {
public:
    explicit ZEFUIPlotModel(ZEFUI* ui);

    QStringList traceColors() const override;
    QStringList secondaryTraceColors() const override;
    QString defaultSecondaryColor(QString const& primary) const override;
    void refreshSpectralAssignments(bool forceRescale) override;
    QMetaObject::Connection connectTraceColorsChanged(QObject* receiver,
                                                      std::function<void()> handler) const override;

    // Installs the resolver that turns a ZEFUI into this view; start-up and
    // the tests call it before a plot item looks for its UI model.
    static void install();

private:
    QPointer<ZEFUI> m_ui;
};
