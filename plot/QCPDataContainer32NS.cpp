#include "QCPDataContainer32NS.h"

#include "QCPStoreMath.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// A total order for the sort: NaN keys after every other key, so the sort
// terminates and stays in bounds whatever the keys hold.
inline bool keyLess(float a, float b)
{
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

// The first index in 0..n whose key does not go before sortKey, by binary
// search; a NaN sortKey acts as minus infinity. With upper the keys equal to
// sortKey go before it too. NaN keys never go before: they are sorted last.
int searchIndex(const float* keys, int n, double sortKey, bool upper)
{
    if (std::isnan(sortKey))
        return 0;
    int lo = 0;
    int hi = n;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const double key = static_cast<double>(keys[mid]);
        if (key < sortKey || (upper && key == sortKey))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

} // namespace

void QCPDataContainer32NS::clear()
{
    qcpstore::release(m_keys);
    qcpstore::release(m_values);
    m_summary.clear();
}

void QCPDataContainer32NS::setData(QVector<float> keys, QVector<float> values, bool alreadySorted)
{
    if (keys.size() != values.size()) {
        qWarning() << Q_FUNC_INFO << ": keys and values have different sizes:" << keys.size() << "vs"
                   << values.size() << "— truncating to smaller.";
        const int n = std::min(keys.size(), values.size());
        keys = keys.mid(0, n);
        values = values.mid(0, n);
    }
    const int n = keys.size();
    const float* k = keys.constData();
    if (alreadySorted || n < 2 || std::is_sorted(k, k + n, keyLess)) {
        m_keys = keys;
        m_values = values;
        m_summary.rebuild(m_values);
        return;
    }
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [k](int a, int b) { return keyLess(k[a], k[b]); });
    const float* v = values.constData();
    QVector<float> sortedKeys(n);
    QVector<float> sortedValues(n);
    float* sk = sortedKeys.data();
    float* sv = sortedValues.data();
    for (int i = 0; i < n; ++i) {
        sk[i] = k[order[static_cast<size_t>(i)]];
        sv[i] = v[order[static_cast<size_t>(i)]];
    }
    m_keys = sortedKeys;
    m_values = sortedValues;
    m_summary.rebuild(m_values);
}

QCPDataContainer32NS::const_iterator QCPDataContainer32NS::findBegin(double sortKey, bool expandedRange) const
{
    if (isEmpty())
        return constBegin();
    const int l = searchIndex(m_keys.constData(), size(), sortKey, false);
    return iteratorAt(expandedRange && l > 0 ? l - 1 : l);
}

QCPDataContainer32NS::const_iterator QCPDataContainer32NS::findEnd(double sortKey, bool expandedRange) const
{
    if (isEmpty())
        return constEnd();
    const int u = searchIndex(m_keys.constData(), size(), sortKey, true);
    return iteratorAt(expandedRange && u < size() ? u + 1 : u);
}

QCPRange QCPDataContainer32NS::keyRange(bool& foundRange, QCP::SignDomain signDomain) const
{
    // NaN keys have no place in the key order (they are sorted last): the
    // range ends at the last key that has one.
    const float* k = m_keys.constData();
    int last = size() - 1;
    while (last >= 0 && std::isnan(k[last]))
        --last;
    if (last < 0 || std::isnan(k[0])) {
        foundRange = false;
        return QCPRange();
    }
    return qcpstore::clipToSignDomain(k[0], k[last], signDomain, foundRange);
}

QCPRange QCPDataContainer32NS::valueRange(bool& foundRange, QCP::SignDomain signDomain,
                                          const QCPRange& inKeyRange) const
{
    int begin = 0;
    int end = size();
    if (inKeyRange != QCPRange()) {
        begin = findBegin(inKeyRange.lower, false).index();
        end = findEnd(inKeyRange.upper, false).index();
    }
    return qcpstore::finiteValueRange(m_values.constData(), begin, end, signDomain, foundRange);
}
