// The font-style popover: four style toggles (strikethrough, underline, italic, bold), a clear
// button and a row of six text colours. It shows the style and colour of the rows it acts on and
// reports each choice to its delegate, which applies it.
//
// The view is built on first use (view()); what is set before that is kept and shown when the
// view is built. The popover frame around it belongs to whoever shows it.
#pragma once

#include "foundation/controls/KSColorSegmentControl.h"
#include "foundation/controls/KSDesignSupportedButton.h"
#include "foundation/controls/KSViewController.h"
#include "foundation/design/KSDesignStyleSupportedProtocol.h"
#include "model/document/DMDocumentInnerObject.h"

#include <QList>
#include <QPointer>

class LNFontStyleViewControllerDelegate
{
public:
    virtual ~LNFontStyleViewControllerDelegate() = default;
    // A toggle was turned on: the one bit of its style.
    virtual void fontStyleViewControllerSetFontStyle(LNFontStyleMask style) = 0;
    // A toggle was turned off: the one bit of its style; the rows keep their other bits.
    virtual void fontStyleViewControllerUndoFontStyle(LNFontStyleMask style) = 0;
    // A colour circle was chosen: its text colour (1 to 6); KSNotFound when the chosen circle
    // was clicked again, which leaves no circle chosen.
    virtual void fontColorDidChange(qint64 color) = 0;
    // The clear button: style and colour are to be cleared together.
    virtual void resetFontStyleAndColor() = 0;
};

class LNFontStyleViewController : public KSViewController,
                                  public KSColorSegmentControlDataSource,
                                  public KSColorSegmentControlDelegate,
                                  public KSDesignStyleSupportedProtocol
{
    Q_OBJECT
public:
    static constexpr int colorCount = 6;
    static constexpr quint32 colorBorder = 0xA1A1A1;

    explicit LNFontStyleViewController(QObject *parent = nullptr);
    ~LNFontStyleViewController() override;

    LNFontStyleMask fontStyle() const { return m_fontStyle; }
    // Each toggle shows on when its bit is set; the clear button shows off.
    void setFontStyle(LNFontStyleMask style);
    // The chosen circle: text colour - 1; -1 when none is chosen.
    qint64 colorIndex() const { return m_colorIndex; }
    // A text colour, 1 to 6; 0 (or any other value, such as KSNotFound) chooses no circle.
    void setColorIndex(qint64 color);

    // Not owned; whoever sets it outlives the controller or clears it.
    LNFontStyleViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(LNFontStyleViewControllerDelegate *delegate) { m_delegate = delegate; }

    // Built with the view (null before, and again once a menu that took the view has gone);
    // owned by the view.
    KSDesignSupportedButton *strikethroughBtn() const { return m_strikethroughBtn; }
    KSDesignSupportedButton *underlineBtn() const { return m_underlineBtn; }
    KSDesignSupportedButton *italicBtn() const { return m_italicBtn; }
    KSDesignSupportedButton *boldBtn() const { return m_boldBtn; }
    KSDesignSupportedButton *subscriptBtn() const { return m_subscriptBtn; }
    QWidget *colorView() const { return m_colorView; }
    QWidget *separateView() const { return m_separateView; }
    KSColorSegmentControl *colorControl() const { return m_colorControl; }

    // The action of the five buttons: the clear button clears everything shown and asks the
    // delegate to clear; a toggle reports its bit as set or undone by its new state.
    void fontStyleBtnPressed(KSDesignSupportedButton *button);

    qsizetype segmentCount(KSColorSegmentControl *control) override;
    QColor segmentColor(KSColorSegmentControl *control, qsizetype index) override;
    QColor segmentBorderColor(KSColorSegmentControl *control, qsizetype index) override;
    void segmentSelected(KSColorSegmentControl *control, qsizetype index) override;

    void applyDesignStyle(KSDesignStyle style) override;

protected:
    QWidget *loadView() override;
    // Runs once the view is built and styled, for subclasses to adjust it.
    virtual void viewDidLoad() {}

    // The view once built, without building it (null before and after a menu took it away).
    QWidget *contentView() const { return m_contentView; }
    QList<KSDesignSupportedButton *> buttons() const;

private:
    KSDesignSupportedButton *makeButton(QWidget *parent, LNFontStyleMask tag, const QString &image, int column);
    void showFontStyle();

    LNFontStyleMask m_fontStyle = 0;
    qint64 m_colorIndex = -1;
    LNFontStyleViewControllerDelegate *m_delegate = nullptr;

    // Owned by the view, which the base owns.
    QPointer<QWidget> m_contentView;
    QPointer<KSDesignSupportedButton> m_strikethroughBtn;
    QPointer<KSDesignSupportedButton> m_underlineBtn;
    QPointer<KSDesignSupportedButton> m_italicBtn;
    QPointer<KSDesignSupportedButton> m_boldBtn;
    QPointer<KSDesignSupportedButton> m_subscriptBtn;
    QPointer<QWidget> m_colorView;
    QPointer<QWidget> m_separateView;
    QPointer<KSColorSegmentControl> m_colorControl;
};
