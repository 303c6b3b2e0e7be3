#include "QCPBackendGraph.h"

QCPBackendGraph::QCPBackendGraph(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis), m_data32(new QCPDataContainer32), m_data32NS(new QCPDataContainer32NS),
      m_data64(new QCPDataContainer64)
{
}

QCPBackendGraph::~QCPBackendGraph() = default;

QCPBackendGraph* QCPBackendGraph::create(QCustomPlot*, QCPAxis*, QCPAxis*)
{
    return nullptr;
}
void QCPBackendGraph::set32BitBackend(bool on)
{
    m_32BitBackend = on;
}
void QCPBackendGraph::set32BitNSBackend(bool on)
{
    m_32BitNSBackend = on;
}
void QCPBackendGraph::set64BitBackend(bool on)
{
    m_64BitBackend = on;
}
void QCPBackendGraph::setData(double, double, const QVector<float>&) {}
void QCPBackendGraph::setData(double, double, const QVector<double>&) {}
void QCPBackendGraph::setData(const QVector<float>&, const QVector<float>&, bool) {}
void QCPBackendGraph::setData(const QVector<double>& keys, const QVector<double>& values, bool alreadySorted)
{
    QCPGraph::setData(keys, values, alreadySorted);
}
int QCPBackendGraph::dataCount() const
{
    return QCPGraph::dataCount();
}
double QCPBackendGraph::dataMainKey(int index) const
{
    return QCPGraph::dataMainKey(index);
}
double QCPBackendGraph::dataSortKey(int index) const
{
    return QCPGraph::dataSortKey(index);
}
double QCPBackendGraph::dataMainValue(int index) const
{
    return QCPGraph::dataMainValue(index);
}
QCPRange QCPBackendGraph::dataValueRange(int index) const
{
    return QCPGraph::dataValueRange(index);
}
QPointF QCPBackendGraph::dataPixelPosition(int index) const
{
    return QCPGraph::dataPixelPosition(index);
}
int QCPBackendGraph::findBegin(double sortKey, bool expandedRange) const
{
    return QCPGraph::findBegin(sortKey, expandedRange);
}
int QCPBackendGraph::findEnd(double sortKey, bool expandedRange) const
{
    return QCPGraph::findEnd(sortKey, expandedRange);
}
QCPRange QCPBackendGraph::getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const
{
    return QCPGraph::getKeyRange(foundRange, inSignDomain);
}
QCPRange QCPBackendGraph::getValueRange(bool& foundRange, QCP::SignDomain inSignDomain,
                                        const QCPRange& inKeyRange) const
{
    return QCPGraph::getValueRange(foundRange, inSignDomain, inKeyRange);
}
double QCPBackendGraph::selectTest(const QPointF& pos, bool onlySelectable, QVariant* details) const
{
    return QCPGraph::selectTest(pos, onlySelectable, details);
}
QCPDataSelection QCPBackendGraph::selectTestRect(const QRectF& rect, bool onlySelectable) const
{
    return QCPGraph::selectTestRect(rect, onlySelectable);
}
void QCPBackendGraph::draw(QCPPainter* painter)
{
    QCPGraph::draw(painter);
}
void QCPBackendGraph::getLines(QVector<QPointF>* lines, const QCPDataRange& dataRange) const
{
    QCPGraph::getLines(lines, dataRange);
}
void QCPBackendGraph::getScatters(QVector<QPointF>* scatters, const QCPDataRange& dataRange) const
{
    QCPGraph::getScatters(scatters, dataRange);
}
bool QCPBackendGraph::activeStoreIsEmpty() const
{
    return dataCount() == 0;
}
