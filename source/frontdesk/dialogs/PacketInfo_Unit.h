#pragma once

#include "core/RecordEditorState.h"
#include "core/dialogs/TranslatedDialog.h"
#include "frontdesk/Packets.h"

#include <QList>
#include <QSqlDatabase>
#include <memory>

namespace Ui {
class TPacketInfo_Form;
}

// "包设置": the packet list with the number, name and remarks of each
// packet; a new packet gets its rooms and options in the packet wizard.
class TPacketInfo_Form : public TranslatedDialog {
    Q_OBJECT
public:
    using State = TRecordFormState;
    using enum TRecordFormState;

    explicit TPacketInfo_Form(QWidget *parent = nullptr, const QSqlDatabase &db = QSqlDatabase());
    ~TPacketInfo_Form() override;

    static void Execute(QWidget *parent);

    State state() const { return FEditor.formState(); }
    void AddandPostClick();
    void EditandCancelClick();
    void DeleteClick();

protected:
    void done(int result) override;

private:
    void Reload(int packetInfoId = 0);
    void ShowRow();
    // The buttons and edits follow the editor state.
    void ApplyState();
    bool deleteEnabled() const;

    std::unique_ptr<Ui::TPacketInfo_Form> ui;
    QSqlDatabase FDb;
    QList<TPacketListRow> FRows;
    RecordEditorState FEditor;
};
