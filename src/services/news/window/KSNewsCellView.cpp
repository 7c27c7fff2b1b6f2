/*
 * Shows one news item and lays its parts out with the geometry functions. configureWithNews()
 * fills the fields, setSelected() opens or closes the detail part, and a resize measures
 * everything again for the new width. The selected and unread flags steer updateState(), so they
 * are set before it is called. The row does not make itself taller: its owner must give it the
 * band's height plus detailPartHeightForNews() while it is selected.
 */
#include "services/news/window/KSNewsCellView.h"

#include "foundation/core/KSFunctions.h"
#include "foundation/design/ColorPlus.h"
#include "services/news/KSBaseNewsItem.h"
#include "services/news/window/KSNewsCellGeometry.h"
#include "services/news/window/KSNewsTextField.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace {

const QColor kSelectedFieldColor = ColorPlus::colorWithHEX(0xEEF5FA);

// Used both by the message field and by detailPartHeightForNews(), so that the height reserved for
// a message is measured in the font it is shown in.
QFont messageFont()
{
    return KSNewsTextField::newsFont(16);
}

// The unread marker: a green dot.
class ReadStateView : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ColorPlus::colorWithHEX(0x20C820));
        // In the marker's frame of 10 by 10 a corner radius of 5 makes a full circle.
        painter.drawRoundedRect(rect(), 5, 5);
    }
};

// Rounds the position down and the size up, so that a text's height is not cut: y 18.5 and height
// 20.2 become 18 and 21.
QRect aligned(const QRectF &frame)
{
    return QRect(int(std::floor(frame.x())), int(std::floor(frame.y())), int(std::ceil(frame.width())),
                 int(std::ceil(frame.height())));
}

}  // namespace

KSNewsCellView::KSNewsCellView(QWidget *parent)
    : QWidget(parent)
    , m_iconImgView(new QLabel(this))
    , m_newsTitleField(new KSNewsTextField(this))
    , m_dateField(new KSNewsTextField(this))
    , m_msgField(new KSNewsTextField(this))
    , m_readStateView(new ReadStateView(this))
    , m_actionsView(new KSNewsActionsContainer(this))
{
    m_iconImgView->setObjectName(QStringLiteral("iconImgView"));
    m_newsTitleField->setObjectName(QStringLiteral("newsTitleField"));
    m_dateField->setObjectName(QStringLiteral("dateField"));
    m_msgField->setObjectName(QStringLiteral("msgField"));
    m_readStateView->setObjectName(QStringLiteral("readStateView"));
    m_actionsView->setObjectName(QStringLiteral("actionsView"));

    // Lets presses on the picture pass to the row beneath; the marker below does the same.
    m_iconImgView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_iconImgView->setAlignment(Qt::AlignCenter);
    m_iconImgView->setGeometry(aligned(KSNewsCellGeometry::pictureFrame()));
    m_readStateView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_actionsView->setDelegate(this);

    m_newsTitleField->setFont(KSNewsTextField::newsFont(16));
    m_newsTitleField->setTextColor(ColorPlus::colorWithHEX(0x474B4F));
    m_msgField->setFont(messageFont());
    m_msgField->setTextColor(ColorPlus::colorWithHEX(0x596168));
    m_dateField->setFont(KSNewsTextField::newsFont(14));
    m_dateField->setTextColor(ColorPlus::colorWithHEX(0x8F8D8D));
    m_dateField->setTextAlignment(Qt::AlignRight);
    // Taken once, after the font is set. updateState() hands this height back to dateFrame(), so
    // it stays the same whichever date is shown.
    m_dateField->resize(m_dateField->width(), int(std::ceil(m_dateField->fittingHeight(100))));

    // Message and buttons start below the band, where a row that is not expanded does not show
    // them.
    resize(300, int(KSNewsCellGeometry::kBandHeight));
    const QRectF message = KSNewsCellGeometry::messageFrame(width(), 0);
    m_msgField->setGeometry(aligned(message));
    m_actionsView->setGeometry(aligned(KSNewsCellGeometry::actionsFrame(width(), message, true, 0)));
    // Qt holds back the resize event of a widget that is not shown yet, so the date is placed here
    // by hand, at x = 300 - 10 - 70 = 220.
    updateState();
}

