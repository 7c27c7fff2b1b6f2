// The background of one outline row, in design-style colours: the row's background colour, and
// over it the selection fill while the row is selected, selectColor while the outline's pane
// holds the focus and nonActiveColor while it does not.
//
// It registers with the design-style manager when made and leaves it when destroyed; subclasses
// set the colours in applyDesignStyle (the base's sets none). An outline that keeps no widget
// per row paints its rows through drawRowInRect of one row view.
#pragma once

#include "foundation/design/KSDesignStyleSupportedProtocol.h"

#include <QColor>
#include <QWidget>

class KSRowViewDesignSupported : public QWidget, public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    explicit KSRowViewDesignSupported(QWidget *parent = nullptr);

    void applyDesignStyle(KSDesignStyle style) override;

    bool isActive() const { return m_isActive; }
    void setIsActive(bool active);
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);

    // An invalid colour paints nothing.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor selectColor() const { return m_selectColor; }
    void setSelectColor(const QColor &color);
    QColor nonActiveColor() const { return m_nonActiveColor; }
    void setNonActiveColor(const QColor &color);

    // Paints the background and, when selected, the selection, as the row shows in `rect`.
    void drawRowInRect(QPainter *painter, const QRect &rect) const;

protected:
    virtual void drawBackgroundInRect(QPainter *painter, const QRect &rect) const;
    virtual void drawSelectionInRect(QPainter *painter, const QRect &rect) const;

    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isActive = false;
    bool m_isSelected = false;
    QColor m_backgroundColor;
    QColor m_selectColor;
    QColor m_nonActiveColor;
};
