#pragma once

#include <QIcon>
#include <QList>
#include <QString>

// The pictures that ship with the program: the program icon (pic/HLS.ICO),
// the room grid's state, lock and switch icons and the room tree's images
// (pic/build/), and the door button's picture. They are drawn from
// drawings built into the program and written into the program folder when
// missing, in the formats their names give, so a hotel can put pictures of
// its own in their place; an existing file is never overwritten.
namespace PictureFiles {

struct Picture {
    QString drawing;   // the built-in drawing (":/pictures/...")
    QString file;      // relative to the program folder
    int size = 16;     // width and height in pixels
};

QList<Picture> shipped();

// Writes the missing pictures. False with the reasons when one could not be
// drawn or written (the others are written all the same).
bool InstallDefaultPictures(QString *error = nullptr);

// The program icon: pic/HLS.ICO of the program folder, else the built-in
// drawing; null only when neither can be read.
QIcon ProgramIcon();

// A built-in drawing that is no file of the program folder (the main
// window's tool buttons), by its name ("tbExit.svg"); null when unknown.
QIcon Drawing(const QString &name);

}