void KSNewsCellView::configureWithNews(const KSBaseNewsItem &item)
{
    const bool wasNew = m_isNew;
    m_isNew = item.isNew();
    const QPixmap picture = QPixmap::fromImage(item.image());
    // A null picture is set unscaled: it clears the previous item's picture, and Qt warns when
    // asked to scale one.
    m_iconImgView->setPixmap(picture.isNull() ? picture
                                              : picture.scaled(m_iconImgView->size(), Qt::KeepAspectRatio,
                                                               Qt::SmoothTransformation));
    m_newsTitleField->setText(item.title());
    m_dateField->setText(item.date().isValid() ? stringFromDateWithFormat(item.date(), QStringLiteral("dd MMM"))
                                               : QString());
    m_msgField->setText(item.message());
    m_actionsView->setActions(item.actionsTitles());
    // Comes after the new text is set, since the title's height and place follow from how it
    // wraps.
    updateTitle();
    m_readStateView->setVisible(m_isNew);
    // The date stands higher while the item is unread, so a changed flag moves it.
    if (m_isNew != wasNew)
        updateState();
}

void KSNewsCellView::updateTitle()
{
    // The title's width does not depend on its height, so a first call with height 0 gives the
    // width to measure at, and the second call places the title with the measured height.
    const qreal titleWidth = KSNewsCellGeometry::titleFrame(width(), height(), 0).width();
    const qreal fitting = std::floor(m_newsTitleField->fittingHeight(titleWidth));
    m_newsTitleField->setGeometry(aligned(KSNewsCellGeometry::titleFrame(width(), height(), fitting)));
}

void KSNewsCellView::setSelected(bool selected)
{
    m_selected = selected;
    updateState();
    const QColor background = selected ? kSelectedFieldColor : QColor(Qt::white);
    for (KSNewsTextField *field : {m_newsTitleField, m_msgField, m_dateField})
        field->setBackgroundColor(background);
}

void KSNewsCellView::updateState()
{
    // A row that is not selected leaves message and buttons where they were. They lie below the
    // band, so the row's own edge cuts them off once it is back at 60.
    if (m_selected) {
        const qreal messageWidth = KSNewsCellGeometry::messageFrame(width(), 0).width();
        const QRectF message = KSNewsCellGeometry::messageFrame(width(), m_msgField->fittingHeight(messageWidth));
        m_msgField->setGeometry(aligned(message));
        m_actionsView->setGeometry(aligned(KSNewsCellGeometry::actionsFrame(
            width(), message, m_msgField->text().isEmpty(), m_actionsView->actions().size())));
    }
    m_dateField->setGeometry(aligned(KSNewsCellGeometry::dateFrame(width(), height(), m_dateField->height(), m_isNew)));
}

// The width less 30 matches messageFrame(): a row 300 wide wraps its message at 270. Buttons are
// counted from actions() but made from actionsTitles(), so the two lists must have the same length
// for the row to fit.
qreal KSNewsCellView::detailPartHeightForNews(const KSBaseNewsItem &item, qreal width)
{
    const QString message = item.message();
    const qreal messageHeight =
        message.isEmpty() ? 0 : KSNewsCellGeometry::textHeight(message, messageFont(), width - 30);
    return KSNewsCellGeometry::detailPartHeight(messageHeight, message.isEmpty(), item.actions().size());
}

void KSNewsCellView::doActionAtIndex(const QString &title, qsizetype index)
{
    // Adds the row itself to the call, so that one delegate can serve many rows.
    if (m_delegate)
        m_delegate->newsCellDoActionAtIndex(this, title, index);
}

void KSNewsCellView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // What the row's own layout keeps in step with its width: the marker stays on the right.
    m_readStateView->setGeometry(aligned(KSNewsCellGeometry::readStateFrame(width())));
    // A new width can wrap title and message into a different number of lines, so both are
    // measured again and not just moved.
    updateTitle();
    updateState();
}
