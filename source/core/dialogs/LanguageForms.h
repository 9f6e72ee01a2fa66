#pragma once

#include <QString>
#include <QStringList>

class QObject;
class QWidget;

// Translating a window from its section of the current language file, and
// writing a window's texts into that section as a template.
//
// The section is named by the window's object name (e.g. "MainForm"); its key
// Title is the window title. Every object of the window (widgets and actions)
// with an integer dynamic property "Tag" of 1000 to 9999 takes, by kind:
//   <Tag>C  caption: text of a label, button, check or radio box or action,
//           title of a group box or menu, tab text of a tab page;
//   <Tag>T  column titles, split at commas (a title that runs out repeats the
//           last piece): header of a table or tree widget, header data of the
//           model of a table or tree view; the labels of a status bar, in order;
//   <Tag>S  items, split at commas: a combo box, a list widget, or the radio
//           buttons of a group box (a radio group).
// A key that the file lacks leaves the designed text; a key with an empty
// value empties the text.

// Translates the window. When no language file is available at all it shows
// "Language file not exist" and asks the program to end.
bool SetForm(QWidget *form);

// Writes the window's title and texts into its section of the current
// language file; nothing is written when the texts come from the built-in
// copy. error (optional) tells why nothing was written.
bool LoadForm(QWidget *form, QString *error = nullptr);

// The texts LoadForm would write, as key/value pairs in order.
QList<QPair<QString, QString>> FormTemplate(QWidget *form);

// The translatable objects of a window in creation order.
QList<QObject *> TaggedObjects(QWidget *form);
