// The program's one main window. Its delegate decides what closing it does (the program quits),
// and hears when its size changes.
#pragma once

#include <QMainWindow>

class LNWindow;

class LNWindowDelegate
{
public:
    virtual ~LNWindowDelegate() = default;
    // False keeps the window open for now.
    virtual bool windowShouldClose(LNWindow *window) = 0;
    virtual void windowDidResize(LNWindow *window) = 0;
};

class LNWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The size the window opens at; the toolbar's default set keeps its boxes in view at that width.
    static constexpr QSize kDefaultSize{1000, 700};

    explicit LNWindow(QWidget *parent = nullptr);

    bool mn_isFullScreen() const { return isFullScreen(); }

    LNWindowDelegate *delegate() const { return m_delegate; }
    void setDelegate(LNWindowDelegate *delegate) { m_delegate = delegate; }  // Not owned.

    // The context menu of the toolbar area: "Customize Toolbar..." and hiding or showing the
    // toolbar, nothing else.
    QMenu *createPopupMenu() override;

    // Shows the window, out of the dock and on top, and activates it (or the sheet open on it).
    void bringForward();

public slots:
    // The View menu's "Full Screen", connected to it by the main menu.
    void toggleFullScreen();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    LNWindowDelegate *m_delegate = nullptr;
};
