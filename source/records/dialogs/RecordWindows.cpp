/*
 * Keeps a label at the current row's 1-based position and the view's row count, refreshed by
 * signals of the view itself.
 */
#include "records/dialogs/RecordWindows.h"

#include "core/Language.h"
#include "core/TextNumbers.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLabel>

void ShowListPosition(QAbstractItemView *view, QLabel *label)
{
    auto show = [view, label] {
        QAbstractItemModel *model = view->model();
        // No current row shows as 0, e.g. "0/5"; the third of five rows shows "3/5".
        const int current = view->currentIndex().isValid() ? view->currentIndex().row() + 1 : 0;
        label->setText(VelLang.GetValue(TextRecordPosition) + QString::number(current) + u'/'
                       + QString::number(model ? model->rowCount() : 0));
    };
    // The label is the context of each connection, so the updates stop when the label is
    // destroyed.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, label, show);
    QObject::connect(view->model(), &QAbstractItemModel::modelReset, label, show);
    QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, label, show);
    show();
}
