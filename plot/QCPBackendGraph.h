#pragma once
// The graph of every trace curve: a library graph that can keep its points in
// one of three compact stores instead of the library's 16-byte points. With
// no store switched on it is the library graph. Data handed through a plain
// QCPGraph* (its setData/addData are not virtual) lands in the library
// container and is not drawn while a store is on: use this class's setData.

#include "QCPDataContainer32.h"
#include "QCPDataContainer32NS.h"
#include "QCPDataContainer64.h"

#include <QPainter>
#include <QSharedPointer>
#include <QVector>

#include <qcustomplot.h>

class QCPBackendGraph : public QCPGraph {
    Q_OBJECT
public:
    QCPBackendGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);
    ~QCPBackendGraph() override;

    // A new graph on the plot's default axes (or the given ones), named as
    // QCustomPlot::addGraph names its graphs; nullptr when an axis is missing
    // or belongs to another plot.
    static QCPBackendGraph* create(QCustomPlot* plot, QCPAxis* keyAxis = nullptr,
                                   QCPAxis* valueAxis = nullptr);

    // Store switching: on empties the library container and the other stores;
    // off empties this store only.
    void set32BitBackend(bool on);
    void set32BitNSBackend(bool on);
    void set64BitBackend(bool on);
    bool is32BitBackend() const { return m_32BitBackend; }
    bool is32BitNSBackend() const { return m_32BitNSBackend; }
    bool is64BitBackend() const { return m_64BitBackend; }

    QSharedPointer<QCPDataContainer32> data32() const { return m_data32; }
    QSharedPointer<QCPDataContainer32NS> data32NS() const { return m_data32NS; }
    QSharedPointer<QCPDataContainer64> data64() const { return m_data64; }

    // Data setters, each replacing all points.
    using QCPGraph::setData;
    void setData(double start, double step, const QVector<float>& values);
    void setData(double start, double step, const QVector<double>& values);
    void setData(const QVector<float>& keys, const QVector<float>& values, bool alreadySorted = false);
    void setData(const QVector<double>& keys, const QVector<double>& values, bool alreadySorted = false);

    // The stores' min/max summaries (on by default): built on a pool thread
    // after each hand-over, used by the line sampling once ready; the image
    // is the same either way. wait blocks until the current data's is ready.
    void setMinMaxSummaryEnabled(bool on);
    void waitForMinMaxSummary() const;

    QPainter::CompositionMode compositionMode() const { return m_compositionMode; }
    void setCompositionMode(QPainter::CompositionMode mode) { m_compositionMode = mode; }

    // One-dimensional data interface and ranges over the active store.
    int dataCount() const override;
    double dataMainKey(int index) const override;
    double dataSortKey(int index) const override;
    double dataMainValue(int index) const override;
    QCPRange dataValueRange(int index) const override;
    QPointF dataPixelPosition(int index) const override;
    int findBegin(double sortKey, bool expandedRange = true) const override;
    int findEnd(double sortKey, bool expandedRange = true) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPDataSelection selectTestRect(const QRectF& rect, bool onlySelectable) const override;

protected:
    void draw(QCPPainter* painter) override;
    // The library's line drawing (gaps at NaN points, at infinite values
    // too when drawn as one polyline) with the point tests inline: the
    // library calls out for each test of each point.
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;

    // Pixel points of the line and of the scatter symbols for an index range
    // of the active store (or the library container).
    void getLines(QVector<QPointF>* lines, const QCPDataRange& dataRange) const;
    void getScatters(QVector<QPointF>* scatters, const QCPDataRange& dataRange) const;

    // Generic bodies, one instance per store and one for the library container.
    template <class Container>
    void getVisibleDataBoundsT(const Container& data, typename Container::const_iterator& begin,
                               typename Container::const_iterator& end,
                               const QCPDataRange& rangeRestriction) const;
    template <class Container>
    void getLinesT(const Container& data, QVector<QPointF>* lines, const QCPDataRange& dataRange) const;
    template <class Container>
    void getScattersT(const Container& data, QVector<QPointF>* scatters, const QCPDataRange& dataRange) const;
    template <class Container>
    void getOptimizedLineDataT(const Container& data, QVector<QCPGraphData>* lineData,
                               const typename Container::const_iterator& begin,
                               const typename Container::const_iterator& end) const;
    template <class Container>
    void getOptimizedScatterDataT(const Container& data, QVector<QCPGraphData>* scatterData,
                                  typename Container::const_iterator begin,
                                  typename Container::const_iterator end) const;
    template <class Container>
    double pointDistanceT(const Container& data, const QPointF& pixelPoint,
                          typename Container::const_iterator& closestData) const;
    template <class Container>
    double selectTestT(const Container& data, const QPointF& pos, bool onlySelectable,
                       QVariant* details) const;
    template <class Container>
    QCPDataSelection selectTestRectT(const Container& data, const QRectF& rect, bool onlySelectable) const;

private:
    enum Store { Store32, Store32NS, Store64 };
    void switchStore(Store store, bool on);
    void clearStore(Store store);
    template <class Formula, typename T>
    void setRun(bool storeOn, Formula& store, double start, double step, const QVector<T>& values);
    // Calls visit with the active store, or the library container when none is on.
    template <class Visit> auto visitActive(Visit&& visit) const;
    bool anyStoreActive() const;
    bool activeStoreIsEmpty() const;

    QSharedPointer<QCPDataContainer32> m_data32;
    bool m_32BitBackend = false;
    QSharedPointer<QCPDataContainer32NS> m_data32NS;
    bool m_32BitNSBackend = false;
    QSharedPointer<QCPDataContainer64> m_data64;
    bool m_64BitBackend = false;
    QPainter::CompositionMode m_compositionMode = QPainter::CompositionMode_SourceOver;
    // Kept across replots with their capacity: a replot allocates nothing
    // for its points once the sizes settled. m_lineData keeps its size too
    // (a line's points are a count from its start), so its points are not
    // constructed again either.
    QVector<QPointF> m_lines;
    QVector<QPointF> m_scatters;
    mutable QVector<QCPGraphData> m_lineData;
};
