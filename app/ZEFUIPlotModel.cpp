/*
 * Forwards what a plot item asks to the ZEFUI behind it while that object lives. Once the guarded
 * pointer is null the answers are empty lists, the primary colour unchanged or an empty
 * connection, and a refresh does nothing.
 */
#include "ZEFUIPlotModel.h"

#include "ZEFUI.h"

ZEFUIPlotModel::ZEFUIPlotModel(ZEFUI* ui) : m_ui(ui) {}

QStringList ZEFUIPlotModel::traceColors() const
{
    return m_ui ? m_ui->traceColors() : QStringList();
}

QStringList ZEFUIPlotModel::secondaryTraceColors() const
{
    return m_ui ? m_ui->secondaryTraceColors() : QStringList();
}

QString ZEFUIPlotModel::defaultSecondaryColor(QString const& primary) const
{
    return m_ui ? m_ui->defaultSecondaryColor(primary) : primary;
}

void ZEFUIPlotModel::refreshSpectralAssignments(bool forceRescale)
{
    if (m_ui)
        m_ui->refreshSpectralAssignments(forceRescale);
}

QMetaObject::Connection ZEFUIPlotModel::connectTraceColorsChanged(QObject* receiver,
                                                                  std::function<void()> handler) const
{
    if (!m_ui)
        return {};
    return QObject::connect(m_ui.data(), &ZEFUI::sig_traceColorsChanged, receiver, std::move(handler));
}

void ZEFUIPlotModel::install()
{
    // An object that is no ZEFUI, or is null, fails the cast and gets no view.
    PlotUiModel::installResolver([](QObject* object) -> std::unique_ptr<PlotUiModel> {
        if (auto* ui = qobject_cast<ZEFUI*>(object))
            return std::make_unique<ZEFUIPlotModel>(ui);
        return nullptr;
    });
}
