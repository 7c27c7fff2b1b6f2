/*
 * Lays a search field and a Done button side by side and takes the bar down when the search ends.
 * The bar is the field's action delegate, so Escape in the field and a click on Done both end in
 * doneButtonPressed. Deletion is a separate, later step, as the field may still owe its delegate a
 * report.
 */
#include "views/search/LNEditorSearchView.h"

#include "views/search/LNSearchImageButton.h"
#include "views/search/LNSearchView.h"

#include <QLayout>
#include <QPointer>

#include <cmath>

namespace {
constexpr int kDoneRightMargin = 10;
}

LNEditorSearchView::LNEditorSearchView(QWidget *parent)
    : QWidget(parent)
{
    // The pane gives the bar its width at the top edge; its height stays.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    m_doneButton = new LNSearchImageButton(this);
    m_doneButton->setAccessibleName(tr("Done"));
    m_doneButton->setToolTip(tr("Done"));
    m_doneButton->setGeometry(width() - 50, height() / 2 - 10, 40, 20);
    connect(m_doneButton, &QAbstractButton::clicked, this, &LNEditorSearchView::doneButtonPressed);

    m_searchBar = new LNSearchView(this);
    m_searchBar->setActionDelegate(this);
    layoutSubviews();
}

LNEditorSearchView::~LNEditorSearchView() = default;

void LNEditorSearchView::setDelegate(LNEditorSearchViewDelegate *delegate)
{
    m_delegate = delegate;
    m_searchBar->setDelegate(delegate);
}

void LNEditorSearchView::searchViewNeedHide(LNSearchView *)
{
    doneButtonPressed();
}

void LNEditorSearchView::doneButtonPressed()
{
    // The bar outlives its hiding until the deferred deletion, so a second press must do nothing;
    // the flag is not reset.
    if (m_hidden)
        return;
    m_hidden = true;
    // Either delegate call below may delete the bar; each is followed by a check before a member
    // is touched.
    QPointer<LNEditorSearchView> alive(this);
    if (m_delegate)
        m_delegate->searchViewSearchStringChanged(m_searchBar, QString());
    if (!alive)
        return;
    hide();
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->removeWidget(this);
    if (m_delegate)
        m_delegate->editorSearchViewDidHide(this);
    if (!alive)
        return;
    // Decided on the next turn: Escape schedules the field's last report only after this returns.
    QMetaObject::invokeMethod(this, &LNEditorSearchView::deleteOnceReported, Qt::QueuedConnection);
}

void LNEditorSearchView::deleteOnceReported()
{
    // The field emits its signal after calling the delegate, and from its own method, so the bar
    // goes by deleteLater rather than at once.
    if (m_searchBar->isReportPending())
        connect(m_searchBar, &LNSearchView::searchStringReported, this, &QObject::deleteLater);
    else
        deleteLater();
}

void LNEditorSearchView::setDoneImageName(const QString &imageName)
{
    m_doneButton->setImageName(imageName);
    const QSize size = m_doneButton->imageSize();
    // A 40 by 20 image in a bar of 400 by 30 puts the button at x 350, y 5.
    m_doneButton->setGeometry(width() - size.width() - kDoneRightMargin,
                              int(std::floor(height() / 2.0 - size.height() / 2.0)), size.width(), size.height());
    layoutSubviews();
}

void LNEditorSearchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The Done button keeps its distance to the right edge; the field follows the bar's size.
    m_doneButton->move(width() - m_doneButton->width() - kDoneRightMargin, m_doneButton->y());
    layoutSubviews();
}

void LNEditorSearchView::layoutSubviews()
{
    // With Done at x 350 the field is 332 wide and ends at 338, 12 pixels before the button.
    m_searchBar->setGeometry(6, 3, qMax(0, m_doneButton->x() - 18), qMax(0, height() - 5));
}
