/*
 * Keeps column titles set from outside and serves them as horizontal header texts.
 */
#include "frontdesk/TitledTableModel.h"

QVariant TTitledTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FTitles.size())
        return FTitles.at(section);
    // Other orientations, other roles and columns without a title fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TTitledTableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()
        || (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    // Grows the list with empty titles, so setting column 3 first leaves columns 0 to 2 empty.
    while (FTitles.size() <= section)
        FTitles << QString();
    FTitles[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}
