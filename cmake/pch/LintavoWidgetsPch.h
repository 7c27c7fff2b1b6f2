// Precompiled header of the libraries that draw: the Core one, with the widget and painting
// headers that nearly all of their files reach through their own headers. Parsed anew in each
// file, these took about two fifths of its compile.
#pragma once

#include "LintavoPch.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
