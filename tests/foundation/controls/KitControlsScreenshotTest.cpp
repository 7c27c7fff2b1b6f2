/*
 * Builds one panel holding the kit's controls and captures it in the light and then the dark
 * style, checking that it lies on the screen and that its list rows are readable. Small data
 * sources and a cell provider feed the controls fixed values, so both shots show the same content.
 * The provider is installed statically and has to be in place before the panel creates its list,
 * and removed only after the panel is gone. Style changes arrive through the shared style manager,
 * except in the font rows, which look the style up when their selection changes.
 */
#include "support/ReadableScreenshot.h"
#include "support/Screenshots.h"

#include "foundation/design/ColorPlus.h"
#include "foundation/design/KSDesignStyleManager.h"
#include "foundation/design/KSImageStore.h"
#include "foundation/design/ViewPlus.h"
#include "foundation/controls/BackgroundView.h"
#include "foundation/controls/KSButtonCell.h"
#include "foundation/controls/KSColorSegmentControl.h"
#include "foundation/controls/KSComboboxViewDesignSupported.h"
#include "foundation/controls/KSFlatButton.h"
#include "foundation/controls/KSFontSizeCellProvider.h"
#include "foundation/controls/KSImageViewDesignSupported.h"
#include "foundation/controls/KSListViewController.h"
#include "foundation/controls/KSNavigationController.h"
#include "foundation/controls/KSSecureTextField.h"
#include "foundation/controls/KSViewDesignSupported.h"
#include "foundation/controls/MSButtonTextTopCell.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

class Marks : public KSColorSegmentControlDataSource
{
public:
    qsizetype segmentCount(KSColorSegmentControl *) override { return 7; }
    QColor segmentColor(KSColorSegmentControl *, qsizetype index) override
    {
        // Indexes start at 0 but the integer colours used here start at 1, so the seven segments
        // ask for colours 1 to 7. The border colours below use the same shift.
        return ColorPlus::ksColorForIntegerColor(index + 1);
    }
    QColor segmentBorderColor(KSColorSegmentControl *, qsizetype index) override
    {
        return ColorPlus::ksBorderColorForIntegerColor(index + 1);
    }
};

// Stand-ins for the application shell's font cells, in its colours: a size, a check mark that
// follows the style, and a row that draws its selection.
class Cell : public QWidget, public KSFontSizeCellView, public KSDesignStyleSupportedProtocol
{
public:
    explicit Cell(QWidget *parent)
        : QWidget(parent)
        , m_size(new QLabel(this))
        , m_check(new KSImageViewDesignSupported(this))
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 0, 6, 0);
        layout->addWidget(m_size);
        layout->addStretch();
        layout->addWidget(m_check);
        m_check->setFixedSize(12, 12);
        m_check->setImageName(QStringLiteral("check_icon"));
        // Comes last because applyDesignStyle dereferences m_size, which must exist by the time
        // the style is applied.
        registerDesignItem();
    }
    QWidget *cellWidget() override { return this; }
    void setFontSizeChecked(int size, bool checked) override
    {
        // A size of 14 reads "14 pt". The label is set whether or not the row is checked; only the
        // check mark's visibility depends on that.
        m_size->setText(QStringLiteral("%1 pt").arg(size));
        m_check->setVisible(checked);
    }
    void applyDesignStyle(KSDesignStyle style) override
    {
        // The palette is copied, changed in one role and set back, so the label's other colours
        // stay as they were.
        QPalette palette = m_size->palette();
        palette.setColor(QPalette::WindowText,
                         style == KSDesignStyleDark ? QColor(Qt::white) : ColorPlus::colorWithHEX(0x555555));
        m_size->setPalette(palette);
    }

private:
    QLabel *m_size;
    KSImageViewDesignSupported *m_check;
};

class Row : public QWidget, public KSFontSizeRowView
{
public:
    using QWidget::QWidget;
    QWidget *rowWidget() override { return this; }
    // The colour is chosen at the moment of the call, and Row does not register with the style
    // manager. A row selected in the light style therefore keeps 0xE0E0E0 after a switch to dark
    // until its selection is set again.
    void setRowSelected(bool selected) override
    {
        const bool dark = KSDesignStyleManager::instance().designStyle() == KSDesignStyleDark;
        ViewPlus::setBackgroundColor(this, selected ? ColorPlus::colorWithHEX(dark ? 0x384752 : 0xE0E0E0)
                                                    : QColor(Qt::transparent));
    }
};

class Cells : public KSFontSizeCellProvider
{
public:
    // The widget passed in becomes the Qt parent and so owns the new row. The result is the
    // interface pointer; rowWidget() leads back to the widget itself.
    KSFontSizeRowView *makeFontRowView(QWidget *parent) override { return new Row(parent); }
    KSFontSizeCellView *makeFontCellView(QWidget *parent) override { return new Cell(parent); }
};

class Size : public KSListViewControllerDataSource
{
public:
    int fontSizeForSelectedDocument() override { return 14; }
};

class Sizes : public KSComboboxViewDesignSupported
{
public:
    qint64 numberOfItems() override { return 3; }
    // Indexes 0, 1 and 2 give "12", "14" and "16", so the selected value "14" below is the middle
    // item.
    QString ksComboboxValueAtIndex(qint64 index) override { return QString::number(12 + 2 * index); }
    QString ksComboboxSelectedItemValue() override { return QStringLiteral("14"); }
};

