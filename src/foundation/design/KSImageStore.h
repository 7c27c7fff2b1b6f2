// The program's named images: vector drawings compiled into the program under ":/images/",
// with "_dark" (and, for buttons, "_white") variants named by suffix. Main thread only.
#pragma once

#include <QPixmap>
#include <QString>

class KSImageStore
{
public:
    // The image of that name at its natural size, sharp on the screen's pixel ratio; a null
    // pixmap for an absent name or one the program has no image for.
    static QPixmap image(const QString &name);
    static bool hasImage(const QString &name);
};
