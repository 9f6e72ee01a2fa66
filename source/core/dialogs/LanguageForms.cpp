/*
 * Translates a window's tagged objects from its section of the language file, and collects the
 * same texts back as a template. TaggedObjects picks every descendant whose Tag property is an
 * integer in range. SetForm then reads three keys per object and passes each value it finds to the
 * caption, column-title or item setter. FormTemplate reads the same three kinds through the
 * matching getters. A getter returns nothing for an object that is not of its kind, and both
 * callers use that as the test of whether a key applies, so one object, such as a group box of
 * radio buttons, can take more than one key.
 */
#include "core/dialogs/LanguageForms.h"

#include "core/Language.h"
#include "core/SharedProcs.h"
#include "core/dialogs/MessageBoxes.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <optional>

namespace {
// The inclusive range of Tag values that marks an object as translatable; a tag of 999 or 10000 is
// ignored.
constexpr int kFirstTag = 1000;
constexpr int kLastTag = 9999;

// Gives nothing when the object has no Tag property, when the property does not convert to an
// integer, or when the integer lies outside the range; a string property such as "1500" converts
// and counts.
std::optional<int> tagOf(const QObject *object)
{
    const QVariant tag = object->property("Tag");
    if (!tag.isValid())
        return std::nullopt;
    bool ok = false;
    const int value = tag.toInt(&ok);
    if (!ok || value < kFirstTag || value > kLastTag)
        return std::nullopt;
    return value;
}

// The section name is the object name when set, otherwise the class name without one leading T, so
// an unnamed TLogonForm reads the section LogonForm.
QString sectionName(const QWidget *form)
{
    if (!form->objectName().isEmpty())
        return form->objectName();
    QString name = QString::fromLatin1(form->metaObject()->className());
    if (name.startsWith(u'T'))
        name.remove(0, 1);
    return name;
}

// The tab widget whose page this widget is, with the page's index.
QTabWidget *tabOfPage(QWidget *widget, int *index)
{
    // A tab page sits in the tab widget's internal stacked widget, so the tab widget is the
    // grandparent; *index is written only when one is found, and an index of -1 (not a page) gives
    // null.
    auto *stack = qobject_cast<QStackedWidget *>(widget->parentWidget());
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    if (tabs)
        *index = tabs->indexOf(widget);
    return tabs && *index >= 0 ? tabs : nullptr;
}

// Searches all descendants, so radio buttons inside nested widgets of the box also count as its
// items, in findChildren order.
QList<QRadioButton *> radioItems(QGroupBox *box) { return box->findChildren<QRadioButton *>(); }

// Only labels directly under the status bar count, in child order; their number, not any column
// count, sets how many titles the bar has.
QList<QLabel *> statusLabels(QStatusBar *bar) { return bar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly); }

// ---- captions -----------------------------------------------------------

std::optional<QString> caption(QObject *object)
{
    // The checks run from the specific kinds to the general widget: QGroupBox and QMenu are
    // widgets too, so they are tried before the tab-page case, and a group box that is also a tab
    // page gives its title, not its tab text.
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(object))
        return label->text();
    if (auto *box = qobject_cast<QGroupBox *>(object))
        return box->title();
    if (auto *action = qobject_cast<QAction *>(object))
        return action->text();
    if (auto *menu = qobject_cast<QMenu *>(object))
        return menu->title();
    if (auto *widget = qobject_cast<QWidget *>(object)) {
        int index = -1;
        if (QTabWidget *tabs = tabOfPage(widget, &index))
            return tabs->tabText(index);
    }
    // No value means the object has no caption of any kind; SetForm and FormTemplate use that to
    // skip the C key.
    return std::nullopt;
}

void setCaption(QObject *object, const QString &text)
{
    // Keeps the same order as caption(), so the getter and the setter agree on which text an
    // object has.
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(object))
        label->setText(text);
    else if (auto *box = qobject_cast<QGroupBox *>(object))
        box->setTitle(text);
    else if (auto *action = qobject_cast<QAction *>(object))
        action->setText(text);
    else if (auto *menu = qobject_cast<QMenu *>(object))
        menu->setTitle(text);
    else if (auto *widget = qobject_cast<QWidget *>(object)) {
        int index = -1;
        if (QTabWidget *tabs = tabOfPage(widget, &index))
            tabs->setTabText(index, text);
    }
}

