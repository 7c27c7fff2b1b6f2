// A bar for a navigation stack with rounded corners and a tint colour kept for its owner.
#pragma once

#include <QColor>
#include <QWidget>

class KSNavigationBar : public QWidget
{
    Q_OBJECT
public:
    explicit KSNavigationBar(QWidget *parent = nullptr);

    // The shared bar, made on first use (main thread).
    static KSNavigationBar &appearance();

    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor &color) { m_tintColor = color; }

private:
    QColor m_tintColor;
};
