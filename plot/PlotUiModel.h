#pragma once
// What the trace plot items need of the UI model: its trace colours, the
// spectral assignments it hands back on request, and the notice that the
// colours changed. The plot library cannot see the UI model's class, so the
// program installs a resolver at start-up that turns the scene's UI-model
// object into this interface; a plot item looks the object up in its QML
// context as "zefId". Without a resolver, or for an object it does not know,
// the items skip what needs the UI model.
//
// GUI thread only.

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;

class PlotUiModel {
public:
    // The interface of one scene object, or null when it offers none. An
    // interface may be a small view that keeps a guarded pointer to the object.
    using Resolver = std::function<std::unique_ptr<PlotUiModel>(QObject* object)>;

    virtual ~PlotUiModel();

    // One colour name per trace slot, in slot order.
    virtual QStringList traceColors() const = 0;
    // Per slot the colour of its group-delay graph; may be shorter than the
    // slots, and entries may be empty.
    virtual QStringList secondaryTraceColors() const = 0;
    // The group-delay colour of a trace whose secondary colour is not set.
    virtual QString defaultSecondaryColor(QString const& primary) const = 0;
    // Answered by a call to the spectral item's setSpectralAssignments.
    virtual void refreshSpectralAssignments(bool forceRescale) = 0;
    // Runs handler, in receiver's context, whenever the trace colours change.
    virtual QMetaObject::Connection connectTraceColorsChanged(QObject* receiver,
                                                              std::function<void()> handler) const = 0;

    // Start-up installs it once; an empty resolver removes it.
    static void installResolver(Resolver resolver);
    static std::unique_ptr<PlotUiModel> resolve(QObject* object);
};