// ---- column titles ------------------------------------------------------

// A table or tree view: its columns are titled by its model's header.
QAbstractItemView *headerView(QObject *object)
{
    // QTableWidget and QTreeWidget also pass these casts, which is why the column functions try
    // those two first.
    if (auto *table = qobject_cast<QTableView *>(object))
        return table;
    return qobject_cast<QTreeView *>(object);
}

std::optional<QStringList> columnTitles(QObject *object)
{
    QStringList titles;
    // A column with no header item reads as an empty title, so the list keeps one entry per
    // column.
    if (auto *table = qobject_cast<QTableWidget *>(object)) {
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem *item = table->horizontalHeaderItem(c);
            titles.append(item ? item->text() : QString());
        }
        return titles;
    }
    if (auto *tree = qobject_cast<QTreeWidget *>(object)) {
        for (int c = 0; c < tree->columnCount(); ++c)
            titles.append(tree->headerItem()->text(c));
        return titles;
    }
    if (QAbstractItemView *view = headerView(object)) {
        // A view with no model yet has no header to read, so it takes no T key.
        if (!view->model())
            return std::nullopt;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            titles.append(view->model()->headerData(c, Qt::Horizontal).toString());
        return titles;
    }
    // A status bar with no labels still returns an empty list, so it is offered a T key.
    if (auto *bar = qobject_cast<QStatusBar *>(object)) {
        for (QLabel *label : statusLabels(bar))
            titles.append(label->text());
        return titles;
    }
    return std::nullopt;
}

void setColumnTitles(QObject *object, const QString &value)
{
    // split without SkipEmptyParts yields at least one piece (an empty value gives one empty
    // piece), so the last index is never negative and an empty value empties every title.
    const QStringList pieces = value.split(u',');
    // An index past the end repeats the last piece: "Room,Name" on four columns gives Room, Name,
    // Name, Name.
    auto piece = [&pieces](int i) { return pieces.at(qMin<qsizetype>(i, pieces.size() - 1)); };
    if (auto *table = qobject_cast<QTableWidget *>(object)) {
        for (int c = 0; c < table->columnCount(); ++c) {
            // A column without a header item gets a new one, which the table then owns.
            if (QTableWidgetItem *item = table->horizontalHeaderItem(c))
                item->setText(piece(c));
            else
                table->setHorizontalHeaderItem(c, new QTableWidgetItem(piece(c)));
        }
    } else if (auto *tree = qobject_cast<QTreeWidget *>(object)) {
        for (int c = 0; c < tree->columnCount(); ++c)
            tree->headerItem()->setText(c, piece(c));
    } else if (QAbstractItemView *view = headerView(object)) {
        // A list whose query has not run yet has no columns; a model that
        // keeps titles for the columns to come takes them all now. A proxy
        // that only colours rows passes titles on through a row, so an
        // empty list would keep none: its source takes them.
        QAbstractItemModel *model = view->model();
        // Walks down through any chain of identity proxies to the first model that is not one.
        while (auto *proxy = qobject_cast<QIdentityProxyModel *>(model))
            model = proxy->sourceModel();
        // The loop runs to the larger of the model's column count and the number of pieces: a
        // model with 0 columns given "A,B,C" is offered titles for columns 0 to 2.
        if (model)
            for (int c = 0; c < std::max<int>(model->columnCount(), int(pieces.size())); ++c)
                model->setHeaderData(c, Qt::Horizontal, piece(c));
    } else if (auto *bar = qobject_cast<QStatusBar *>(object)) {
        const QList<QLabel *> labels = statusLabels(bar);
        // Pieces beyond the last label are ignored, and labels beyond the last piece repeat it.
        for (int i = 0; i < labels.size(); ++i)
            labels.at(i)->setText(piece(i));
    }
}

// ---- item lists ---------------------------------------------------------

std::optional<QStringList> items(QObject *object)
{
    QStringList list;
    if (auto *combo = qobject_cast<QComboBox *>(object)) {
        for (int i = 0; i < combo->count(); ++i)
            list.append(combo->itemText(i));
        return list;
    }
    if (auto *listWidget = qobject_cast<QListWidget *>(object)) {
        for (int i = 0; i < listWidget->count(); ++i)
            list.append(listWidget->item(i)->text());
        return list;
    }
    if (auto *box = qobject_cast<QGroupBox *>(object)) {
        const QList<QRadioButton *> radios = radioItems(box);
        // A group box without radio buttons is not an item list; it then takes only its caption.
        if (radios.isEmpty())
            return std::nullopt;
        for (QRadioButton *radio : radios)
            list.append(radio->text());
        return list;
    }
    return std::nullopt;
}

