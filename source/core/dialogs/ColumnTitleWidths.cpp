#include "core/dialogs/ColumnTitleWidths.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTreeView>

namespace {

// Follows one header and the model it shows, whichever that is now.
class TitleWidths : public QObject {
public:
    explicit TitleWidths(QHeaderView *header) : QObject(header), FHeader(header)
    {
        // A new model or another column count comes with a new section count.
        connect(header, &QHeaderView::sectionCountChanged, this, &TitleWidths::fit);
        fit();
    }

private:
    void follow(QAbstractItemModel *model)
    {
        if (model == FModel)
            return;
        if (FModel)
            disconnect(FModel, nullptr, this, nullptr);
        FModel = model;
        if (!model)
            return;
        // The header has set its sections up again by the time these arrive
        // (it connected first).
        connect(model, &QAbstractItemModel::headerDataChanged, this, &TitleWidths::fit);
        connect(model, &QAbstractItemModel::modelReset, this, &TitleWidths::fit);
    }

    void fit()
    {
        follow(FHeader->model());
        const int last = FHeader->logicalIndex(FHeader->count() - 1);
        for (int i = 0; i < FHeader->count(); ++i) {
            if (FHeader->isSectionHidden(i) || FHeader->sectionResizeMode(i) != QHeaderView::Interactive
                || (i == last && FHeader->stretchLastSection()))
                continue;
            const int title = FHeader->sectionSizeHint(i);
            if (FHeader->sectionSize(i) < title)
                FHeader->resizeSection(i, title);
        }
    }

    QHeaderView *FHeader;
    QPointer<QAbstractItemModel> FModel;
};

void keep(QHeaderView *header)
{
    static const char *const kept = "_columnTitlesKept";
    if (!header || header->property(kept).toBool())
        return;
    header->setProperty(kept, true);
    new TitleWidths(header);
}

}

void KeepColumnTitlesWhole(QWidget *window)
{
    if (!window)
        return;
    for (QTableView *table : window->findChildren<QTableView *>())
        keep(table->horizontalHeader());
    for (QTreeView *tree : window->findChildren<QTreeView *>())
        keep(tree->header());
}
