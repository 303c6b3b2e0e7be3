/*
 * Turns clicks on listing rows into a list of selected full paths and one anchor row. click
 * chooses from the option flags and modifiers whether to extend, toggle, deselect or select alone,
 * and does so through add and remove, which keep m_paths and m_lastRow in step. The private
 * helpers change m_paths silently and the public methods announce it once at the end, whereas
 * setLastRow announces each move of the anchor at once. rowPath indexes the model unchecked, so
 * its callers test the row against rowCount first.
 */
#include "FileSelection.h"

#include <QQmlEngine>

FileSelection::FileSelection(QObject* parent) : QObject(parent) {}

void FileSelection::registerQmlType()
{
    qmlRegisterType<FileSelection>("FileSelection", 1, 0, "FileSelection");
}

void FileSelection::setModel(FileDataModel* model)
{
    if (m_model == model)
        return;
    // Without this, a reset of the former model would still drop the last row of the new one.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    // A row number means nothing in a refilled listing.
    if (m_model)
        connect(m_model, &QAbstractItemModel::modelReset, this, [this] { setLastRow(-1); });
    setLastRow(-1);
    emit sig_modelChanged();
}

void FileSelection::setFolder(const QString& folder)
{
    if (m_folder == folder)
        return;
    // The selected paths stay, but rows are now matched under the new folder.
    m_folder = folder;
    emit sig_folderChanged();
}

void FileSelection::setMultiSelect(bool on)
{
    if (m_multiSelect == on)
        return;
    m_multiSelect = on;
    emit sig_multiSelectChanged();
}

void FileSelection::setAlwaysMultiSelect(bool on)
{
    if (m_alwaysMultiSelect == on)
        return;
    m_alwaysMultiSelect = on;
    emit sig_alwaysMultiSelectChanged();
}

int FileSelection::click(int row, int modifiers)
{
    if (row < 0 || row >= rowCount())
        return -1;
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    const QStringList before = m_paths;
    m_added = -1;
    int extendedTo = -1;
    const auto extend = [this, row, &extendedTo] {
        extendTo(row);
        extendedTo = m_lastRow;
    };
    const auto toggle = [this, row] {
        if (isSelected(row))
            remove(row);
        else
            add(row);
    };
    // Ctrl has no effect in this mode. In the next branches Ctrl is tested before Shift, so both
    // keys together toggle.
    if (m_alwaysMultiSelect) {
        if (shift)
            extend();
        else
            toggle();
    } else if (m_multiSelect && ctrl) {
        toggle();
    } else if (m_multiSelect && shift) {
        extend();
    } else if (!m_multiSelect && isSelected(row)) {
        remove(row);
    } else {
        removeAll();
        add(row);
    }
    // Comparing with the earlier list gives one signal per click, however many rows were added,
    // and none when the same row is selected alone again.
    if (m_paths != before)
        emit sig_pathsChanged();
    if (extendedTo >= 0)
        emit sig_extended(extendedTo);
    return m_added;
}

bool FileSelection::isSelected(int row) const
{
    return row >= 0 && row < rowCount() && m_paths.contains(rowPath(row));
}

void FileSelection::clear()
{
    const bool had = !m_paths.isEmpty();
    removeAll();
    if (had)
        emit sig_pathsChanged();
}

void FileSelection::forgetPaths()
{
    if (m_paths.isEmpty())
        return;
    m_paths.clear();
    emit sig_pathsChanged();
}

int FileSelection::rowCount() const
{
    return m_model ? m_model->rowCount() : 0;
}

QString FileSelection::rowPath(int row) const
{
    return m_folder + QLatin1Char('/') + m_model->rows().at(row).fileName;
}

void FileSelection::add(int row)
{
    const QString path = rowPath(row);
    if (!m_paths.contains(path))
        m_paths.append(path);
    // Set even when the path was already selected, so click returns this row rather than -1.
    m_added = row;
    setLastRow(row);
}

// The first row of this listing still selected becomes the last row; paths
// selected in other folders have none.
void FileSelection::remove(int row)
{
    m_paths.removeAll(rowPath(row));
    int first = -1;
    for (int r = 0; r < rowCount() && first < 0 && !m_paths.isEmpty(); ++r)
        if (isSelected(r))
            first = r;
    // With rows 1 and 4 selected, removing 4 makes row 1 the start of the next Shift click.
    setLastRow(first);
}

// Row by row from the last row towards the clicked one, ending at the clicked
// row or at either end of the listing.
void FileSelection::extendTo(int row)
{
    if (m_lastRow < 0) {
        add(row);
        return;
    }
    // The step is fixed before add starts moving m_lastRow. From last row 5 a click on 2 adds 5,
    // 4, 3, 2; a click on 5 itself adds that row and stops.
    const int step = row > m_lastRow ? 1 : -1;
    for (int r = m_lastRow; r >= 0 && r < rowCount(); r += step) {
        add(r);
        if (r == row)
            break;
    }
}

void FileSelection::removeAll()
{
    m_paths.clear();
    setLastRow(-1);
}

void FileSelection::setLastRow(int row)
{
    if (m_lastRow == row)
        return;
    m_lastRow = row;
    emit sig_lastRowChanged();
}
