#pragma once

#include <QIcon>
#include <QString>

// A bitmap turned into an icon of the system icon size; the colour of its
// bottom-left pixel is transparent. A missing or unreadable file gives a null
// icon.
QIcon LoadBitmapAsIcon(const QString &FileName);
