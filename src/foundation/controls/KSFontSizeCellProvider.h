// The rows of the font-size list are the application shell's own cell and row views; the shell
// installs a provider of them at start-up (KSListViewController::setFontSizeCellProvider).
#pragma once

class QWidget;

// A cell that shows one font size ("%d pt") and a check mark on the size in use.
class KSFontSizeCellView
{
public:
    virtual ~KSFontSizeCellView() = default;
    virtual QWidget *cellWidget() = 0;
    virtual void setFontSizeChecked(int size, bool checked) = 0;
};

// The background of one row; it draws the selection itself.
class KSFontSizeRowView
{
public:
    virtual ~KSFontSizeRowView() = default;
    virtual QWidget *rowWidget() = 0;
    virtual void setRowSelected(bool selected) = 0;
};

class KSFontSizeCellProvider
{
public:
    virtual ~KSFontSizeCellProvider() = default;
    // Both are owned by `parent` (the cell by its row view).
    virtual KSFontSizeRowView *makeFontRowView(QWidget *parent) = 0;
    virtual KSFontSizeCellView *makeFontCellView(QWidget *parent) = 0;
};
