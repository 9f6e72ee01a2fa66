#pragma once

#include <QAbstractTableModel>
#include <QStringList>

// A table model whose column titles are set from outside (the window's
// language sets them through setHeaderData).
class TTitledTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    QStringList FTitles;
};
