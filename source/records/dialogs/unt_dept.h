#pragma once

#include "core/dialogs/TranslatedDialog.h"
#include "records/Staff.h"

#include <QSqlDatabase>

#include <memory>

namespace Ui {
class Tfrm_dept;
}

// "部门资料": the department catalogue. Thin over DepartmentService.
class Tfrm_dept : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit Tfrm_dept(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~Tfrm_dept() override;

    // Opens the editor modally when the operator has the department right.
    static void Execute(QWidget *parent = nullptr);

private:
    void loadDepartments(int selectId);
    void rowChanged();
    void setEditing(bool editing);
    int currentId() const;

    void AddandPostClick();
    void EditandCancelClick();
    void DeleteClick();

    std::unique_ptr<Ui::Tfrm_dept> ui;
    std::unique_ptr<DepartmentService> FService;
    QList<TLookupChoice> FDepartments;
    bool FEditing = false;
    bool FAdding = false;
};