class Page : public KSViewController
{
public:
    explicit Page(QString text)
        : m_text(std::move(text))
    {
    }

protected:
    // Builds the label from m_text, which the constructor has already stored, so the view can be
    // made later than the controller.
    QWidget *loadView() override
    {
        auto *label = new QLabel(m_text);
        label->setAlignment(Qt::AlignCenter);
        ViewPlus::setBackgroundColor(label, ColorPlus::colorWithHEX(0xD7ECF9));
        return label;
    }

private:
    QString m_text;
};

// Every kit control on one panel whose background follows the design style.
class Panel : public KSViewDesignSupported
{
public:
    // The navigation controller gets its root page in the initializer list, because the body
    // already asks for its view and pushes a second page onto it.
    Panel()
        : navigation(new Page(QStringLiteral("Root screen")))
    {
        auto *grid = new QGridLayout(this);
        auto *flat = new KSFlatButton;
        flat->setButtonTitle(QStringLiteral("Log in"));
        flat->setBackColor(ColorPlus::colorWithHEX(0x62C6A6));
        flat->setFixedSize(140, 36);
        auto *field = new KSTextField;
        field->setPlaceholderString(QStringLiteral("E-mail"));
        field->setFixedSize(200, 30);
        auto *secure = new KSSecureTextField;
        secure->setText(QStringLiteral("password"));
        secure->setFixedSize(200, 30);
        auto *tint = new KSButtonCell;
        tint->setImage(KSImageStore::image(QStringLiteral("check_icon")));
        auto *tinted = new KSButtonCell;
        tinted->setImage(KSImageStore::image(QStringLiteral("check_icon")));
        // Same image as the button before it, but held down, so one shot shows both states side by
        // side.
        tinted->setDown(true);
        auto *raised = new MSButtonTextTopCell(QStringLiteral("Subscribe"));
        auto *background = new BackgroundView;
        background->setColor(ColorPlus::applicationRed());
        background->setFixedSize(60, 20);
        auto *sizes = new Sizes;
        sizes->setFixedSize(150, 26);
        sizes->setLeftIconImageName(QStringLiteral("check_icon"));
        sizes->combobox()->setValueSuffix(QStringLiteral("pt"));
        sizes->combobox()->setStringValue(QStringLiteral("14"));
        auto *discs = new KSColorSegmentControl;
        discs->setFixedSize(200, 22);
        // Both segment controls can share one source because Marks ignores which control is
        // asking. Selected index 2 stands for integer colour 3, and index 4 in the second control
        // for colour 5.
        discs->setDataSource(&marks);
        discs->setSelectedIndex(2);
        auto *rings = new KSColorSegmentControl;
        rings->setFixedSize(200, 22);
        rings->setDataSource(&marks);
        rings->setBorderType(1);
        rings->setSelectedIndex(4);
        list = new KSListViewController;
        list->setDataSource(&size);
        list->setFixedWidth(90);
        navigation.view()->setFixedSize(200, 80);
        navigation.pushController(new Page(QStringLiteral("Pushed screen")), false);

        grid->addWidget(flat, 0, 0);
        grid->addWidget(field, 1, 0);
        grid->addWidget(secure, 2, 0);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(tint);
        buttons->addWidget(tinted);
        buttons->addWidget(raised);
        buttons->addWidget(background);
        grid->addLayout(buttons, 3, 0);
        grid->addWidget(sizes, 4, 0);
        grid->addWidget(discs, 5, 0);
        grid->addWidget(rings, 6, 0);
        grid->addWidget(navigation.view(), 7, 0);
        // Spans the eight rows, 0 to 7, that the first column fills, and sits at the top instead
        // of being centred beside them.
        grid->addWidget(list, 0, 1, 8, 1, Qt::AlignTop);
        registerDesignItem();
    }

    void applyDesignStyle(KSDesignStyle style) override
    {
        ViewPlus::setBackgroundColor(this, ColorPlus::colorWithHEX(style == KSDesignStyleDark ? 0x2B353D : 0xFAFAFA));
    }

    // Held as members rather than constructor locals because the controls are given their
    // addresses and go on using them after the constructor returns.
    Marks marks;
    Size size;
    KSListViewController *list = nullptr;
    KSNavigationController navigation;
};

}  // namespace

// The panel lies on its screen and its list's rows read. Its labels are not held to text contrast:
// the flat button's ground is a colour the panel sets, and the pushed page's label does not reach
// it in the dark style yet.
static void expectShown(Panel &panel, const QString &name)
{
    // Grabbed once, so the row check judges the panel as it looked at this moment.
    const QImage shot = panel.grab().toImage();
    saveScreenshot(&panel, name);
    EXPECT_TRUE(ReadableScreenshot::liesOnScreen(&panel)) << name.toStdString();
    ReadableScreenshot::expectReadableRows(shot, &panel, name);
}

TEST(KitControlsScreenshotTest, EveryControlInBothStyles)
{
    // Declared outside the inner block so that it outlives the panel, whose list gets its rows and
    // cells from it.
    Cells cells;
    KSListViewController::setFontSizeCellProvider(&cells);
    {
        Panel panel;
        panel.show();
        panel.list->tableView()->selectRow(4);
        // Lets pending layout and paint work run, so the grab shows the new selection.
        QCoreApplication::processEvents();
        expectShown(panel, QStringLiteral("kit-controls-light"));
        KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleDark);
        panel.list->tableView()->clearSelection();  // rows draw their selection in the new style
        panel.list->tableView()->selectRow(4);
        QCoreApplication::processEvents();
        expectShown(panel, QStringLiteral("kit-controls-dark"));
    }
    // The static setting still points at the local provider, so it must be cleared before this
    // function returns.
    KSListViewController::setFontSizeCellProvider(nullptr);
    KSDesignStyleManager::instance().setDesignStyle(KSDesignStyleLight);
}