void setItems(QObject *object, const QString &value)
{
    // Unlike the title split, an empty value gives no items at all, so the combo box or list is
    // emptied.
    const QStringList list = value.isEmpty() ? QStringList() : value.split(u',');
    if (auto *combo = qobject_cast<QComboBox *>(object)) {
        // The selection is kept by position: with index 3 selected and only two new items, it
        // becomes -1, no selection.
        const int current = combo->currentIndex();
        combo->clear();
        combo->addItems(list);
        combo->setCurrentIndex(current < combo->count() ? current : -1);
    } else if (auto *listWidget = qobject_cast<QListWidget *>(object)) {
        listWidget->clear();
        listWidget->addItems(list);
    } else if (auto *box = qobject_cast<QGroupBox *>(object)) {
        // A radio group keeps its buttons; they take the texts in order.
        const QList<QRadioButton *> radios = radioItems(box);
        // Only as many buttons as there are texts change; surplus texts or surplus buttons are
        // left alone.
        for (int i = 0; i < radios.size() && i < list.size(); ++i)
            radios.at(i)->setText(list.at(i));
    }
}
}

QList<QObject *> TaggedObjects(QWidget *form)
{
    QList<QObject *> tagged;
    if (!form)
        return tagged;
    // Every descendant at any depth, actions included; the form itself is not among them.
    const QList<QObject *> all = form->findChildren<QObject *>();
    for (QObject *object : all)
        if (tagOf(object))
            tagged.append(object);
    return tagged;
}

bool SetForm(QWidget *form)
{
    if (!form)
        return false;
    if (!VelLang.LanguageFileExists()) {
        // No language file, so no text of its own: the words are fixed.
        InformBox(nullptr, QStringLiteral("Language file not exist"), NoticeWarning, QStringLiteral("warning"));
        // After asking the program to end, the false return tells the caller that the form was not
        // translated.
        RequestApplicationEnd();
        return false;
    }
    const QString section = sectionName(form);
    bool found = false;
    // found is set again by each ReadString, so a missing Title leaves the designed window title.
    const QString title = VelLang.ReadString(section, QStringLiteral("Title"), &found);
    if (found)
        form->setWindowTitle(title);
    for (QObject *object : TaggedObjects(form)) {
        // TaggedObjects kept only objects with a valid tag, so the optional has a value here.
        const QString tag = QString::number(*tagOf(object));
        const QString captionValue = VelLang.ReadString(section, tag + u'C', &found);
        // A value is applied only when the object is of the key's kind; a key found for an object
        // of another kind is ignored.
        if (found && caption(object))
            setCaption(object, captionValue);
        const QString columnsValue = VelLang.ReadString(section, tag + u'T', &found);
        if (found && columnTitles(object))
            setColumnTitles(object, columnsValue);
        const QString itemsValue = VelLang.ReadString(section, tag + u'S', &found);
        if (found && items(object))
            setItems(object, itemsValue);
    }
    return true;
}

QList<QPair<QString, QString>> FormTemplate(QWidget *form)
{
    QList<QPair<QString, QString>> values;
    if (!form)
        return values;
    // Title comes first and is listed even when empty; each object's C, T and S entries follow in
    // the objects' order.
    values.append({QStringLiteral("Title"), form->windowTitle()});
    for (QObject *object : TaggedObjects(form)) {
        const QString tag = QString::number(*tagOf(object));
        if (const auto text = caption(object))
            values.append({tag + u'C', *text});
        if (const auto titles = columnTitles(object))
            values.append({tag + u'T', titles->join(u',')});
        if (const auto list = items(object))
            values.append({tag + u'S', list->join(u',')});
    }
    return values;
}

bool LoadForm(QWidget *form, QString *error)
{
    if (!form)
        return false;
    // Writes FormTemplate's pairs under the same section name SetForm reads from; WriteStrings
    // decides whether anything is written and fills error.
    return VelLang.WriteStrings(sectionName(form), FormTemplate(form), error);
}
