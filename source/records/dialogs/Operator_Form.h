#pragma once

#include "core/RecordEditorState.h"
#include "core/dialogs/TranslatedDialog.h"
#include "records/Operators.h"

#include <QImage>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TOperator_Form;
}

// "操作员设置": the operators with their names, permission groups,
// departments, card obligation and photos. Thin over OperatorService, which
// checks every change against the editing operator's rights. The password
// edit starts empty on every row: typed into, it sets a new password;
// left empty, the stored one stays.
class TOperator_Form : public TranslatedDialog {
    Q_OBJECT
public:
    // db: the connection to use (the data module's when invalid).
    explicit TOperator_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TOperator_Form() override;

    // Opens the editor modally when the logged-on operator has the right to
    // manage operators; otherwise tells him so.
    static void Execute(QWidget *parent = nullptr);

    // The ID of the row shown; empty when none or while adding.
    QString currentOperatorId() const;
    bool selectOperator(const QString &id);

private:
    bool loadOperators(const QString &selectId);
    void loadLookups();
    void OperatorChanged();
    void showPhoto(const QByteArray &jpeg);
    void updateControls();
    void startEditing();
    TOperatorRow editedRow() const;

    void AddClick();
    void EditClick();
    void DeleteClick();
    void GroupsClick();
    void DeptClick();
    void AddPhotoClick();
    void ClearPhotoClick();
    void CameraClick();
    void loadPhotoFile(const QString &path);
    bool stored(const TPersonnelOutcome &outcome);

    std::unique_ptr<Ui::TOperator_Form> ui;
    QSqlDatabase FDb;
    std::unique_ptr<OperatorService> FService;
    QList<TOperatorRow> FOperators;
    QImage FPhoto;
    RecordEditorState FEditor;
    bool FLoading = false;
    // The groups the logged-on operator may put someone into; the others
    // are listed but cannot be chosen.
    QSet<int> FChoosableGroups;
    // The shown operator is named in the records: his ID stays.
    bool FNameKept = false;
};
