// The two looks of the program and the rule that names an image for a look.
#pragma once

#include <QString>

using KSDesignStyle = qint64;

inline constexpr KSDesignStyle KSDesignStyleLight = 0;  // the style at start
inline constexpr KSDesignStyle KSDesignStyleDark = 1;   // any value but 1 is drawn as light

// The name with "_dark" appended in the dark style, unchanged otherwise; null stays null.
QString designStyleImageName(const QString &name, KSDesignStyle style);
