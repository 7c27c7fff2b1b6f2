// Writes a widget's rendering to <build>/screenshots/<name>.png for a reviewer to look at.
#pragma once

#include <QDir>
#include <QWidget>

#include <gtest/gtest.h>

inline void saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(LINTAVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    widget->ensurePolished();
    const QPixmap shot = widget->grab();
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    EXPECT_TRUE(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}
